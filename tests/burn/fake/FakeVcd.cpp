/*
 * Exports the two entry points of an imaging library over one shared static object. A build
 * records its arguments, waits while the test holds it, then leaves empty files and a result of 0.
 * Tests set the hold and the progress through FakeVcd_Control, normally while the build sits in
 * another thread; one mutex guards the state, and a condition variable wakes held builds.
 */
#include "tests/burn/fake/FakeVcd.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "outside/vcdimager/OstrelVCD.h"
#include "platform/win32/Library.h"

namespace {

class Control final : public fakevcd::FakeVcdControl {
 public:
  void Hold() override {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() override {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  void SetProgress(std::int32_t a, std::int32_t b) override {
    std::lock_guard lock(mutex_);
    a_ = a;
    b_ = b;
  }
  int Calls() override {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  bool Waiting() override {
    std::lock_guard lock(mutex_);
    return waiting_;
  }
  fakevcd::BuildCall LastCall() override {
    std::lock_guard lock(mutex_);
    return last_;
  }

  void Build(HWND window, const char* messageName, const VCDBuildParams* params,
             std::int32_t* result) {
    std::unique_lock lock(mutex_);
    ++calls_;
    last_.window = window;
    last_.messageName = messageName != nullptr ? messageName : "";
    // The whole parameter struct is copied, so it must not outgrow the 816 bytes of the block.
    std::memcpy(last_.block.data(), params, sizeof *params);
    last_.resultCellGiven = result != nullptr;
    waiting_ = held_;
    // The wait gives up the mutex, so progress, the record and even a second build get through
    // meanwhile. The paths in params are read again afterwards, so the caller has to keep the
    // block alive until Build returns.
    changed_.wait(lock, [this] { return !held_; });
    waiting_ = false;
    // A build cut short leaves its files empty, where it can make them.
    for (const char* path : {params->cuePath, params->binPath})
      if (std::FILE* file = std::fopen(path, "wb")) std::fclose(file);
    if (result != nullptr) *result = 0;
  }
  void Progress(std::int32_t* a, std::int32_t* b) {
    std::lock_guard lock(mutex_);
    *a = a_;
    *b = b_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool waiting_ = false;
  int calls_ = 0;
  std::int32_t a_ = 0, b_ = 0;
  fakevcd::BuildCall last_;
};

Control& TheControl() {
  static Control control;
  return control;
}

}  // namespace

LUMORA_EXPORT fakevcd::FakeVcdControl* FakeVcd_Control() { return &TheControl(); }

#ifndef FAKE_VCD_WITHOUT_BUILD
LUMORA_EXPORT int OstrelBuildVCD(HWND window, const char* messageName, VCDBuildParams* params,
                                 std::int32_t* result) {
  TheControl().Build(window, messageName, params, result);
  return 0;
}
#endif

#ifndef FAKE_VCD_WITHOUT_SWP
LUMORA_EXPORT void GetSWP(std::int32_t* a, std::int32_t* b) { TheControl().Progress(a, b); }
#endif
