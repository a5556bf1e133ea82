/*
 * Two transform filters: one converts YUV pictures to bottom-up RGB24 with libswscale, the other
 * passes samples on unchanged while showing them to the application. Each offers a single output
 * type derived from its input, so the input type has to be settled first. The converter keeps the
 * parsed input format and a scaler between pictures. The grabber guards its copied sample and its
 * callback with separate mutexes, since the application may call in while samples flow.
 */
#include "platform/dshow/graph/GraphFilters.h"

#include <cstring>

// ---------------------------------------------------------------------------
// ColourConverter
// ---------------------------------------------------------------------------

ColourConverter::ColourConverter()
    : TransformFilter("ColourConverter", CLSID_MyYuv2Rgb, u"XForm In", u"XForm Out") {}

ColourConverter::~ColourConverter() { sws_freeContext(scaler_); }

HRESULT ColourConverter::CheckInputType(const CMediaType* type) {
  RawVideoFormat format;
  // RGB24 parses too but is refused, as there would be nothing to convert.
  return ParseRawVideoType(*type, &format) && format.kind != RawVideo::RGB24 ? S_OK : S_FALSE;
}

HRESULT ColourConverter::OnInputType(const CMediaType* type) {
  // A null type leaves the last parsed format in place.
  if (type != nullptr && !ParseRawVideoType(*type, &input_)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT ColourConverter::GetOutputType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  // Size and frame time carry over. The YUV colour fields are copied as well, but MakeRawVideoType
  // ignores them for RGB24.
  RawVideoFormat output = input_;
  output.kind = RawVideo::RGB24;
  MakeRawVideoType(output, type);
  return S_OK;
}

HRESULT ColourConverter::Transform(IMediaSample* sample) {
  if (!output_->IsConnected()) return S_OK;
  RawVideoFormat output = input_;
  output.kind = RawVideo::RGB24;
  const long bytes = RawVideoFrameBytes(RawVideo::RGB24, output.width, output.height);
  // Without this check the scaler would read past the valid data. The picture is dropped with S_OK
  // so that the stream goes on.
  if (sample->GetActualDataLength() <
      RawVideoFrameBytes(input_.kind, input_.width, input_.height)) {
    return S_OK;  // a short picture is not one
  }
  ComPtr<IMediaSample> converted;
  HRESULT hr = output_->GetDeliveryBuffer(bytes, converted.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // Returns the same context while the parameters are unchanged; otherwise it frees the old one
  // and makes a new one. The result must therefore always replace scaler_.
  scaler_ = sws_getCachedContext(scaler_, input_.width, input_.height,
                                 RawVideoPixelFormat(input_.kind), output.width, output.height,
                                 AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) return E_FAIL;
  // Repeated for every picture because a newly made context starts with default colour settings.
  SetSourceColours(scaler_, input_);
  BYTE* in = nullptr;
  BYTE* out = nullptr;
  sample->GetPointer(&in);
  converted->GetPointer(&out);
  std::uint8_t* inPlanes[4];
  std::uint8_t* outPlanes[4];
  int inLines[4];
  int outLines[4];
  RawVideoPlanes(input_, in, inPlanes, inLines);
  // The output's negative line size makes the scaler write the top row last, as RGB24 is stored
  // here.
  RawVideoPlanes(output, out, outPlanes, outLines);
  sws_scale(scaler_, inPlanes, inLines, 0, input_.height, outPlanes, outLines);
  converted->SetActualDataLength(bytes);
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  // S_OK means that both times are set; another success code means there is a start but no stop,
  // so none is passed on.
  if (SUCCEEDED(timed)) converted->SetTime(&start, timed == S_OK ? &stop : nullptr);
  converted->SetSyncPoint(sample->IsSyncPoint() == S_OK);
  converted->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
  return output_->Deliver(converted.Get());
}

// ---------------------------------------------------------------------------
// SampleGrabber
// ---------------------------------------------------------------------------

SampleGrabber::SampleGrabber()
    : TransformFilter("SampleGrabber", CLSID_SampleGrabber, u"Input", u"Output") {}

HRESULT SampleGrabber::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_ISampleGrabber) return GetInterface(static_cast<ISampleGrabber*>(this), object);
  return TransformFilter::NonDelegatingQueryInterface(iid, object);
}

