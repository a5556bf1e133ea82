#include "tests/burn/BurnTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <filesystem>

namespace burntest {

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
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
  std::filesystem::copy_file(source, programFolder + fileName,
                             std::filesystem::copy_options::overwrite_existing);
  return LoadedLibrary(programFolder + fileName);
}

std::string FakeVcdLibrary() { return LUMORA_FAKE_VCD_WHOLE; }
std::string FakeVcdWithoutBuild() { return LUMORA_FAKE_VCD_NO_BUILD; }
std::string FakeVcdWithoutProgress() { return LUMORA_FAKE_VCD_NO_SWP; }
std::string FakeHweLibrary() { return LUMORA_FAKE_HWE; }
std::string FakeHweWithoutAbort() { return LUMORA_FAKE_HWE_NO_ABORT; }
std::string SimulatedAspi() { return LUMORA_SIM_ASPI; }

}  // namespace burntest
