/*
 * Exports the Hwe_ entry points of a burning engine that burns nothing and answers from a script.
 * Each entry first records its call in one shared static object, and FakeHwe_Control gives tests
 * that same object to set answers and read the record. One mutex guards the state. Events go to
 * the callback last given to Hwe_RegisterCallback, on a separate thread that is joined before the
 * call goes on; with no callback registered they are dropped.
 */
#include "tests/burn/fake/FakeHwe.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "outside/hwe/HweEngine.h"
#include "platform/win32/Library.h"

namespace {

class Control final : public fakehwe::FakeHweControl {
 public:
  void SetScript(const fakehwe::Script& script) override {
    std::lock_guard lock(mutex_);
    script_ = script;
    // A new script also drops the callback, so events stay undelivered until the next
    // Hwe_RegisterCallback. Use SetMediaType or SetSpeeds to change an answer while a callback has
    // to stay.
    callback_ = nullptr;
  }
  void SetMediaType(int type) override {
    std::lock_guard lock(mutex_);
    script_.mediaType = type;
  }
  void SetSpeeds(const std::vector<int>& speeds) override {
    std::lock_guard lock(mutex_);
    script_.speeds = speeds;
  }
  std::vector<std::string> Calls() override {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void ClearCalls() override {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }
  void Fire(int event, int value) override {
    // The callback is copied under the lock and called after it is released, because it may call
    // Hwe_ entries, which take the same non-recursive mutex. The join means Fire returns after the
    // callback has finished, so a callback that waits for the thread inside Fire would hang both.
    std::thread([this, event, value] {
      HweCallback callback;
      std::intptr_t userData;
      {
        std::lock_guard lock(mutex_);
        callback = callback_;
        userData = userData_;
      }
      if (callback != nullptr) callback(fakehwe::kHandle, event, value, userData);
    }).join();
  }
  std::string Folder() override {
    std::lock_guard lock(mutex_);
    return folder_;
  }
  std::string Label() override {
    std::lock_guard lock(mutex_);
    return label_;
  }

  // What the entry points do.
  template <typename... Args>
  void Record(const char* name, Args... args) {
    // Record("Hwe_SetWriter", 7, 0) stores "Hwe_SetWriter(7, 0)": the separator is empty before
    // the first argument and ", " from then on. Arguments go through std::to_string, so the
    // entries pass numbers and leave out pointers and texts.
    std::string call = std::string(name) + "(";
    const char* separator = "";
    ((call += separator + std::to_string(args), separator = ", "), ...);
    std::lock_guard lock(mutex_);
    calls_.push_back(call + ")");
  }
  fakehwe::Script Current() {
    std::lock_guard lock(mutex_);
    return script_;
  }
  void Register(HweCallback callback, std::intptr_t userData) {
    std::lock_guard lock(mutex_);
    callback_ = callback;
    userData_ = userData;
  }
  void Started(const char* folder, const char* label) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
    // At most 32 characters of the label are read, so it may fill 32 bytes without a terminator.
    // The folder needs one.
    label_ = std::string(label, strnlen(label, 32));
  }
  void TrayClosed() {
    int type;
    {
      std::lock_guard lock(mutex_);
      // The new medium is stored before its event is fired, so a callback that asks for the media
      // type gets the new one. The lock ends with this block because Fire joins a thread that
      // takes the mutex itself; holding it would deadlock.
      type = script_.mediumAfterTray;
      if (type < 0) return;
      script_.mediaType = type;
    }
    Fire(type == 0 ? HWE_EVENT_NO_MEDIUM : HWE_EVENT_MEDIUM_PRESENT, type);
  }

 private:
  std::mutex mutex_;
  fakehwe::Script script_;
  std::vector<std::string> calls_;
  HweCallback callback_ = nullptr;
  std::intptr_t userData_ = 0;
  std::string folder_;
  std::string label_;
};

Control& TheControl() {
  static Control control;
  return control;
}

}  // namespace

LUMORA_EXPORT fakehwe::FakeHweControl* FakeHwe_Control() { return &TheControl(); }

