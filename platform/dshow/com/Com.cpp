/*
 * Carries the COM core: identifier text and ordering, text conversion, per-thread initialisation,
 * the task allocator and class lookup. GetRegisteredClassObject reads a class's library path from
 * the registry, loads the library through a mutex-guarded table that keeps one handle for each
 * path, and forwards the request to the library's own entry point. The initialisation count is
 * separate for each thread, while the library table is shared by all of them.
 */
#include "platform/dshow/com/Com.h"

#include <QString>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "platform/dshow/com/Registry.h"
#include "platform/win32/Library.h"

bool operator<(const GUID& a, const GUID& b) {
  return std::tie(a.Data1, a.Data2, a.Data3) < std::tie(b.Data1, b.Data2, b.Data3) ||
         (std::tie(a.Data1, a.Data2, a.Data3) == std::tie(b.Data1, b.Data2, b.Data3) &&
          std::memcmp(a.Data4, b.Data4, 8) < 0);
}

std::string GuidToString(REFGUID g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

bool GuidFromString(std::string_view text, GUID* guid) {
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
    text = text.substr(1, 36);
  }
  if (text.size() != 36 || guid == nullptr) return false;
  // Every character is checked before MakeGuid runs, because its digit reader throws on anything
  // that is not a hex digit.
  for (std::size_t i = 0; i < 36; ++i) {
    const bool dash = (i == 8 || i == 13 || i == 18 || i == 23);
    const char c = text[i];
    if (dash ? c != '-' : !std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  // MakeGuid takes an array of exactly 37 characters, hence the copy with its terminator.
  char buffer[37];
  std::memcpy(buffer, text.data(), 36);
  buffer[36] = 0;
  *guid = MakeGuid(buffer);
  return true;
}

std::string Utf16ToUtf8(LPCWSTR text) {
  if (text == nullptr) return {};
  return QString::fromUtf16(text).toStdString();
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

std::u16string Utf8ToUtf16(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

namespace {

thread_local int initCount = 0;

struct ClassTables {
  std::mutex mutex;
  std::map<std::string, HMODULE> modules;  // loaded plug-in libraries, by path
};

ClassTables& Tables() {
  static ClassTables tables;
  return tables;
}

// The registered library of a class, loaded once and kept for the process.
HRESULT LoadClassModule(REFCLSID clsid, DllGetClassObjectFunction* entry) {
  const std::string path = registry::ReadString(
      "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(clsid) + "\\InprocServer32", "");
  if (path.empty()) return REGDB_E_CLASSNOTREG;
  ClassTables& tables = Tables();
  // Held across LoadLibrary so that two threads asking for one path load it once. It is free again
  // before the library's entry point runs, so that entry may itself ask for another class.
  std::lock_guard lock(tables.mutex);
  HMODULE& module = tables.modules[path];
  if (module == nullptr) module = LoadLibrary(path);
  if (module == nullptr) {
    tables.modules.erase(path);
    return CO_E_DLLNOTFOUND;
  }
  *entry = GetProc<DllGetClassObjectFunction>(module, "DllGetClassObject");
  return *entry != nullptr ? S_OK : CO_E_ERRORINDLL;
}

}  // namespace

HRESULT CoInitialize(void*) { return initCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Without the guard, an unmatched call would leave -1: the next CoInitialize would return
  // S_FALSE and bring the count to 0, with the thread still counted as uninitialised.
  if (initCount > 0) --initCount;
}

bool CoIsInitialized() { return initCount > 0; }

// malloc may return null for zero bytes; asking for one keeps null as the sign of failure.
void* CoTaskMemAlloc(std::size_t size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(void* memory) { std::free(memory); }

HRESULT GetRegisteredClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  DllGetClassObjectFunction entry = nullptr;
  const HRESULT hr = LoadClassModule(clsid, &entry);
  if (FAILED(hr)) return hr;
  return entry(clsid, iid, object);
}
