// Shared pieces of the burning tests: a wait that runs the GUI thread's
// events until a condition holds, and stand-in libraries put into a
// temporary program folder in place of the real ones.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aspi/OpticalDrives.h"
#include "platform/win32/Library.h"
#include "tests/burn/fake/FakeHwe.h"
#include "tests/support/ScriptedPrompter.h"

class QObject;
class QWidget;
class QString;

namespace burntest {

// A machine without optical drives, in place of the kernel's.
class NoDrives final : public OpticalDrives {
 public:
  bool Exists(int) override { return false; }
  int Open(int, bool) override { return -1; }
  void Close(int) override {}
  std::optional<ScsiAddress> Address(int) override { return std::nullopt; }
  PassThroughResult Execute(int, const PassThroughRequest&) override { return {}; }
};

// A machine without optical drives for as long as it lives, the kernel's
// drives again after, also when an assertion leaves the test early.
class ScopedNoDrives {
 public:
  ScopedNoDrives() { SetSystemOpticalDrives(&none_); }
  ~ScopedNoDrives() { SetSystemOpticalDrives(nullptr); }
  ScopedNoDrives(const ScopedNoDrives&) = delete;
  ScopedNoDrives& operator=(const ScopedNoDrives&) = delete;

 private:
  NoDrives none_;
};

// Runs the GUI thread's events until the condition holds; false after the
// bound.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 120000);

// Copies a stand-in library over the program folder's file of that name and
// loads it, so that the program's own load by name finds the same copy.
LoadedLibrary PlaceLibrary(const std::string& programFolder, const std::string& source,
                           const std::string& fileName);

// Built stand-ins: the imaging library whole, without OstrelBuildVCD and
// without GetSWP; the burning engine; the simulated recorder's WNASPI32.DLL.
std::string FakeVcdLibrary();
std::string FakeVcdWithoutBuild();
std::string FakeVcdWithoutProgress();
std::string FakeHweLibrary();
std::string FakeHweWithoutAbort();
std::string SimulatedAspi();

// While it lives, the burning engine lists a file drive that writes its
// disc into the file at path.
class ScopedFileDrive {
 public:
  explicit ScopedFileDrive(const std::string& path);
  ~ScopedFileDrive();
  ScopedFileDrive(const ScopedFileDrive&) = delete;
  ScopedFileDrive& operator=(const ScopedFileDrive&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The user types the text into the widget, one key at a time.
void TypeInto(QWidget& widget, const QString& text);

// The scripted engine's recorded calls of that entry point.
int CallsNamed(fakehwe::FakeHweControl& fake, const std::string& name);
// True when the scripted engine recorded that call, as "Name(arg, ...)".
bool HasCall(fakehwe::FakeHweControl& fake, const std::string& call);
// An engine event raised on the scripted engine's thread, then the GUI
// thread's pending events, so that the window has handled it.
void FireAndHandle(fakehwe::FakeHweControl& fake, int event, int value);

// The user clicks Close again while the first Close's question is open and,
// with awaited, once more from the events the first Close runs while it
// awaits the CD writer's end. The count is of the second clicks that ran.
struct SecondClose {
  int clicks = 0;
};
std::shared_ptr<SecondClose> CloseAgainWhileClosing(testsupport::ScriptedPrompter& prompter,
                                                    QObject* window, std::function<void()> close,
                                                    bool awaited);

// The user clicks Exit in a main window made for it, as the program ends,
// with the window globals as the caller set them; noteShown runs once, when
// the note of the exit's wait is on the screen. True when one was.
bool ExitProgram(const std::function<void()>& noteShown = {});

// A slow vcdxbuild in `folder`: it writes part of its image, then its
// process id into `pidFile`, then waits for a line on the named pipe
// `gate` and fails.
bool WriteGatedVcdxbuild(const std::string& folder, const std::string& gate,
                         const std::string& pidFile);

// What isoinfo writes to its standard output for these arguments, byte for
// byte; "(isoinfo failed)" when it fails.
std::string IsoInfo(const std::vector<std::string>& args);
// The DVD image holds the volume label and every file of the folder's
// VIDEO_TS byte for byte; an empty text when it does, else what differs.
std::string DvdImageMismatch(const std::string& image, const std::string& dvdFolder,
                             const std::string& label);

// Writes folder/name.bin of that many raw 2352-byte sectors, each filled
// with its own number, and folder/name.cue with one MODE2/2352 track.
void MakeCdImage(const std::string& folder, const std::string& name, int sectors);

// The sectors a CD recorder got for a burn of a raw BIN image: the pre-gap
// from -150, then every sector of the image at its address without the
// sync and header the drive makes. An empty text when they match, else
// the first difference.
std::string CdWriteMismatch(const std::map<std::int32_t, std::vector<std::uint8_t>>& written,
                            const std::string& image);

}  // namespace burntest
