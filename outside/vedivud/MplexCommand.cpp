/*
 * Takes a command line apart in three steps: copy the arguments after argv[0] into strings of
 * bounded length, sort them into option values and input files, then check that the required parts
 * are there. OptionField tells the sorting loop which member an option fills.
 */
#include "outside/vedivud/MplexCommand.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "outside/toolrun/ToolRun.h"

namespace vedivud {

namespace {

constexpr std::size_t kArgumentBuffer = 256;

bool IsNumber(const std::string& text) {
  // Digits only: "8" passes, while "-8" and an empty text fail.
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](unsigned char c) { return std::isdigit(c) != 0; });
}

// The field an option fills, or null for an option MPlex does not take.
std::string* OptionField(MplexCommand& command, const std::string& option) {
  if (option == "-f" || option == "--format") return &command.format;
  if (option == "-o" || option == "--output") return &command.output;
  if (option == "-O" || option == "--sync-offset") return &command.syncOffset;
  return nullptr;
}

}  // namespace

std::optional<MplexCommand> ParseMplexCommand(int argc, const char* const* argv) {
  if (argv == nullptr || argc < 1) return std::nullopt;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    auto arg = outside::ReadBuffer(argv[i], kArgumentBuffer);
    if (!arg) return std::nullopt;
    args.push_back(std::move(*arg));
  }
  MplexCommand command;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A lone "-" or an empty argument counts as an input.
    if (args[i].size() < 2 || args[i][0] != '-') {
      command.inputs.push_back(args[i]);
      continue;
    }
    std::string* field = OptionField(command, args[i]);
    // The value is taken whatever it looks like, so "-O" "-200" sets syncOffset to "-200"; a
    // repeated option overwrites.
    if (field == nullptr || i + 1 >= args.size()) return std::nullopt;
    *field = args[++i];
  }
  if (!IsNumber(command.format) || command.output.empty() || command.inputs.empty())
    return std::nullopt;
  return command;
}

}  // namespace vedivud
