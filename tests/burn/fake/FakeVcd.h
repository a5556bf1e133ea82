// A stand-in for the imaging library OstrelVCDDLL.dll that records how it is
// called and builds nothing: its build waits while held, then fails, leaving
// the cue and bin files empty as a build cut short may. Built
// whole and without either entry point, so that the callers' paths for a
// missing entry run for real. Tests reach it through FakeVcd_Control.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/Win32Types.h"

namespace fakevcd {

struct BuildCall {
  HWND window = 0;
  std::string messageName;
  std::array<std::uint8_t, 816> block{};
  bool resultCellGiven = false;
};

class FakeVcdControl {
 public:
  virtual ~FakeVcdControl() = default;
  // A held build waits in the library until Release.
  virtual void Hold() = 0;
  virtual void Release() = 0;
  // The two progress values GetSWP reports.
  virtual void SetProgress(std::int32_t a, std::int32_t b) = 0;
  virtual int Calls() = 0;
  // True once a build has started waiting while held.
  virtual bool Waiting() = 0;
  virtual BuildCall LastCall() = 0;
};

}  // namespace fakevcd
