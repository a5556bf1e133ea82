// Shared pieces of the burning tests: a wait that runs the GUI thread's
// events until a condition holds, and stand-in libraries put into a
// temporary program folder in place of the real ones.
#pragma once

#include <functional>
#include <string>

#include "platform/win32/Library.h"

namespace burntest {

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

}  // namespace burntest
