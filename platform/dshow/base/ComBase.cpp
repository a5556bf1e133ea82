/*
 * Keeps the count and identity of COM objects: an interface is handed out with a reference taken,
 * the Release that brings the count to zero deletes the object, and a module-wide count follows
 * construction and destruction.
 */
#include "platform/dshow/base/ComBase.h"

#include <algorithm>

namespace {
std::atomic<long> objectCount{0};
}

// inner_ is declared before owner_, so it is ready when owner_ takes its address. No reference is
// taken on outer.
CUnknown::CUnknown(const char* name, IUnknown* outer)
    : name_(name != nullptr ? name : ""), inner_(this), owner_(outer != nullptr ? outer : &inner_) {
  ++objectCount;
}

CUnknown::~CUnknown() { --objectCount; }

long CUnknown::ObjectCount() { return objectCount; }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown) return GetInterface(&inner_, object);
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease() {
  const long count = --m_cRef;
  if (count == 0) {
    // Guard against the destructor taking and dropping a reference again.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(std::max(count, 1L));
}

HRESULT GetInterface(IUnknown* unknown, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = unknown;
  // Counts through the pointer handed out, so interfaces of an aggregated object count on the
  // outer one.
  unknown->AddRef();
  return S_OK;
}

void CopyName(WCHAR* target, std::size_t capacity, const std::u16string& name) {
  // capacity must be at least 1, since 0 - 1 would wrap around. With capacity 4, "video" becomes
  // "vid".
  const std::size_t count = std::min(name.size(), capacity - 1);
  std::copy_n(name.begin(), count, target);
  target[count] = 0;
}
