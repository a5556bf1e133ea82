// The exported entry points: a table of live instances by handle, and
// nothing thrown across the C boundary.
#include <climits>
#include <map>
#include <memory>
#include <mutex>

#include "outside/hwe/BurnEngine.h"
#include "outside/hwe/HweEngine.h"
#include "outside/toolrun/ToolRun.h"
#include "platform/win32/Library.h"

namespace {

using hwe::BurnEngine;

// The engine's handle table, as a library with integer handles keeps one.
struct Instances {
  // Guards both byHandle and lastHandle. It is held for a lookup or a change of the table, not
  // while an engine works.
  std::mutex mutex;
  // Shared ownership lets a call that has found its engine finish on it even when Hwe_Free erases
  // the entry meanwhile.
  std::map<int, std::shared_ptr<BurnEngine>> byHandle;
  int lastHandle = 0;
};

Instances& Table() {
  static Instances table;
  return table;
}

// Counts up to INT_MAX and then starts again at 1, so 0 stays free to mean failure, and skips
// numbers still in the table: with lastHandle 4 and handle 5 live, the result is 6. The number is
// not entered in the table here; as lastHandle has moved on, a second Hwe_Init at the same time
// gets the next one.
int NewHandle() {
  Instances& table = Table();
  std::lock_guard lock(table.mutex);
  do {
    table.lastHandle = table.lastHandle == INT_MAX ? 1 : table.lastHandle + 1;
  } while (table.byHandle.count(table.lastHandle) != 0);
  return table.lastHandle;
}

std::shared_ptr<BurnEngine> Find(int handle) {
  Instances& table = Table();
  std::lock_guard lock(table.mutex);
  const auto it = table.byHandle.find(handle);
  return it == table.byHandle.end() ? nullptr : it->second;
}

// Runs f on the handle's instance; fallback for an unknown handle or an
// exception.
template <typename F>
int WithEngine(int handle, int fallback, F f) {
  try {
    // This copy of the pointer keeps the engine alive through f, which runs after Find has let go
    // of the mutex.
    const std::shared_ptr<BurnEngine> engine = Find(handle);
    return engine ? f(*engine) : fallback;
  } catch (...) {
    return fallback;
  }
}

}  // namespace

LUMORA_EXPORT int Hwe_Init(int, int, int* handle) {
  if (handle == nullptr) return HWE_INIT_FAILED;
  *handle = 0;
  try {
    const int id = NewHandle();
    // Built before the mutex is taken, so calls on other handles need not wait for it. Find does
    // not know the number until the entry is stored below.
    auto engine = std::make_shared<BurnEngine>(id);
    if (!engine->Ok()) return HWE_INIT_FAILED;
    // Counted now because the move below leaves engine null.
    const int writers = engine->WriterCount();
    {
      Instances& table = Table();
      std::lock_guard lock(table.mutex);
      table.byHandle[id] = std::move(engine);
    }
    *handle = id;
    return writers > 0 ? HWE_INIT_READY : HWE_INIT_NO_WRITER;
  } catch (...) {
    return HWE_INIT_FAILED;
  }
}

LUMORA_EXPORT int Hwe_RegisterCallback(int handle, HweCallback callback, std::intptr_t userData) {
  return WithEngine(handle, 0, [&](BurnEngine& e) {
    e.SetCallback(callback, userData);
    return 1;
  });
}

LUMORA_EXPORT int Hwe_GetDvdWritersCount(int handle) {
  return WithEngine(handle, 0, [](BurnEngine& e) { return e.WriterCount(); });
}

LUMORA_EXPORT int Hwe_GetDvdWriterName(int handle, int index, char* buffer, int size) {
  return WithEngine(handle, 0,
                    [&](BurnEngine& e) { return e.WriterName(index, buffer, size) ? 1 : 0; });
}

LUMORA_EXPORT int Hwe_SetWriter(int handle, int index) {
  return WithEngine(handle, 0, [&](BurnEngine& e) { return e.SelectWriter(index) ? 1 : 0; });
}

LUMORA_EXPORT int Hwe_GetWriteSpeeds(int handle, int* speeds, int count) {
  // Puts the ending 0 in first, so the caller finds an empty list and not old contents when the
  // handle is unknown or the engine throws.
  hwe::CopySpeeds({}, speeds, count);
  return WithEngine(handle, 0,
                    [&](BurnEngine& e) { return hwe::CopySpeeds(e.WriteSpeeds(), speeds, count); });
}

LUMORA_EXPORT int Hwe_SetWriteSpeed(int handle, int kilobytesPerSecond) {
  return WithEngine(handle, 0, [&](BurnEngine& e) {
    e.SetWriteSpeed(kilobytesPerSecond);
    return 1;
  });
}

LUMORA_EXPORT int Hwe_GetMediaType(int handle) {
  return WithEngine(handle, 0, [](BurnEngine& e) { return e.MediaType(); });
}

LUMORA_EXPORT int Hwe_GetMediaStatus(int handle) {
  // The fallback is -1 here, since 0 would read as a blank disc.
  return WithEngine(handle, HWE_MEDIA_NO_WRITER, [](BurnEngine& e) { return e.MediaStatus(); });
}

LUMORA_EXPORT int Hwe_StartWriting(int handle, const char* folder, const char* label) {
  // A folder or label that does not end within its buffer is not read on:
  // the folder is then missing, the label empty.
  constexpr size_t kMaxPath = 4096, kLabelBuffer = 32;
  return WithEngine(handle, 0, [&](BurnEngine& e) {
    return e.StartWriting(outside::ReadBuffer(folder, kMaxPath).value_or(""),
                          outside::ReadBuffer(label, kLabelBuffer).value_or(""))
               ? 1
               : 0;
  });
}

LUMORA_EXPORT int Hwe_OpenTray(int handle) {
  return WithEngine(handle, 0, [](BurnEngine& e) {
    e.OpenTray();
    return 1;
  });
}

LUMORA_EXPORT int Hwe_CloseTray(int handle) {
  return WithEngine(handle, 0, [](BurnEngine& e) {
    e.CloseTray();
    return 1;
  });
}

LUMORA_EXPORT int Hwe_AbortWrite(int handle) {
  return WithEngine(handle, 0, [](BurnEngine& e) { return e.AbortWrite() ? 1 : 0; });
}

LUMORA_EXPORT int Hwe_Free(int handle) {
  try {
    std::shared_ptr<BurnEngine> engine;
    {
      Instances& table = Table();
      std::lock_guard lock(table.mutex);
      const auto it = table.byHandle.find(handle);
      // Freed from inside its own callback it would wait for itself.
      if (it == table.byHandle.end() || it->second->OnWorkerThread()) return 0;
      // Taking the entry out under the mutex gives the engine to one caller: a second Hwe_Free
      // with this handle finds nothing and returns 0.
      engine = std::move(it->second);
      table.byHandle.erase(it);
    }
    // Runs without the mutex: shutting down waits for the worker, whose callback may itself call
    // an entry point and need the table.
    engine->Shutdown();
    return 1;
  } catch (...) {
    return 0;
  }
}
