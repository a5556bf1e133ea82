// dvdauthor.dll: subpictures with spumux and DVD folders with dvdauthor.
#include "outside/dvdauthor/DvdAuthor.h"

#include <cstdio>
#include <filesystem>

#include "outside/dvdauthor/Descriptions.h"
#include "outside/dvdauthor/Progress.h"
#include "outside/toolrun/ToolRun.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Library.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary = "dvdauthor.dll";
constexpr std::size_t kPathBuffer = 512;

// The getters at the end hand out the addresses of these two, so they live at namespace scope and
// not in a run. Each is shared by all calls of its kind in the process.
outside::Counter g_vobsMB = 0;
outside::Counter g_subtitlePercent = 0;

// Both failures give nullopt, but the complaint tells them apart: "(no path)" when the buffer
// yielded nothing, the path itself when no such file exists.
std::optional<std::string> ExistingFile(const char* buffer) {
  auto path = outside::ReadBuffer(buffer, kPathBuffer);
  if (!path || !FileExists(*path)) {
    outside::Complain(kLibrary, "cannot find " + (path ? *path : std::string("(no path)")));
    return std::nullopt;
  }
  return path;
}

// The prepared description goes to a private folder, so that neither the
// caller's file nor the user's folders change.
std::optional<std::string> WritePrivateCopy(const outside::TempPath& folder,
                                            const std::string& name, const std::string& text) {
  const std::string path = folder.Path() + "/" + name;
  if (!outside::WriteFileAtomically(path, text)) return std::nullopt;
  return path;
}

// The description is read once; its prepared copy goes to spumux, while the unprepared text serves
// as fallback for the video standard when the input's own headers give none.
bool Spumux(const std::string& description, const std::string& input, const std::string& output) {
  const auto text = outside::ReadWholeFile(description);
  auto work = outside::TempPath::NewPrivateFolder();
  if (!text || !work) return false;
  const auto copy =
      WritePrivateCopy(*work, "spumux.xml",
                       dvdauthor::PrepareSpumuxDescription(*text, dvdauthor::DefaultFontFolders()));
  // The stream grows under a temporary name in the output's folder and takes the output's name
  // only in the last step, so a failed run never shows a half-written output.
  auto temp = outside::TempPath::NewFile(outside::FolderOf(outside::AbsolutePath(output)), "spumux",
                                         ".vob");
  if (!copy || !temp) return false;

  // spumux renders and times subpictures for the video standard it is told.
  const std::string format = dvdauthor::StreamVideoFormat(input).value_or(
      dvdauthor::SubtitleVideoFormat(*text).value_or("PAL"));
  ChildOptions options;
  // spumux works as a filter: the program stream comes in on stdin and leaves on stdout.
  options.stdinPath = input;
  options.stdoutPath = temp->Path();
  options.environment = {"VIDEO_FORMAT=" + format};
  const std::uint64_t total = outside::SizeOf(input);
  // -P makes spumux print its progress lines. The final size is unknown until the run ends, so the
  // bytes written are measured against the input's size.
  const auto result =
      outside::RunTool(kLibrary, "spumux", {"-P", *copy}, options, [&](std::string_view line) {
        if (auto bytes = dvdauthor::SpumuxBytesWritten(line))
          outside::StoreCounter(g_subtitlePercent, outside::RunningPercent(*bytes, total));
      });
  // A good exit with an empty file still counts as failure, and publishing comes last because &&
  // stops at the first condition that fails.
  return result.Succeeded() && outside::SizeOf(temp->Path()) > 0 && temp->PublishAs(output);
}

