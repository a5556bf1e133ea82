// OstrelVCDDLL.dll: SVCD and VCD images built by vcdimager's vcdxbuild.
#include "outside/vcdimager/OstrelVCD.h"

#include <cstdio>

#include "outside/toolrun/ToolRun.h"
#include "outside/toolrun/XmlText.h"
#include "outside/vcdimager/CueSheet.h"
#include "outside/vcdimager/VcdProgress.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Library.h"

namespace {

constexpr const char* kLibrary = "OstrelVCDDLL.dll";
// The size of the three path arrays in VCDBuildParams, passed as the bound for reading them.
constexpr std::size_t kPathField = 260;

// Shared by the whole process: a build stores into both while GetSWP may read them from another
// thread.
outside::Counter g_scanned = 0;
outside::Counter g_written = 0;

struct ImagePaths {
  std::string xml;
  std::string cue;
  std::string bin;
};

std::optional<ImagePaths> ReadParams(const VCDBuildParams* params) {
  if (params == nullptr) return std::nullopt;
  auto xml = outside::ReadBuffer(params->xmlPath, kPathField);
  auto cue = outside::ReadBuffer(params->cuePath, kPathField);
  auto bin = outside::ReadBuffer(params->binPath, kPathField);
  if (!xml || !cue || !bin || cue->empty() || bin->empty()) return std::nullopt;
  if (!FileExists(*xml)) {
    outside::Complain(kLibrary, "cannot find " + *xml);
    return std::nullopt;
  }
  // Absolute paths give FolderOf and BinNameForCue a folder to work with even when the caller
  // passed a bare file name.
  return ImagePaths{*xml, outside::AbsolutePath(*cue), outside::AbsolutePath(*bin)};
}

// A description without sequence items gives 0, which makes VcdProgress fall back on the totals
// the tool reports.
std::uint64_t SequenceBytes(std::string_view xml) {
  std::uint64_t total = 0;
  for (const std::string& source : outside::AttributeValues(xml, "sequence-item", "src"))
    total += outside::SizeOf(source);
  return total;
}

// vcdxbuild writes both files under temporary names beside the final ones;
// the cue then names the final bin file and both take their places.
bool BuildImage(const ImagePaths& paths) {
  const auto text = outside::ReadWholeFile(paths.xml);
  auto work = outside::TempPath::NewPrivateFolder();
  if (!text || !work) return false;
  const std::string prepared = outside::EscapeBareAmpersands(*text);
  const std::string copy = work->Path() + "/videocd.xml";
  auto bin = outside::TempPath::NewFile(outside::FolderOf(paths.bin), "vcdxbuild", ".bin");
  auto cue = outside::TempPath::NewFile(outside::FolderOf(paths.cue), "vcdxbuild", ".cue");
  if (!outside::WriteFileAtomically(copy, prepared) || !bin || !cue) return false;

  // The escaped text is measured, the same one the tool reads; AttributeValues resolves "&amp;"
  // again, so SizeOf gets the real file name.
  vcdimager::VcdProgress progress(SequenceBytes(prepared));
  // vcdxbuild 2.0 encodes the description's file names a second time unless
  // told they are Latin-1, which carries every byte of a UTF-8 name through.
  const auto result =
      outside::RunTool(kLibrary, "vcdxbuild",
                       {"--progress", "--filename-encoding=ISO-8859-1", "--cue-file=" + cue->Path(),
                        "--bin-file=" + bin->Path(), copy},
                       {}, [&](std::string_view line) {
                         // Other output of the tool leaves both counters at their last values.
                         if (!progress.Line(line)) return;
                         outside::StoreCounter(g_scanned, progress.Scanned());
                         outside::StoreCounter(g_written, progress.Written());
                       });
  // A good exit alone does not count: the bin must hold data and the cue a FILE line, because
  // CueWithBinary only replaces such lines and would otherwise produce a cue that names no image.
  if (!result.Succeeded() || outside::SizeOf(bin->Path()) == 0) return false;
  const auto cueText = outside::ReadWholeFile(cue->Path());
  if (!cueText || cueText->find("FILE ") == std::string::npos) return false;
  // The bin goes first, so the new cue is not written before the image it names is in place.
  if (!bin->PublishAs(paths.bin)) return false;
  if (outside::WriteFileAtomically(
          paths.cue,
          vcdimager::CueWithBinary(*cueText, vcdimager::BinNameForCue(paths.cue, paths.bin))))
    return true;
  // The bin is already under its final name here, so it is removed to keep a failed build from
  // leaving an image without its cue.
  DeleteFile(paths.bin);
  return false;
}

}  // namespace

LUMORA_EXPORT int OstrelBuildVCD(HWND, const char*, VCDBuildParams* params, std::int32_t* result) {
  int built = 0;
  outside::ClearFailure();
  try {
    // Reset before the parameters are read, so a refused call does not show the percentages of an
    // earlier build.
    outside::StoreCounter(g_scanned, 0);
    outside::StoreCounter(g_written, 0);
    const auto paths = ReadParams(params);
    if (paths && BuildImage(*paths)) {
      // Set by hand once both files are in place, since the tool's last report need not amount to
      // 100.
      outside::StoreCounter(g_scanned, 100);
      outside::StoreCounter(g_written, 100);
      built = 1;
    }
  } catch (...) {
    // No exception may cross the C interface, so one thrown anywhere in the build becomes an
    // ordinary failure.
    built = 0;
  }
  if (result != nullptr) *result = built;
  return built;
}

LUMORA_EXPORT const char* GetLastVCDError() { return outside::LastFailure(); }

// vcdxbuild ends at once on SIGTERM; the kill after the grace is for a
// stuck one.
LUMORA_EXPORT void OstrelAbortVCD() { outside::EndRunningTools(std::chrono::milliseconds(500)); }

// The counters are loaded one after the other, so a pair read during a build may straddle an
// update.
LUMORA_EXPORT void GetSWP(std::int32_t* a, std::int32_t* b) {
  if (a != nullptr) *a = outside::LoadCounter(g_scanned);
  if (b != nullptr) *b = outside::LoadCounter(g_written);
}
