// A stand-in for the burning engine hwe_engine.dll whose answers a test
// scripts: writers, speeds, medium type and status, the result of Hwe_Init.
// It records every call and fires engine events to the registered callback
// from a thread of its own, as the engine's worker does. Built whole and
// without Hwe_AbortWrite. Tests reach it through FakeHwe_Control.
#pragma once

#include <string>
#include <vector>

namespace fakehwe {

inline constexpr int kHandle = 7;

struct Script {
  int initResult = 0;
  std::vector<std::string> writers = {"LUMORA DVD WRITER"};
  int setWriterResult = 1;
  std::vector<int> speeds = {22160, 11080, 5540, 2770};  // an empty list: none
  int mediaType = 26;
  int mediaStatus = 0;
  // Closing the tray loads this medium and reports it; -1 leaves the
  // medium as it is and reports nothing.
  int mediumAfterTray = -1;
  // Hwe_StartWriting refuses the write (returns 0) and, as the engine does,
  // reports HWE_WRITE_FAILED as its status.
  bool refuseWriting = false;
};

class FakeHweControl {
 public:
  virtual ~FakeHweControl() = default;
  virtual void SetScript(const Script& script) = 0;
  virtual void SetMediaType(int type) = 0;
  // Changes the speeds listed, keeping the registered callback.
  virtual void SetSpeeds(const std::vector<int>& speeds) = 0;
  // The calls so far, each as "Name(arg, ...)", handle included.
  virtual std::vector<std::string> Calls() = 0;
  virtual void ClearCalls() = 0;
  // Fires an event from a thread of the engine and waits for that thread.
  virtual void Fire(int event, int value) = 0;
  // The folder and label of the last Hwe_StartWriting.
  virtual std::string Folder() = 0;
  virtual std::string Label() = 0;
};

}  // namespace fakehwe
