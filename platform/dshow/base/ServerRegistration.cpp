/*
 * Makes a filter library usable as a COM in-process server. DllGetClassObject looks a class up in
 * g_Templates and wraps its entry in a class factory, whose CreateInstance runs the template's
 * creation function. Registration walks the same table and writes or deletes the keys through the
 * registry file. serverLocks, raised by living factories and by LockServer, joins the count of
 * living objects in deciding whether the library may be unloaded.
 */
#include "platform/dshow/base/ServerRegistration.h"

#include <dlfcn.h>

#include "platform/dshow/com/Registry.h"

namespace {

std::atomic<long> serverLocks{0};

class CClassFactory final : public IClassFactory {
 public:
  // Counts itself in serverLocks, so the library is not reported unloadable while a client holds
  // only a factory. The template is not copied, so it must outlive the factory.
  explicit CClassFactory(const CFactoryTemplate* factoryTemplate) : template_(factoryTemplate) {
    ++serverLocks;
  }
  ~CClassFactory() { --serverLocks; }
  CClassFactory(const CClassFactory&) = delete;
  CClassFactory& operator=(const CClassFactory&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override {
    const long count = --refs_;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // An aggregated object can only hand out its inner IUnknown.
    if (outer != nullptr && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* created = template_->m_lpfnNew(outer, &hr);
    if (created == nullptr) return E_OUTOFMEMORY;
    if (FAILED(hr)) {
      delete created;
      return hr;
    }
    // The temporary reference keeps the object alive through the query; dropping it leaves only
    // the one a successful query handed to the caller. The non-delegating calls act on the object
    // itself, since the ordinary ones would go to the outer object when there is one.
    created->NonDelegatingAddRef();
    hr = created->NonDelegatingQueryInterface(iid, object);
    created->NonDelegatingRelease();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    serverLocks += lock ? 1 : -1;
    return S_OK;
  }

 private:
  std::atomic<long> refs_{0};
  const CFactoryTemplate* template_;
};

// The file of the library that holds this code.
std::string ModulePath() {
  // The address of a function in this library leads dladdr to its file. The path goes into the
  // registry for other processes to load, so realpath makes it absolute; when that fails, the name
  // as loaded is used.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&AMovieDllRegisterServer2), &info) == 0 ||
      info.dli_fname == nullptr) {
    return {};
  }
  char resolved[4096];
  return realpath(info.dli_fname, resolved) != nullptr ? std::string(resolved) : info.dli_fname;
}

void RegisterPins(registry::Hive& hive, const AMOVIESETUP_FILTER& filter) {
  const std::string pins = ClassKey(*filter.clsID) + "\\Pins";
  for (UINT i = 0; i < filter.nPins; ++i) {
    const AMOVIESETUP_PIN& pin = filter.lpPin[i];
    const std::string key = pins + "\\" + Utf16ToUtf8(pin.strName);
    hive.SetDword(key, "Direction", pin.bOutput ? PINDIR_OUTPUT : PINDIR_INPUT);
    hive.SetDword(key, "IsRendered", pin.bRendered ? 1 : 0);
    hive.SetDword(key, "AllowedZero", pin.bZero ? 1 : 0);
    hive.SetDword(key, "AllowedMany", pin.bMany ? 1 : 0);
    hive.SetString(key, "Connects to Filter",
                   pin.clsConnectsToFilter ? GuidToString(*pin.clsConnectsToFilter) : "");
    hive.SetString(key, "Connects to Pin", Utf16ToUtf8(pin.strConnectsToPin));
    // The key path alone carries a media type, as Types\major\minor with no values under it.
    for (UINT t = 0; t < pin.nMediaTypes; ++t) {
      const AMOVIESETUP_MEDIATYPE& type = pin.lpMediaType[t];
      hive.CreateKey(key + "\\Types\\" + GuidToString(*type.clsMajorType) + "\\" +
                     GuidToString(*type.clsMinorType));
    }
  }
}

void RegisterTemplate(registry::Hive& hive, const CFactoryTemplate& entry,
                      const std::string& module) {
  const std::string key = ClassKey(*entry.m_ClsID);
  // Clears the whole class subtree first, since the writes below only add or overwrite: a pin
  // dropped from the template would otherwise stay registered.
  hive.DeleteKey(key);
  hive.SetString(key, "", Utf16ToUtf8(entry.m_Name));
  hive.SetString(key + "\\InprocServer32", "", module);
  hive.SetString(key + "\\InprocServer32", "ThreadingModel", "Both");
  if (const AMOVIESETUP_FILTER* filter = entry.m_pAMovieSetup_Filter) {
    hive.SetString(FilterKey(*filter->clsID), "", Utf16ToUtf8(filter->strName));
    hive.SetDword(ClassKey(*filter->clsID), "Merit", filter->dwMerit);
    RegisterPins(hive, *filter);
  }
}

}  // namespace

std::string ClassKey(REFCLSID clsid) { return "HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(clsid); }

std::string FilterKey(REFCLSID clsid) {
  return "HKEY_CLASSES_ROOT\\Filter\\" + GuidToString(clsid);
}

HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
  const std::string module = ModulePath();
  if (doRegister && module.empty()) return SELFREG_E_CLASS;
  // One update covers the whole table, so the file is locked and rewritten once.
  const bool written = registry::Update([&](registry::Hive& hive) {
    for (int i = 0; i < g_cTemplates; ++i) {
      const CFactoryTemplate& entry = g_Templates[i];
      if (doRegister) {
        RegisterTemplate(hive, entry, module);
      } else {
        hive.DeleteKey(FilterKey(*entry.m_ClsID));
        hive.DeleteKey(ClassKey(*entry.m_ClsID));
      }
    }
  });
  return written ? S_OK : SELFREG_E_CLASS;
}

HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The interface is checked before a factory is made, because a new one has no references until
  // QueryInterface succeeds, and a refusal there would leave it with nobody to release it.
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (*g_Templates[i].m_ClsID == clsid) {
      auto* factory = new CClassFactory(&g_Templates[i]);
      return factory->QueryInterface(iid, object);
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT DllCanUnloadNow() {
  return serverLocks == 0 && CUnknown::ObjectCount() == 0 ? S_OK : S_FALSE;
}
