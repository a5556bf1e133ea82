// Vedivud.dll: multiplexes elementary streams with mjpegtools' mplex.
#include "outside/vedivud/Vedivud.h"

#include <cstdint>
#include <cstdio>

#include "outside/toolrun/ToolRun.h"
#include "outside/vedivud/MplexCommand.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Library.h"

namespace {

constexpr const char* kLibrary = "Vedivud.dll";

outside::Counter g_position = 0;

// mplex reports no progress of its own; the program stream grows to about
// the size of its inputs, so its size against theirs is the percent done.
bool Multiplex(const vedivud::MplexCommand& command) {
  std::vector<std::string> inputs;
  std::uint64_t total = 0;
  for (const std::string& input : command.inputs) {
    if (!FileExists(input)) {
      outside::Complain(kLibrary, "cannot find " + input);
      return false;
    }
    inputs.push_back(outside::AbsolutePath(input));
    total += outside::SizeOf(input);
  }
  // mplex takes "%" in the output name as a pattern for numbered files, so
  // it writes a plain temporary name in the output's folder.
  const std::string output = outside::AbsolutePath(command.output);
  auto temp = outside::TempPath::NewFile(outside::FolderOf(output), "mplex", ".mpg");
  if (!temp) {
    outside::Complain(kLibrary, "cannot write beside " + output);
    return false;
  }
  std::vector<std::string> args = {"-f", command.format};
  if (!command.syncOffset.empty()) args.insert(args.end(), {"-O", command.syncOffset});
  args.insert(args.end(), {"-o", outside::NameOf(temp->Path()), "--"});
  args.insert(args.end(), inputs.begin(), inputs.end());
  ChildOptions options;
  options.workingFolder = outside::FolderOf(output);

  outside::ToolResult result;
  {
    const std::string& written = temp->Path();
    outside::Ticker ticker(std::chrono::milliseconds(100), [&] {
      outside::StoreCounter(g_position, outside::RunningPercent(outside::SizeOf(written), total));
    });
    result = outside::RunTool(kLibrary, "mplex", args, options, {});
  }
  return result.Succeeded() && outside::SizeOf(temp->Path()) > 0 && temp->PublishAs(output);
}

}  // namespace

LUMORA_EXPORT int MPlex(int argc, char** argv) {
  try {
    outside::StoreCounter(g_position, 0);
    outside::ClearFailure();
    const auto command = vedivud::ParseMplexCommand(argc, argv);
    if (!command) {
      outside::Complain(kLibrary, "unusable command line");
      return 1;
    }
    if (!Multiplex(*command)) return 1;
    outside::StoreCounter(g_position, 100);
    return 0;
  } catch (...) {
    return 1;
  }
}

LUMORA_EXPORT int MUXGetPosition() { return outside::LoadCounter(g_position); }

LUMORA_EXPORT const char* MUXGetLastError() { return outside::LastFailure(); }
