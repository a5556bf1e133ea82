#include "tests/burn/BurnTestSupport.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/KR_VideoDVDAuthorForm.h"
#include "platform/win32/Process.h"
#include "tests/support/TestSupport.h"

namespace burntest {

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tested before the clock, so one that already holds succeeds even with a bound
  // of 0, and one met during the last round still counts.
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    // Sleeps until an event comes or 10 ms pass, so a wait does not spin.
    QEventLoop loop;
    QTimer::singleShot(10, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

LoadedLibrary PlaceLibrary(const std::string& programFolder, const std::string& source,
                           const std::string& fileName) {
  // A new file, not the old one rewritten: a library of that name may still
  // be mapped in this process.
  std::filesystem::remove(programFolder + fileName);
  // copy_file throws when the target exists, so the removal above is also what lets a second
  // placement under the same name succeed.
  std::filesystem::copy_file(source, programFolder + fileName);
  return LoadedLibrary(programFolder + fileName);
}

std::string FakeVcdLibrary() { return LUMORA_FAKE_VCD_WHOLE; }
std::string FakeVcdWithoutBuild() { return LUMORA_FAKE_VCD_NO_BUILD; }
std::string FakeVcdWithoutProgress() { return LUMORA_FAKE_VCD_NO_SWP; }
std::string FakeHweLibrary() { return LUMORA_FAKE_HWE; }
std::string FakeHweWithoutAbort() { return LUMORA_FAKE_HWE_NO_ABORT; }
std::string SimulatedAspi() { return LUMORA_SIM_ASPI; }

ScopedFileDrive::ScopedFileDrive(const std::string& path) : path_(path) {
  // Replaces any earlier value, and the destructor removes the variable instead of restoring it,
  // so lifetimes must not overlap: the first to end would clear the drive for both.
  setenv("LUMORA_HWE_FILE_DRIVES", path_.c_str(), 1);
}

ScopedFileDrive::~ScopedFileDrive() { unsetenv("LUMORA_HWE_FILE_DRIVES"); }

void TypeInto(QWidget& widget, const QString& text) {
  for (const QChar c : text) {
    // Key code 0 leaves only the text to act on, so this suits characters but not editing keys
    // such as Backspace.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&widget, &press);
  }
}

int CallsNamed(fakehwe::FakeHweControl& fake, const std::string& name) {
  int count = 0;
  // The match must start at position 0 and include the bracket, so "Open" counts "Open(1)" but not
  // "OpenAll(1)" or "ReOpen(1)".
  for (const std::string& call : fake.Calls()) count += call.rfind(name + "(", 0) == 0;
  return count;
}

bool HasCall(fakehwe::FakeHweControl& fake, const std::string& call) {
  const std::vector<std::string> calls = fake.Calls();
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}

void FireAndHandle(fakehwe::FakeHweControl& fake, int event, int value) {
  fake.Fire(event, value);
  // Runs what is pending and returns without waiting for more.
  QCoreApplication::processEvents();
}

bool ExitProgram(const std::function<void()>& noteShown) {
  TKR_Video_DVD_Author_Form main;
  bool shown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    for (const QWidget* widget : QApplication::topLevelWidgets())
      if (!shown && widget->objectName() == "QuitNote" && widget->isVisible()) {
        // Set before the callback, so that a callback which runs events cannot be entered again by
        // the next tick.
        shown = true;
        if (noteShown) noteShown();
      }
  });
  // Must start before the click: the ticks arrive only while Button_ExitClick itself runs events.
  watch.start(5);
  main.Button_ExitClick();
  return shown;
}

bool WriteGatedVcdxbuild(const std::string& folder, const std::string& gate,
                         const std::string& pidFile) {
  const std::string path = folder + "vcdxbuild";
  // The process id is written after the partial image, so a non-empty pidFile tells the test that
  // the image has been begun. `$$` is the shell's own id, the process a test can look for. Both
  // paths stand in single quotes and must not contain one.
  const std::string script =
      "#!/bin/sh\n"
      "for a in \"$@\"; do case \"$a\" in\n"
      "  --bin-file=*) head -c 65536 /dev/zero > \"${a#--bin-file=}\";;\n"
      "esac; done\n"
      "echo $$ > '" +
      pidFile +
      "'\n"
      "read go < '" +
      gate +
      "'\n"
      "exit 1\n";
  return testsupport::WriteFile(path, script) && chmod(path.c_str(), 0755) == 0;
}

