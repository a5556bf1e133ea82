/*
 * Ends a DirectShow graph in a client's callback, for sound or for pictures as
 * LUMORA_AUDIO_RECEIVER decides at compile time. A Receiver owns a filter with one input pin: the
 * pin checks the offered media type, reports the accepted one to the callback and then passes on
 * each sample. filterLock_ guards state changes and interface queries, receiveLock_ the stream of
 * samples. The callback is borrowed and must outlive the Receiver, whose destructor still calls
 * OnClose on it.
 */
#include "filters/Receiver.h"

#include <new>

namespace {

#ifdef LUMORA_AUDIO_RECEIVER
constexpr bool kAudio = true;
constexpr char16_t kPinName[] = u"Audio";
#else
constexpr bool kAudio = false;
constexpr char16_t kPinName[] = u"Input";
#endif

// 1 selects 48000 Hz, anything else 44100 Hz, for every filter of the library.
std::atomic<std::int32_t> sampleRateMode{0};

// The callback of a filter whose client installed none.
class NullReceiverCallback final : public ReceiverCallback {
 public:
  HRESULT OnSample(IMediaSample*) override { return S_OK; }
  HRESULT OnMediaType(const AM_MEDIA_TYPE*) override { return S_OK; }
  HRESULT OnClose() override { return S_OK; }
};

NullReceiverCallback nullCallback;

// Takes uncompressed 16-bit mono or stereo at the one rate selected at that moment. The size and
// null tests come first because the format block is then read as a WAVEFORMATEX.
bool AcceptsSound(const CMediaType& type) {
  if (!(type.majortype == MEDIATYPE_Audio) || !(type.formattype == FORMAT_WaveFormatEx) ||
      type.cbFormat < sizeof(WAVEFORMATEX) || type.pbFormat == nullptr ||
      type.bTemporalCompression) {
    return false;
  }
  const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
  const DWORD rate = sampleRateMode == 1 ? 48000 : 44100;
  return (wave->wFormatTag == WAVE_FORMAT_PCM || wave->wFormatTag == WAVE_FORMAT_EXTENSIBLE) &&
         (wave->nChannels == 1 || wave->nChannels == 2) && wave->nSamplesPerSec == rate &&
         wave->wBitsPerSample == 16;
}

// Looks at the type ids and the fixed sample size but not at the format block. That is left to
// HasPictureFormat in SetMediaType, so a type accepted here can still be refused there.
bool AcceptsPictures(const CMediaType& type) {
  return type.majortype == MEDIATYPE_Video && type.bFixedSizeSamples &&
         (type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == MEDIASUBTYPE_RGB24);
}

bool HasPictureFormat(const CMediaType& type) {
  return (type.formattype == FORMAT_VideoInfo || type.formattype == FORMAT_VideoInfo2) &&
         type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// ReceiverFilter
// ---------------------------------------------------------------------------

ReceiverFilter::ReceiverFilter(Receiver* receiver, IUnknown* owner, CCritSec* lock)
    : CBaseFilter("ReceiverFilter", owner, lock, receiver::CLSID_Receiver), receiver_(receiver) {}

CBasePin* ReceiverFilter::GetPin(int index) { return index == 0 ? receiver_->Pin() : nullptr; }

// m_pLock is the Receiver's filterLock_, so state changes and interface queries wait for each
// other.
HRESULT ReceiverFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  return CBaseFilter::Run(start);
}

HRESULT ReceiverFilter::Pause() {
  CAutoLock lock(m_pLock);
  return CBaseFilter::Pause();
}

HRESULT ReceiverFilter::Stop() {
  CAutoLock lock(m_pLock);
  // Sent before the base class stops the filter, and on every Stop, whether or not the stream had
  // ended. The event code differs between the two builds, so a client must wait for the one that
  // fits.
  NotifyEvent(kAudio ? EC_USERABORT : EC_COMPLETE, 0,
              reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  return CBaseFilter::Stop();
}

// ---------------------------------------------------------------------------
// ReceiverInputPin
// ---------------------------------------------------------------------------

ReceiverInputPin::ReceiverInputPin(Receiver*, CBaseFilter* filter, CCritSec* lock,
                                   CCritSec* receiveLock, HRESULT* result)
    : CRenderedInputPin("ReceiverInputPin", filter, lock, result, kPinName),
      receiveLock_(receiveLock),
      callback_(&nullCallback) {}

void ReceiverInputPin::SetCallback(ReceiverCallback* callback) {
  // A null callback is replaced by the do-nothing one, so callback_ always points to an object and
  // the streaming code needs no null test.
  callback_ = callback != nullptr ? callback : &nullCallback;
}

HRESULT ReceiverInputPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  // Sound offers position 0 alone; pictures offer YUY2 at 0 and RGB24 at 1, so YUY2 is proposed
  // first. Just the major type and subtype are set, so an offered type carries no format block.
  if (position > (kAudio ? 0 : 1)) return VFW_S_NO_MORE_ITEMS;
  if (type == nullptr) return E_POINTER;
  *type = CMediaType(kAudio ? MEDIATYPE_Audio : MEDIATYPE_Video);
  if (kAudio) {
    type->SetSubtype(MEDIASUBTYPE_PCM);
  } else {
    type->SetSubtype(position == 0 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_RGB24);
  }
  return S_OK;
}

HRESULT ReceiverInputPin::CheckMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  return (kAudio ? AcceptsSound(*type) : AcceptsPictures(*type)) ? S_OK : E_INVALIDARG;
}

