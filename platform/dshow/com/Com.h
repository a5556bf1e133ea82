// The COM-like core: GUIDs, HRESULTs, IUnknown, class factories, the task
// allocator and per-thread initialisation, as the graph and the filter
// plug-ins use them.
//
// Objects are free-threaded: an interface pointer may be used from any thread
// that has initialised COM (CoInitialize); there are no apartments and no
// marshalling. Interfaces are C++ abstract classes whose virtual tables are
// the binary contract between the program and the plug-ins built with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/Win32Types.h"

using ULONG = std::uint32_t;
using LONG_PTR = std::intptr_t;
using REFERENCE_TIME = std::int64_t;  // 100-nanosecond units
using WCHAR = char16_t;               // text in UTF-16, as the interfaces take it
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;

// REFERENCE_TIME units in one second, the one factor between seconds and
// stream positions everywhere.
inline constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

constexpr bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
bool operator<(const GUID& a, const GUID& b);

namespace guid_detail {
constexpr std::uint32_t Hex(const char* s, int digits) {
  std::uint32_t value = 0;
  for (int i = 0; i < digits; ++i) {
    const char c = s[i];
    const std::uint32_t d = (c >= '0' && c <= '9')   ? std::uint32_t(c - '0')
                            : (c >= 'a' && c <= 'f') ? std::uint32_t(c - 'a' + 10)
                            : (c >= 'A' && c <= 'F') ? std::uint32_t(c - 'A' + 10)
                                                     : throw "not a hex digit";
    value = value * 16 + d;
  }
  return value;
}
}  // namespace guid_detail

// A GUID from its registry text without braces, at compile time:
// MakeGuid("56a86891-0ad4-11ce-b03a-0020af0ba770").
constexpr GUID MakeGuid(const char (&s)[37]) {
  using guid_detail::Hex;
  GUID g{Hex(s, 8), std::uint16_t(Hex(s + 9, 4)), std::uint16_t(Hex(s + 14, 4)), {}};
  g.Data4[0] = std::uint8_t(Hex(s + 19, 2));
  g.Data4[1] = std::uint8_t(Hex(s + 21, 2));
  for (int i = 0; i < 6; ++i) g.Data4[2 + i] = std::uint8_t(Hex(s + 24 + 2 * i, 2));
  return g;
}

inline constexpr GUID GUID_NULL{};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case, as the registry
// writes class identifiers.
std::string GuidToString(REFGUID guid);
// Reads that form (braces optional, any case); false when it is not a GUID.
bool GuidFromString(std::string_view text, GUID* guid);

// UTF-16 text of the interfaces to and from UTF-8 (invalid units become
// U+FFFD). A null pointer gives an empty string.
std::string Utf16ToUtf8(LPCWSTR text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// HRESULTs of the COM core beyond Win32Types.h.
constexpr HRESULT MakeHresult(std::uint32_t value) { return static_cast<HRESULT>(value); }
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9u);
constexpr HRESULT HRESULT_FILE_NOT_FOUND = MakeHresult(0x80070002u);  // ERROR_FILE_NOT_FOUND

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;

// Binds an interface type to its identifier, so that ComPtr::As and
// IID_PPV_ARGS-like helpers can find it.
template <typename T>
struct InterfaceId;
#define LUMORA_INTERFACE_ID(Interface, text)             \
  inline constexpr IID IID_##Interface = MakeGuid(text); \
  template <>                                            \
  struct InterfaceId<Interface> {                        \
    static constexpr const IID& value = IID_##Interface; \
  }

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
LUMORA_INTERFACE_ID(IUnknown, "00000000-0000-0000-c000-000000000046");

class IClassFactory : public IUnknown {
 public:
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};
LUMORA_INTERFACE_ID(IClassFactory, "00000001-0000-0000-c000-000000000046");

// Per-thread initialisation: every thread that creates objects calls
// CoInitialize first and CoUninitialize once for each successful call.
// CoInitialize returns S_OK the first time on a thread, S_FALSE after.
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// True while the calling thread has initialised COM.
bool CoIsInitialized();

// The task allocator: the memory of media types' format blocks and of
// anything else handed between modules to be freed by the receiver.
void* CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(void* memory);

// The entry points a plug-in library exports (extern "C").
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

// The registry value that names a class's library, and its loading: a class
// registered in our registry file under
// HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 is created through that
// library's DllGetClassObject. Loaded libraries stay loaded for the process.
// REGDB_E_CLASSNOTREG when the class is not registered, CO_E_DLLNOTFOUND when
// the library cannot be loaded, CO_E_ERRORINDLL when it lacks the entry point.
HRESULT GetRegisteredClassObject(REFCLSID clsid, REFIID iid, void** object);

// Owns one reference to an interface, like the SDK's smart pointers.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  ComPtr(T* p) : p_(p) {  // NOLINT: takes a new reference, like the SDK's
    if (p_) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& other) {
    if (other.p_) other.p_->AddRef();
    Reset();
    p_ = other.p_;
    return *this;
  }
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = other.p_;
      other.p_ = nullptr;
    }
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Releases what is held and gives the slot for an out parameter.
  T** ReleaseAndGetAddressOf() {
    Reset();
    return &p_;
  }
  void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }
  // Takes over a reference without adding one.
  void Attach(T* p) {
    Reset();
    p_ = p;
  }
  // Gives up the reference without releasing it.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Reset() {
    if (p_) {
      T* p = p_;
      p_ = nullptr;
      p->Release();
    }
  }
  // QueryInterface for another interface.
  template <typename U>
  HRESULT As(ComPtr<U>* out) const {
    if (!p_) return E_POINTER;
    return p_->QueryInterface(InterfaceId<U>::value, out->ReleaseAndGetVoidAddress());
  }

 private:
  T* p_ = nullptr;
};
