// COM object base classes: the non-delegating IUnknown that makes objects
// aggregatable, critical sections, and the interface hand-out helper.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dshow/DShow.h"

// The object's own IUnknown when it is aggregated: its owner delegates to it.
class INonDelegatingUnknown {
 public:
  virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

// Base of every COM object here. The object starts with no reference; the
// creator's QueryInterface gives the first. It deletes itself when the last
// reference goes. With an outer object, the public IUnknown methods delegate
// to the outer one (GetOwner).
class CUnknown : public INonDelegatingUnknown {
 public:
  CUnknown(const char* name, IUnknown* outer);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // IID_IUnknown gives the non-delegating IUnknown; others E_NOINTERFACE.
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  // The IUnknown that holds this object: the outer object, or our own.
  IUnknown* GetOwner() const { return owner_; }
  const std::string& Name() const { return name_; }

  // Objects alive in this module (DllCanUnloadNow).
  static long ObjectCount();

 protected:
  std::atomic<long> m_cRef{0};

 private:
  // Our own IUnknown, which is the owner when nothing aggregates us.
  class Inner final : public IUnknown {
   public:
    explicit Inner(CUnknown* object) : object_(object) {}
    HRESULT QueryInterface(REFIID iid, void** out) override {
      return object_->NonDelegatingQueryInterface(iid, out);
    }
    ULONG AddRef() override { return object_->NonDelegatingAddRef(); }
    ULONG Release() override { return object_->NonDelegatingRelease(); }

   private:
    CUnknown* object_;
  };

  std::string name_;
  Inner inner_;
  IUnknown* owner_;
};

// Hands out an interface pointer with a reference taken through it.
HRESULT GetInterface(IUnknown* unknown, void** object);

// Makes a new object (not aggregated) and hands out one of its interfaces;
// the object goes again when it does not have that interface.
template <typename T, typename... Args>
HRESULT CreateComObject(REFIID iid, void** object, Args&&... args) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  T* created = new T(std::forward<Args>(args)...);
  created->NonDelegatingAddRef();
  const HRESULT hr = created->NonDelegatingQueryInterface(iid, object);
  created->NonDelegatingRelease();
  return hr;
}

// The public IUnknown of a class derived from CUnknown and from interfaces.
#define DECLARE_IUNKNOWN                                       \
  HRESULT QueryInterface(REFIID iid, void** object) override { \
    return GetOwner()->QueryInterface(iid, object);            \
  }                                                            \
  ULONG AddRef() override { return GetOwner()->AddRef(); }     \
  ULONG Release() override { return GetOwner()->Release(); }

// A critical section: a recursive lock, as filters take their lock again
// from inside their own operations.
class CCritSec {
 public:
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }
  std::recursive_mutex& Mutex() { return mutex_; }

 private:
  std::recursive_mutex mutex_;
};

class CAutoLock {
 public:
  explicit CAutoLock(CCritSec* section) : section_(section) { section_->Lock(); }
  ~CAutoLock() { section_->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* section_;
};

// Copies a UTF-16 name into a fixed buffer of the info structures,
// truncating and terminating it.
void CopyName(WCHAR* target, std::size_t capacity, const std::u16string& name);