HRESULT ReceiverInputPin::SetMediaType(const CMediaType* type) {
  if (type == nullptr) return E_POINTER;
  if (kAudio) {
    // The format block is checked again before the base class stores the type; the sample rate is
    // not compared here.
    if (!(type->formattype == FORMAT_WaveFormatEx) || type->cbFormat < sizeof(WAVEFORMATEX)) {
      return VFW_E_INVALIDMEDIATYPE;
    }
  } else if (!HasPictureFormat(*type)) {
    // Checked before the type is stored, so that a refused type leaves nothing.
    return E_INVALIDARG;
  }
  const HRESULT hr = CRenderedInputPin::SetMediaType(type);
  if (FAILED(hr)) return hr;
  // Told after the type is stored, and the callback's result is dropped, so a client cannot refuse
  // a format this way.
  callback_.load()->OnMediaType(type);
  return S_OK;
}

HRESULT ReceiverInputPin::Receive(IMediaSample* sample) {
  if (kAudio) {
    if (sample == nullptr) return E_POINTER;
    // Held during OnSample, so samples reach the client one at a time and EndOfStream waits for
    // the one in progress. A slow callback therefore holds up the stream. Its result is ignored
    // and the sender gets S_OK.
    CAutoLock lock(receiveLock_);
    callback_.load()->OnSample(sample);
    return S_OK;
  }
  CAutoLock lock(receiveLock_);
  if (sample == nullptr) return E_POINTER;
  callback_.load()->OnSample(sample);
  return S_OK;
}

HRESULT ReceiverInputPin::EndOfStream() {
  CAutoLock lock(receiveLock_);
  return CRenderedInputPin::EndOfStream();
}

// ---------------------------------------------------------------------------
// Receiver
// ---------------------------------------------------------------------------

CUnknown* Receiver::CreateInstance(IUnknown* outer, HRESULT* result) {
  // A Receiver that was allocated can still come back with a failure in result, when its
  // constructor could not make the filter or the pin. Callers must check both the pointer and the
  // result.
  auto* receiver = new (std::nothrow) Receiver(outer, result);
  if (receiver == nullptr && result != nullptr) *result = E_OUTOFMEMORY;
  return receiver;
}

Receiver::Receiver(IUnknown* outer, HRESULT* result) : CUnknown("Receiver", outer) {
  // The filter comes first because the pin is built with a pointer to it. Both borrow the locks of
  // this object.
  filter_.reset(new (std::nothrow) ReceiverFilter(this, GetOwner(), &filterLock_));
  if (filter_) {
    pin_.reset(new (std::nothrow)
                   ReceiverInputPin(this, filter_.get(), &filterLock_, &receiveLock_, result));
  }
  if ((!filter_ || !pin_) && result != nullptr) *result = E_OUTOFMEMORY;
}

Receiver::~Receiver() {
  // The client hears OnClose while the pin still exists; pin_ is null if construction failed. The
  // parts then go in reverse order of dependence: position_ refers to the pin, and the pin to the
  // filter.
  if (pin_) pin_->Callback()->OnClose();
  position_.reset();
  pin_.reset();
  filter_.reset();
}

HRESULT Receiver::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  CAutoLock lock(&filterLock_);
  // The class id doubles as the id of the control interface.
  if (iid == receiver::CLSID_Receiver) {
    return GetInterface(static_cast<IReceiverControl*>(this), object);
  }
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
    // The non-delegating query is needed because the filter was given this object's owner: a plain
    // QueryInterface would go to that owner and come back here without end.
    return filter_->NonDelegatingQueryInterface(iid, object);
  }
  if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
    // Made at the first request and kept for later ones. It is stored after both checks, so a
    // failed attempt leaves position_ empty and the next request tries again.
    if (!position_) {
      HRESULT hr = S_OK;
      std::unique_ptr<CPosPassThru> made(new (std::nothrow) CPosPassThru(
          "ReceiverPosition", GetOwner(), &hr, static_cast<IPin*>(pin_.get())));
      if (!made) return E_OUTOFMEMORY;
      if (FAILED(hr)) return hr;
      position_ = std::move(made);
    }
    return position_->NonDelegatingQueryInterface(iid, object);
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT Receiver::SetCallback(ReceiverCallback* callback) {
  pin_->SetCallback(callback);
  return S_OK;
}

#ifdef LUMORA_AUDIO_RECEIVER
HRESULT Receiver::SetSampleRateMode(std::int32_t mode) {
  // Applies from the next type check on; a type already accepted is not checked again here.
  sampleRateMode = mode;
  return S_OK;
}
#endif