HRESULT SampleGrabber::CheckInputType(const CMediaType* type) {
  return wanted_.MatchesPartial(*type) ? S_OK : S_FALSE;
}

// The output gives exactly what the input takes.
HRESULT SampleGrabber::GetOutputType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = input_->CurrentMediaType();
  return S_OK;
}

HRESULT SampleGrabber::Transform(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const long length = sample->GetActualDataLength();
  if (bufferSamples_) {
    // Held only for the copy. It is free again when the callback runs, so the callback can call
    // GetCurrentBuffer.
    std::lock_guard lock(bufferMutex_);
    buffer_.assign(data, data + length);
    haveSample_ = true;
  }
  CallBack(sample, data, length);
  // In one-shot mode the sample is still buffered and reported, but S_FALSE ends the flow and
  // nothing goes downstream.
  if (oneShot_) return S_FALSE;
  return output_->IsConnected() ? output_->Deliver(sample) : S_OK;
}

// After the buffer is taken, so that a callback sees it in the buffer.
void SampleGrabber::CallBack(IMediaSample* sample, BYTE* data, long length) {
  std::lock_guard lock(callbackMutex_);
  if (!callback_) return;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const double time = SUCCEEDED(sample->GetTime(&start, &stop))
                          ? static_cast<double>(start) / kUnitsPerSecond
                          : 0.0;
  // Mode 0 hands over the sample itself, mode 1 its bytes. The time is in seconds: a start of
  // 15,000,000 gives 1.5.
  if (callbackWhich_ == 0) {
    callback_->SampleCB(time, sample);
  } else {
    callback_->BufferCB(time, data, length);
  }
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, long which) {
  if (which != 0 && which != 1) return E_INVALIDARG;
  // CallBack holds this mutex during the call, so a change from another thread waits until a
  // running callback has returned. A null callback turns the reports off.
  std::lock_guard lock(callbackMutex_);
  callback_ = callback;
  callbackWhich_ = which;
  return S_OK;
}

HRESULT SampleGrabber::SetOneShot(BOOL oneShot) {
  oneShot_ = oneShot != FALSE;
  return S_OK;
}

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE* type) {
  CAutoLock lock(&filterLock_);
  // A null type goes back to an empty one. The wish is only consulted in CheckInputType, so
  // setting it doesn't touch an existing connection.
  wanted_ = type != nullptr ? CMediaType(*type) : CMediaType();
  return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  return input_->ConnectionMediaType(type);
}

HRESULT SampleGrabber::SetBufferSamples(BOOL buffer) {
  bufferSamples_ = buffer != FALSE;
  return S_OK;
}

// Meant to be called twice: with a null buffer for the size, then with memory for the bytes. Sizes
// are in bytes, although the buffer is typed long.
HRESULT SampleGrabber::GetCurrentBuffer(long* size, long* buffer) {
  if (size == nullptr) return E_POINTER;
  if (!input_->IsConnected()) return VFW_E_NOT_CONNECTED;
  std::lock_guard lock(bufferMutex_);
  if (!bufferSamples_ || !haveSample_) return VFW_E_WRONG_STATE;
  const long length = static_cast<long>(buffer_.size());
  if (buffer == nullptr) {
    *size = length;
    return S_OK;
  }
  // Checked anew because a longer sample may have arrived since the size was asked: room for 100
  // bytes fails against 120, and nothing is written.
  if (*size < length) return E_OUTOFMEMORY;
  std::memcpy(buffer, buffer_.data(), buffer_.size());
  *size = length;
  return S_OK;
}