std::string IsoInfo(const std::vector<std::string>& args) {
  testsupport::TempDir dir;
  ChildOptions options;
  options.stdoutPath = dir / "out";
  ChildProcess child;
  // Wait comes before the read, so the output file is complete.
  if (!child.Start("isoinfo", args, options) || child.Wait() != 0) return "(isoinfo failed)";
  return testsupport::ReadFile(dir / "out");
}

std::string DvdImageMismatch(const std::string& image, const std::string& dvdFolder,
                             const std::string& label) {
  const std::string info = IsoInfo({"-d", "-i", image});
  // The line end in the search keeps label "DISC" from matching a volume named "DISC_1".
  if (info.find("Volume id: " + label + "\n") == std::string::npos)
    return "no volume id " + label + " in:\n" + info;
  const QStringList files =
      QDir(QString::fromStdString(dvdFolder + "/VIDEO_TS")).entryList(QDir::Files);
  // Without this, an empty or absent folder would pass with nothing compared.
  if (files.isEmpty()) return "no files in " + dvdFolder + "/VIDEO_TS";
  for (const QString& name : files) {
    const std::string file = "/VIDEO_TS/" + name.toStdString();
    // ";1" is the ISO 9660 file version. Extra files on the disc go unnoticed, as only the
    // folder's names are looked up.
    if (IsoInfo({"-i", image, "-x", file + ";1"}) != testsupport::ReadFile(dvdFolder + file))
      return file + " differs on the disc";
  }
  return {};
}

void MakeCdImage(const std::string& folder, const std::string& name, int sectors) {
  std::string bin;
  // Neighbouring sectors always differ; the values repeat after 251, so sector 251 is filled with
  // 0 again.
  for (int n = 0; n < sectors; ++n) bin.append(2352, char(n % 251));
  testsupport::WriteFile(folder + name + ".bin", bin);
  testsupport::WriteFile(folder + name + ".cue", "FILE \"" + name +
                                                     ".bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                                                     "    INDEX 01 00:00:00\r\n");
}

std::string CdWriteMismatch(const std::map<std::int32_t, std::vector<std::uint8_t>>& written,
                            const std::string& image) {
  constexpr std::size_t kSector = 2352;
  constexpr std::size_t kHeader = 16;  // sync and header: the drive makes them
  if (image.empty() || image.size() % kSector != 0) return "the image is not whole sectors";
  const std::size_t sectors = image.size() / kSector;
  // The pre-gap adds 150 sectors: a 300-sector image needs 450 written.
  if (written.size() != sectors + 150)
    return std::to_string(written.size()) + " sectors written for " + std::to_string(sectors);
  // The map iterates by rising address, so a gap shows at the first address after it. Together
  // with the count this leaves exactly -150 to sectors - 1, which also keeps the substr below
  // inside the image.
  std::int32_t expected = -150;
  for (const auto& [address, bytes] : written) {
    if (address != expected++) return "sector " + std::to_string(address) + " out of order";
    // Pre-gap sectors must be present, but their content is not compared.
    if (address < 0) continue;
    // Sector 1, for example, is compared with the 2336 bytes from offset 2368.
    const std::string want =
        image.substr(std::size_t(address) * kSector + kHeader, kSector - kHeader);
    if (std::string(bytes.begin(), bytes.end()) != want)
      return "sector " + std::to_string(address) + " differs";
  }
  return {};
}

std::shared_ptr<SecondClose> CloseAgainWhileClosing(testsupport::ScriptedPrompter& prompter,
                                                    QObject* window, std::function<void()> close,
                                                    bool awaited) {
  // Shared with the handler and the timer, so the count stays valid whichever of them lasts
  // longest.
  auto second = std::make_shared<SecondClose>();
  prompter.onMessage = [second, window, close, awaited](const MessageRequest& request) {
    // The count rises before close() runs, so a repeated question finds it above 0 and does not
    // click again.
    if (!request.text.startsWith("Sure to close?") || second->clicks > 0) return;
    ++second->clicks;
    close();
    if (awaited)
      QTimer::singleShot(0, window, [second, close] {
        ++second->clicks;
        close();
      });
  };
  return second;
}

}  // namespace burntest