// Puts the built folder in place: under the destination's name, or, when a
// folder of that name exists, its VIDEO_TS and AUDIO_TS into it, as long as
// it holds none with files in them (nothing of the user's is replaced).
bool PublishDvdFolder(outside::TempPath& built, const std::string& destination) {
  std::error_code error;
  if (!fs::exists(destination, error)) return built.PublishAs(destination);
  if (!fs::is_directory(destination, error)) return false;
  const fs::path base(destination);
  // Both names are checked before anything moves, so a filled AUDIO_TS is found while VIDEO_TS is
  // still in the built folder. If is_empty itself fails it returns false, which also counts as in
  // the way.
  for (const char* name : {"VIDEO_TS", "AUDIO_TS"}) {
    const fs::path target = base / name;
    if (fs::exists(target, error) && !fs::is_empty(target, error)) {
      outside::Complain(kLibrary, target.string() + " is in the way");
      return false;
    }
  }
  for (const char* name : {"VIDEO_TS", "AUDIO_TS"}) {
    const fs::path source = fs::path(built.Path()) / name;
    if (!fs::exists(source, error)) continue;
    // remove deletes a directory only when it is empty, so files that appeared since the check
    // survive and make the rename fail. Its own error is overwritten by the rename's, which alone
    // decides.
    fs::remove(base / name, error);
    fs::rename(source, base / name, error);
    if (error) return false;
  }
  return true;
}

// Destination and video format are both taken from the prepared text, the same text dvdauthor
// gets.
bool Author(const std::string& description) {
  const auto text = outside::ReadWholeFile(description);
  auto work = outside::TempPath::NewPrivateFolder();
  if (!text || !work) return false;
  const std::string prepared = dvdauthor::PrepareAuthorDescription(*text);
  const auto destination = dvdauthor::AuthorDestination(prepared);
  if (!destination) {
    outside::Complain(kLibrary, description + " names no destination");
    return false;
  }
  const std::string target = outside::AbsolutePath(*destination);
  const auto copy = WritePrivateCopy(*work, "Author.xml", prepared);
  // The parent folder must exist first, since the folder to build in is created inside it.
  if (!copy || !ForceDirectories(outside::FolderOf(target))) return false;
  // dvdauthor builds into a fresh folder beside the destination, which takes
  // the destination's place only once the whole folder is there.
  auto built = outside::TempPath::NewFolder(outside::FolderOf(target), outside::NameOf(target));
  if (!built) return false;

  ChildOptions options;
  options.environment = {"VIDEO_FORMAT=" + dvdauthor::AuthorVideoFormat(prepared)};
  dvdauthor::VobProgress progress;
  // -o points dvdauthor at the fresh folder in place of the destination written in the
  // description.
  const auto result = outside::RunTool(kLibrary, "dvdauthor", {"-o", built->Path(), "-x", *copy},
                                       options, [&](std::string_view line) {
                                         if (progress.Line(line))
                                           outside::StoreCounter(g_vobsMB, progress.Megabytes());
                                       });
  // Besides a good exit, the disc's main index file must be there before the folder is published.
  return result.Succeeded() && FileExists(built->Path() + "/VIDEO_TS/VIDEO_TS.IFO") &&
         PublishDvdFolder(*built, target);
}

}  // namespace

// Counter and failure text are reset before the paths are checked, so a call refused for a bad
// path shows 0 and its own reason. The output need not exist yet, hence ReadBuffer and not
// ExistingFile.
LUMORA_EXPORT int spumux_main(char* description, char* input, char* output) {
  try {
    outside::StoreCounter(g_subtitlePercent, 0);
    outside::ClearFailure();
    const auto xml = ExistingFile(description);
    const auto in = ExistingFile(input);
    const auto out = outside::ReadBuffer(output, kPathBuffer);
    if (!xml || !in || !out || out->empty() || !Spumux(*xml, *in, *out)) return 1;
    // Stored only after publishing; a failed run keeps the last percent it reached.
    outside::StoreCounter(g_subtitlePercent, 100);
    return 0;
  } catch (...) {
    // Callers bind this as a C function, so no exception may leave it; one becomes the ordinary
    // failure code.
    return 1;
  }
}

LUMORA_EXPORT int author_main(char* description) {
  try {
    outside::StoreCounter(g_vobsMB, 0);
    outside::ClearFailure();
    const auto xml = ExistingFile(description);
    // && binds tighter than ?:, so a missing description skips Author and gives 1.
    return xml && Author(*xml) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

LUMORA_EXPORT int* getVOBsMB() { return &g_vobsMB; }

LUMORA_EXPORT int* getSubtitleMuxPercent() { return &g_subtitlePercent; }

LUMORA_EXPORT const char* getLastError() { return outside::LastFailure(); }
