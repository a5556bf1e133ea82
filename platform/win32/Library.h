// Libraries loaded by name at run time (LoadLibrary, GetProcAddress,
// FreeLibrary) over dlopen. A bare file name is looked for in the program
// folder first, then where the system's loader looks.
#pragma once

#include <string>

// Marks the C entry points of a library loaded by name (plug-ins, outside
// libraries, the ASPI layer); everything else in those libraries stays hidden.
#define LUMORA_EXPORT extern "C" __attribute__((visibility("default")))

using HMODULE = void*;

// Null when the library cannot be loaded.
HMODULE LoadLibrary(const std::string& name);
// Null when the module is null or has no such entry point.
void* GetProcAddress(HMODULE module, const char* name);
// Balances one LoadLibrary; false for a null module.
bool FreeLibrary(HMODULE module);

// Typed look-up: auto f = GetProc<int (*)(int)>(module, "Name").
template <typename F>
F GetProc(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

// Owns one loaded library and frees it when it goes.
class LoadedLibrary {
 public:
  LoadedLibrary() = default;
  explicit LoadedLibrary(const std::string& name) : module_(LoadLibrary(name)) {}
  ~LoadedLibrary() { Reset(); }
  LoadedLibrary(LoadedLibrary&& other) noexcept : module_(other.module_) {
    other.module_ = nullptr;
  }
  LoadedLibrary& operator=(LoadedLibrary&& other) noexcept {
    if (this != &other) {
      Reset();
      module_ = other.module_;
      other.module_ = nullptr;
    }
    return *this;
  }
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  explicit operator bool() const { return module_ != nullptr; }
  HMODULE Get() const { return module_; }
  void Reset() {
    if (module_ != nullptr) FreeLibrary(module_);
    module_ = nullptr;
  }
  template <typename F>
  F Proc(const char* name) const {
    return GetProc<F>(module_, name);
  }

 private:
  HMODULE module_ = nullptr;
};
