// What a filter library needs to be a COM in-process server: the factory
// template table that it defines, the class factory over it, and the
// registration of its classes and filters in our registry file.
//
// A library defines g_Templates and g_cTemplates, and exports
// DllRegisterServer / DllUnregisterServer calling AMovieDllRegisterServer2;
// DllGetClassObject and DllCanUnloadNow come from here.
#pragma once

#include "platform/dshow/base/ComBase.h"
#include "platform/win32/Library.h"

struct AMOVIESETUP_MEDIATYPE {
  const CLSID* clsMajorType;
  const CLSID* clsMinorType;
};

struct AMOVIESETUP_PIN {
  LPCWSTR strName;
  BOOL bRendered;
  BOOL bOutput;
  BOOL bZero;
  BOOL bMany;
  const CLSID* clsConnectsToFilter;  // may be null
  LPCWSTR strConnectsToPin;          // may be null
  UINT nMediaTypes;
  const AMOVIESETUP_MEDIATYPE* lpMediaType;
};

struct AMOVIESETUP_FILTER {
  const CLSID* clsID;
  LPCWSTR strName;
  DWORD dwMerit;
  UINT nPins;
  const AMOVIESETUP_PIN* lpPin;
};

// Creates the object; *result reports a failure of its construction, in
// which case the caller discards the object.
using LPFNNewCOMObject = CUnknown* (*)(IUnknown* outer, HRESULT* result);

struct CFactoryTemplate {
  LPCWSTR m_Name;
  const CLSID* m_ClsID;
  LPFNNewCOMObject m_lpfnNew;
  const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// Registers (true) or removes (false) every class of g_Templates: the COM
// class with this library as its in-process server (threading model "Both")
// and, where the template has one, the filter with its name, merit, pins and
// media types as the filter mapper keeps them. SELFREG_E_CLASS when the
// registry cannot be written.
HRESULT AMovieDllRegisterServer2(BOOL doRegister);

// The registry keys the registration writes, for a class identifier.
std::string ClassKey(REFCLSID clsid);
std::string FilterKey(REFCLSID clsid);

LUMORA_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
LUMORA_EXPORT HRESULT DllCanUnloadNow();
