/*
 * Runs a derived filter's Transform on whichever thread calls the input pin, and passes end of
 * stream, flushes and new segments on through the output pin. Type questions on either pin go to
 * the derived filter's virtual methods, and the output side has types only while the input is
 * connected. The receive lock keeps samples, end of stream and the dropping of held data apart.
 * Stop needs the filter lock as well and takes it first.
 */
#include "platform/dshow/graph/TransformFilter.h"

// ---------------------------------------------------------------------------
// TransformInputPin
// ---------------------------------------------------------------------------

TransformInputPin::TransformInputPin(TransformFilter* filter, CCritSec* lock, LPCWSTR name)
    : CBaseInputPin("TransformInputPin", filter, lock, nullptr, name), transform_(filter) {}

HRESULT TransformInputPin::CheckMediaType(const CMediaType* type) {
  return transform_->CheckInputType(type);
}

HRESULT TransformInputPin::SetMediaType(const CMediaType* type) {
  // The derived filter is asked first, so a type it refuses never reaches the base class.
  const HRESULT hr = transform_->OnInputType(type);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::SetMediaType(type);
}

HRESULT TransformInputPin::BreakConnect() {
  // Null tells the derived filter that its type is gone; the result is ignored, so the
  // disconnection goes ahead regardless.
  transform_->OnInputType(nullptr);
  return CBaseInputPin::BreakConnect();
}

HRESULT TransformInputPin::Receive(IMediaSample* sample) {
  CAutoLock lock(&transform_->receiveLock_);
  // Tested against S_OK rather than with FAILED, so that a success code such as S_FALSE also goes
  // back to the caller without a Transform.
  const HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return transform_->Transform(sample);
}

HRESULT TransformInputPin::EndOfStream() {
  CAutoLock lock(&transform_->receiveLock_);
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return transform_->OnEndOfStream();
}

HRESULT TransformInputPin::BeginFlush() {
  // No receive lock: a delivery may be blocked downstream until this passes.
  CBaseInputPin::BeginFlush();
  transform_->Output()->DeliverBeginFlush();
  return S_OK;
}

HRESULT TransformInputPin::EndFlush() {
  {
    // Waits for a Transform in progress to return, so OnFlush cannot clear state in use. The pin
    // leaves the flush under the same lock, so no sample gets in before the state is dropped.
    CAutoLock lock(&transform_->receiveLock_);
    transform_->OnFlush();
    CBaseInputPin::EndFlush();
  }
  transform_->Output()->DeliverEndFlush();
  return S_OK;
}

HRESULT TransformInputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  CBaseInputPin::NewSegment(start, stop, rate);
  transform_->Output()->DeliverNewSegment(start, stop, rate);
  return S_OK;
}

// ---------------------------------------------------------------------------
// TransformOutputPin
// ---------------------------------------------------------------------------

TransformOutputPin::TransformOutputPin(TransformFilter* filter, CCritSec* lock, LPCWSTR name)
    : CBaseOutputPin("TransformOutputPin", filter, lock, nullptr, name), transform_(filter) {}

HRESULT TransformOutputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMediaSeeking || iid == IID_IMediaPosition) {
    // Built at the first request and kept, so later queries reach the same object.
    if (!seeking_) {
      HRESULT hr = S_OK;
      seeking_ =
          std::make_unique<CPosPassThru>("TransformSeeking", GetOwner(), &hr, transform_->Input());
    }
    return seeking_->NonDelegatingQueryInterface(iid, object);
  }
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT TransformOutputPin::CheckMediaType(const CMediaType* type) {
  if (!transform_->Input()->IsConnected()) return VFW_E_NOT_CONNECTED;
  return transform_->CheckOutputType(type);
}

HRESULT TransformOutputPin::SetMediaType(const CMediaType* type) {
  const HRESULT hr = transform_->OnOutputType(type);
  if (FAILED(hr)) return hr;
  return CBaseOutputPin::SetMediaType(type);
}

HRESULT TransformOutputPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // A success code: before the input is connected the list of types is empty, not an error.
  if (!transform_->Input()->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  return transform_->GetOutputType(position, type);
}

// ---------------------------------------------------------------------------
// TransformFilter
// ---------------------------------------------------------------------------

TransformFilter::TransformFilter(const char* objectName, REFCLSID clsid, LPCWSTR inputName,
                                 LPCWSTR outputName)
    : CBaseFilter(objectName, nullptr, &filterLock_, clsid),
      input_(std::make_unique<TransformInputPin>(this, &filterLock_, inputName)),
      output_(std::make_unique<TransformOutputPin>(this, &filterLock_, outputName)) {}

TransformFilter::~TransformFilter() = default;

CBasePin* TransformFilter::GetPin(int index) {
  if (index == 0) return input_.get();
  if (index == 1) return output_.get();
  return nullptr;
}

HRESULT TransformFilter::Stop() {
  CAutoLock lock(&filterLock_);
  const HRESULT hr = CBaseFilter::Stop();
  // Waits for a Transform still running before its state is dropped. The order is filter lock,
  // then receive lock; taking the filter lock inside Transform could deadlock against this.
  CAutoLock receive(&receiveLock_);
  OnFlush();
  return hr;
}

HRESULT TransformFilter::CheckOutputType(const CMediaType* type) {
  CMediaType offered;
  // Stops at the first result other than S_OK. VFW_S_NO_MORE_ITEMS is a success code, so a
  // SUCCEEDED test would not end the loop. With two types offered, positions 0 and 1 are compared
  // and position 2 ends it.
  for (int i = 0; GetOutputType(i, &offered) == S_OK; ++i) {
    if (offered == *type) return S_OK;
  }
  return S_FALSE;
}

HRESULT TransformFilter::OnInputType(const CMediaType*) { return S_OK; }

HRESULT TransformFilter::OnOutputType(const CMediaType*) { return S_OK; }

HRESULT TransformFilter::OnEndOfStream() { return output_->DeliverEndOfStream(); }