LUMORA_EXPORT int Hwe_Init(int a, int b, int* handle) {
  TheControl().Record("Hwe_Init", a, b);
  // Two results hand out a handle, ready and no writer; with any other the handle is 0.
  const int result = TheControl().Current().initResult;
  *handle = result == HWE_INIT_READY || result == HWE_INIT_NO_WRITER ? fakehwe::kHandle : 0;
  return result;
}

LUMORA_EXPORT int Hwe_RegisterCallback(int handle, HweCallback callback, std::intptr_t userData) {
  TheControl().Record("Hwe_RegisterCallback", handle);
  TheControl().Register(callback, userData);
  return 1;
}

LUMORA_EXPORT int Hwe_GetDvdWritersCount(int handle) {
  TheControl().Record("Hwe_GetDvdWritersCount", handle);
  return int(TheControl().Current().writers.size());
}

LUMORA_EXPORT int Hwe_GetDvdWriterName(int handle, int index, char* buffer, int size) {
  TheControl().Record("Hwe_GetDvdWriterName", handle, index, size);
  const auto writers = TheControl().Current().writers;
  // An index outside the list returns 0 and leaves the buffer untouched.
  if (index < 0 || index >= int(writers.size())) return 0;
  // strncpy writes no terminator when the name fills the space, so the last byte is set by hand.
  // The size has to be at least 1.
  std::strncpy(buffer, writers[size_t(index)].c_str(), size_t(size) - 1);
  buffer[size - 1] = '\0';
  return 1;
}

LUMORA_EXPORT int Hwe_SetWriter(int handle, int index) {
  TheControl().Record("Hwe_SetWriter", handle, index);
  return TheControl().Current().setWriterResult;
}

LUMORA_EXPORT int Hwe_GetWriteSpeeds(int handle, int* speeds, int count) {
  TheControl().Record("Hwe_GetWriteSpeeds", handle, count);
  const auto listed = TheControl().Current().speeds;
  // Every entry is cleared first, so the unused ones read 0: four speeds in room for six give the
  // four and two zeros. Speeds beyond count are dropped.
  std::memset(speeds, 0, sizeof(int) * size_t(count));
  for (int i = 0; i < count && i < int(listed.size()); ++i) speeds[i] = listed[size_t(i)];
  return listed.empty() ? 0 : 1;
}

LUMORA_EXPORT int Hwe_SetWriteSpeed(int handle, int speed) {
  TheControl().Record("Hwe_SetWriteSpeed", handle, speed);
  return 1;
}

LUMORA_EXPORT int Hwe_GetMediaType(int handle) {
  TheControl().Record("Hwe_GetMediaType", handle);
  return TheControl().Current().mediaType;
}

LUMORA_EXPORT int Hwe_GetMediaStatus(int handle) {
  TheControl().Record("Hwe_GetMediaStatus", handle);
  return TheControl().Current().mediaStatus;
}

LUMORA_EXPORT int Hwe_StartWriting(int handle, const char* folder, const char* label) {
  TheControl().Record("Hwe_StartWriting", handle);
  if (TheControl().Current().refuseWriting) {
    // The failure event has been handled by the callback before the 0 is returned. Folder and
    // label keep the values of the last accepted write.
    TheControl().Fire(HWE_EVENT_WRITE_STATUS, HWE_WRITE_FAILED);
    return 0;
  }
  TheControl().Started(folder, label);
  return 1;
}

LUMORA_EXPORT int Hwe_OpenTray(int handle) {
  TheControl().Record("Hwe_OpenTray", handle);
  return 1;
}

LUMORA_EXPORT int Hwe_CloseTray(int handle) {
  TheControl().Record("Hwe_CloseTray", handle);
  TheControl().TrayClosed();
  return 1;
}

#ifndef FAKE_HWE_WITHOUT_ABORT
LUMORA_EXPORT int Hwe_AbortWrite(int handle) {
  TheControl().Record("Hwe_AbortWrite", handle);
  return 1;
}
#endif

LUMORA_EXPORT int Hwe_Free(int handle) {
  TheControl().Record("Hwe_Free", handle);
  // After this, Fire reaches nobody, but the script and the recorded calls stay for the test to
  // read.
  TheControl().Register(nullptr, 0);
  return 1;
}
