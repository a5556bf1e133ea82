/*
 * Loads shared libraries with RTLD_NOW, so unresolved symbols make LoadLibrary fail instead of a
 * later call, and RTLD_LOCAL, which keeps their symbols from resolving references in libraries
 * loaded afterwards.
 */
#include "platform/win32/Library.h"

#include "platform/win32/FileSystem.h"

#include <dlfcn.h>

HMODULE LoadLibrary(const std::string& name) {
  if (name.empty()) return nullptr;
  if (name.find('/') == std::string::npos) {
    const std::string local = ProgramFolder() + name;
    if (FileExists(local)) {
      if (HMODULE module = dlopen(local.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
    }
  }
  // Also reached when the program folder's copy exists but does not load.
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(HMODULE module, const char* name) {
  if (module == nullptr || name == nullptr) return nullptr;
  return dlsym(module, name);
}

bool FreeLibrary(HMODULE module) { return module != nullptr && dlclose(module) == 0; }
