// The registration tools of the program folder, one source built twice:
//   regsvr32 [/s] [/u] FILE   loads FILE and calls its DllRegisterServer
//                             (DllUnregisterServer with /u)
//   reg import FILE           merges a registry file into our registry
// Both work on the registry file of the program folder they stand in. The
// exit status is 0 on success; regsvr32 uses 3 when the library cannot be
// loaded, 4 when it lacks the entry point and 5 when the entry point fails.
// Without /s, regsvr32 says what happened on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dshow/com/Com.h"
#include "platform/dshow/com/Registry.h"
#include "platform/win32/Library.h"

namespace {

#ifdef LUMORA_REG_IMPORT
constexpr bool kImportTool = true;
#else
constexpr bool kImportTool = false;
#endif

int RegisterServer(const std::vector<std::string>& args) {
  bool silent = false;
  bool unregister = false;
  std::string file;
  for (const std::string& arg : args) {
    if (arg == "/s" || arg == "-s" || arg == "/S") {
      silent = true;
    } else if (arg == "/u" || arg == "-u" || arg == "/U") {
      unregister = true;
    } else if (file.empty()) {
      file = arg;
    }
  }
  auto say = [silent](const std::string& text) {
    if (!silent) std::printf("%s\n", text.c_str());
  };
  if (file.empty()) {
    say("usage: regsvr32 [/s] [/u] FILE");
    return 1;
  }
  LoadedLibrary library(file);
  if (!library) {
    say("The module \"" + file + "\" failed to load.");
    return 3;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto function = library.Proc<DllRegisterServerFunction>(entry);
  if (function == nullptr) {
    say("The module \"" + file + "\" was loaded but the entry-point " + entry + " was not found.");
    return 4;
  }
  const HRESULT hr = function();
  if (FAILED(hr)) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(hr));
    say(std::string(entry) + " in " + file + " failed with error code " + code + ".");
    return 5;
  }
  say(std::string(entry) + " in " + file + " succeeded.");
  return 0;
}

int Import(const std::vector<std::string>& args) {
  if (args.size() != 2 || (args[0] != "import" && args[0] != "IMPORT")) {
    std::fprintf(stderr, "usage: reg import FILE\n");
    return 1;
  }
  std::string error;
  if (!registry::ImportFile(args[1], &error)) {
    std::fprintf(stderr, "ERROR: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kImportTool ? Import(args) : RegisterServer(args);
}
