/*
 * Passes seeking requests on to whatever is connected to one pin of the filter. The IMediaSeeking
 * methods look up the peer's own IMediaSeeking on each call and forward to it, so a new connection
 * is picked up without any notice. The IMediaPosition methods convert between seconds and integer
 * units, then go through those same seeking methods.
 */
#include "platform/dshow/base/PosPassThru.h"

#include <cmath>

HRESULT CheckCapabilitiesAgainst(DWORD have, DWORD* asked) {
  if (asked == nullptr) return E_POINTER;
  // Kept because *asked is about to be reduced to the supported part. With have 6 and asked 3,
  // *asked becomes 2 and the result is S_FALSE; asked 0 gives S_OK.
  const DWORD wanted = *asked;
  *asked &= have;
  if (*asked == wanted) return S_OK;
  return *asked != 0 ? S_FALSE : E_FAIL;
}

CPosPassThru::CPosPassThru(const char* objectName, IUnknown* outer, HRESULT* result, IPin* pin)
    : CUnknown(objectName, outer), m_pPin(pin) {
  // *result is written only on failure, so the caller must set it to a success code beforehand.
  if (pin == nullptr && result != nullptr) *result = E_POINTER;
}

HRESULT CPosPassThru::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  if (iid == IID_IMediaPosition) return GetInterface(static_cast<IMediaPosition*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CPosPassThru::GetPeerSeeking(ComPtr<IMediaSeeking>* seeking) {
  if (m_pPin == nullptr) return E_POINTER;
  ComPtr<IPin> peer;
  const HRESULT hr = m_pPin->ConnectedTo(peer.ReleaseAndGetAddressOf());
  // Any failure of ConnectedTo is reported as not connected. A peer without IMediaSeeking fails in
  // the query below instead.
  if (FAILED(hr)) return VFW_E_NOT_CONNECTED;
  return peer.As(seeking);
}

// Declares locals and ends in a return, so it can stand only once in a body, as its last
// statement. The caller's semicolon completes it.
#define LUMORA_PASS(call)                      \
  ComPtr<IMediaSeeking> seeking;               \
  const HRESULT hr = GetPeerSeeking(&seeking); \
  if (FAILED(hr)) return hr;                   \
  return seeking->call

HRESULT CPosPassThru::GetCapabilities(DWORD* capabilities) {
  LUMORA_PASS(GetCapabilities(capabilities));
}
HRESULT CPosPassThru::CheckCapabilities(DWORD* capabilities) {
  LUMORA_PASS(CheckCapabilities(capabilities));
}
HRESULT CPosPassThru::GetDuration(LONGLONG* duration) { LUMORA_PASS(GetDuration(duration)); }
HRESULT CPosPassThru::GetStopPosition(LONGLONG* stop) { LUMORA_PASS(GetStopPosition(stop)); }
HRESULT CPosPassThru::GetCurrentPosition(LONGLONG* current) {
  LUMORA_PASS(GetCurrentPosition(current));
}
HRESULT CPosPassThru::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                   DWORD stopFlags) {
  LUMORA_PASS(SetPositions(current, currentFlags, stop, stopFlags));
}
HRESULT CPosPassThru::GetPositions(LONGLONG* current, LONGLONG* stop) {
  LUMORA_PASS(GetPositions(current, stop));
}

#undef LUMORA_PASS

HRESULT CPosPassThru::get_Duration(REFTIME* length) {
  if (length == nullptr) return E_POINTER;
  LONGLONG duration = 0;
  const HRESULT hr = GetDuration(&duration);
  // *length is left untouched on failure, and the peer's success code is passed on as it came.
  if (SUCCEEDED(hr)) *length = static_cast<double>(duration) / kUnitsPerSecond;
  return hr;
}

HRESULT CPosPassThru::put_CurrentPosition(REFTIME time) {
  // Keeps the product within a LONGLONG, as llround has no defined result beyond it: at 10,000,000
  // units per second, 9.0e11 s gives 9.0e18, under the limit of about 9.22e18. NaN and infinity
  // are refused too.
  if (!std::isfinite(time) || std::fabs(time) > 9.0e11) return E_INVALIDARG;
  LONGLONG position = std::llround(time * kUnitsPerSecond);
  // The null stop goes with the no-positioning flag, so only the current position is changed.
  return SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT CPosPassThru::get_CurrentPosition(REFTIME* time) {
  if (time == nullptr) return E_POINTER;
  LONGLONG position = 0;
  const HRESULT hr = GetCurrentPosition(&position);
  if (SUCCEEDED(hr)) *time = static_cast<double>(position) / kUnitsPerSecond;
  return hr;
}
