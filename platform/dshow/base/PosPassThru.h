// Position pass-through: a renderer's IMediaSeeking and IMediaPosition that
// hand every call to the filter upstream of its input pin, so that seeking a
// graph at its renderers reaches the source.
#pragma once

#include "platform/dshow/base/ComBase.h"

// IMediaSeeking::CheckCapabilities over the capabilities an object has: S_OK
// when it has all those asked, S_FALSE when some (*asked keeps those),
// E_FAIL when none.
HRESULT CheckCapabilitiesAgainst(DWORD have, DWORD* asked);

class CPosPassThru : public CUnknown, public IMediaSeeking, public IMediaPosition {
 public:
  // pin: the input pin whose upstream peer does the work; not held.
  CPosPassThru(const char* objectName, IUnknown* outer, HRESULT* result, IPin* pin);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                       DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;

  HRESULT get_Duration(REFTIME* length) override;
  HRESULT put_CurrentPosition(REFTIME time) override;
  HRESULT get_CurrentPosition(REFTIME* time) override;

 private:
  // The upstream pin's IMediaSeeking; VFW_E_NOT_CONNECTED when unconnected.
  HRESULT GetPeerSeeking(ComPtr<IMediaSeeking>* seeking);

  IPin* m_pPin;
};
