/*
 * Supplies the common behaviour of DirectShow filters and their pins: state changes, connection,
 * enumeration and stream calls. A filter drives its connected pins through Active, Run and
 * Inactive while holding the lock passed to its constructor. Connect picks candidate types through
 * AgreeMediaType and TryMediaTypes, and AttemptConnection then runs the handshake with the other
 * pin's ReceiveConnection. Connecting and disconnecting need a stopped filter. Once connected,
 * output pins push samples and stream events into the peer, and a rendered input pin turns end of
 * stream into a completion event sent through its filter.
 */
#include "platform/dshow/base/BaseFilter.h"

namespace {

// Enumerates a filter's pins by index; holds a reference to the filter.
class CEnumPins final : public CUnknown, public IEnumPins {
 public:
  explicit CEnumPins(CBaseFilter* filter) : CUnknown("CEnumPins", nullptr), filter_(filter) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IEnumPins) return GetInterface(static_cast<IEnumPins*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Hands out up to count pins from position_ on, with one reference per pin that the caller must
  // release. S_FALSE means fewer were left: with two pins and position_ at 1, Next(3) stores one
  // pin, sets fetched to 1 and leaves position_ at 2.
  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    ULONG got = 0;
    while (got < count) {
      CBasePin* pin = filter_->GetPin(position_);
      if (pin == nullptr) break;
      ++position_;
      pins[got++] = pin;
      pin->AddRef();
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  // Moves position_ even when it runs past the end. With two pins, Skip(2) from the start ends on
  // 2 and is S_OK; one more Skip(1) gives 3 and S_FALSE.
  HRESULT Skip(ULONG count) override {
    position_ += static_cast<int>(count);
    return position_ <= filter_->GetPinCount() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

 private:
  ComPtr<CBaseFilter> filter_;
  int position_ = 0;
};

// Enumerates the types a pin proposes; holds a reference to the pin.
class CEnumMediaTypes final : public CUnknown, public IEnumMediaTypes {
 public:
  explicit CEnumMediaTypes(CBasePin* pin) : CUnknown("CEnumMediaTypes", nullptr), pin_(pin) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IEnumMediaTypes) {
      return GetInterface(static_cast<IEnumMediaTypes*>(this), object);
    }
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  // Asks the pin for one type per index and returns heap copies, which the caller must free with
  // DeleteMediaType.
  HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (types == nullptr) return E_POINTER;
    ULONG got = 0;
    while (got < count) {
      CMediaType type;
      // Compares with S_OK rather than using FAILED because VFW_S_NO_MORE_ITEMS, the normal end of
      // the list, is itself a success code.
      if (pin_->GetMediaType(position_, &type) != S_OK) break;
      ++position_;
      types[got] = CreateMediaType(&type);
      if (types[got] == nullptr) break;
      ++got;
    }
    if (fetched != nullptr) *fetched = got;
    return got == count ? S_OK : S_FALSE;
  }
  // Reports S_OK even beyond the last type, since the pin has no count to check against; the
  // following Next finds the end through GetMediaType.
  HRESULT Skip(ULONG count) override {
    position_ += static_cast<int>(count);
    return S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

 private:
  ComPtr<CBasePin> pin_;
  int position_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------
// CBaseFilter
// ---------------------------------------------------------------------------

CBaseFilter::CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid)
    : CUnknown(objectName, outer), m_pLock(lock), m_clsid(clsid) {}

CBaseFilter::~CBaseFilter() = default;

// IBaseFilter derives from IMediaFilter, which derives from IPersist, so one interface pointer
// serves all three ids.
HRESULT CBaseFilter::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
    return GetInterface(static_cast<IBaseFilter*>(this), object);
  }
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

HRESULT CBaseFilter::GetClassID(CLSID* clsid) {
  if (clsid == nullptr) return E_POINTER;
  *clsid = m_clsid;
  return S_OK;
}

// Works through all connected pins even if one fails and returns the first error: if the second
// and third pins fail, the caller gets the second pin's code. The state becomes State_Stopped
// either way. It changes after the loop, so pins still see the old state during Inactive.
HRESULT CBaseFilter::Stop() {
  CAutoLock lock(m_pLock);
  HRESULT result = S_OK;
  if (m_State != State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Inactive();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
      }
    }
  }
  m_State = State_Stopped;
  return result;
}

// Activates connected pins only when coming from State_Stopped; from State_Running just the state
// changes and no pin is called. m_State is set after the loop, so a pin's Active still runs with
// the filter in State_Stopped.
HRESULT CBaseFilter::Pause() {
  CAutoLock lock(m_pLock);
  if (m_State == State_Stopped) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Active();
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Paused;
  return S_OK;
}

// Passes through Pause first when stopped, so pins see Active before Run. If a pin's Run fails,
// the filter stays paused. Calling Run while already running only updates m_tStart.
HRESULT CBaseFilter::Run(REFERENCE_TIME start) {
  CAutoLock lock(m_pLock);
  m_tStart = start;
  if (m_State == State_Stopped) {
    // Pause takes m_pLock again on this thread, so the lock must allow recursive entry.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  if (m_State != State_Running) {
    for (int i = 0; i < GetPinCount(); ++i) {
      CBasePin* pin = GetPin(i);
      if (pin != nullptr && pin->IsConnected()) {
        const HRESULT hr = pin->Run(start);
        if (FAILED(hr)) return hr;
      }
    }
  }
  m_State = State_Running;
  return S_OK;
}

// Ignores the timeout and answers at once, because the transitions here finish before Stop, Pause
// or Run returns. A filter that completes a transition later needs its own version.
HRESULT CBaseFilter::GetState(DWORD, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_State;
  return S_OK;
}

HRESULT CBaseFilter::SetSyncSource(IReferenceClock* clock) {
  CAutoLock lock(m_pLock);
  m_pClock = clock;
  return S_OK;
}

HRESULT CBaseFilter::GetSyncSource(IReferenceClock** clock) {
  if (clock == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *clock = m_pClock.Get();
  // The reference is taken under the lock, so a concurrent SetSyncSource cannot drop the clock
  // between reading the pointer and counting it.
  if (*clock != nullptr) (*clock)->AddRef();
  return S_OK;
}

// Returns a counted pointer, so the clock stays usable by the caller after the lock is released,
// even if SetSyncSource replaces it. Null when no clock is set.
ComPtr<IReferenceClock> CBaseFilter::Clock() {
  CAutoLock lock(m_pLock);
  return m_pClock;
}

HRESULT CBaseFilter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  auto* enumerator = new CEnumPins(this);
  return enumerator->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(pins));
}

// The caller receives a reference on pGraph and must release it when it is not null.
HRESULT CBaseFilter::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  CopyName(info->achName, std::size(info->achName), m_name);
  info->pGraph = m_pGraph;
  if (m_pGraph != nullptr) m_pGraph->AddRef();
  return S_OK;
}

// Called with a graph on joining and with null on leaving. The graph pointer is kept without a
// reference, as counting it would form a cycle between graph and filter. Leaving clears the sink
// but keeps the name.
HRESULT CBaseFilter::JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) {
  CAutoLock lock(m_pLock);
  m_pGraph = graph;
  m_pSink = nullptr;
  if (graph != nullptr) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      m_pSink = sink;
      sink->Release();  // the graph outlives its filters
    }
    m_name = name != nullptr ? std::u16string(name) : std::u16string();
  }
  return S_OK;
}

// Returns E_NOTIMPL while there is no sink, for example outside a graph. For EC_COMPLETE a zero
// param2 is replaced by this filter's IBaseFilter pointer, so the receiver can tell which filter
// finished.
HRESULT CBaseFilter::NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2) {
  IMediaEventSink* sink = m_pSink;
  if (sink == nullptr) return E_NOTIMPL;
  if (code == EC_COMPLETE && param2 == 0) {
    param2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
  }
  return sink->Notify(code, param1, param2);
}

// ---------------------------------------------------------------------------
// CBasePin
// ---------------------------------------------------------------------------

CBasePin::CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT*,
                   LPCWSTR name, PIN_DIRECTION direction)
    : CUnknown(objectName, nullptr),
      m_name(name != nullptr ? name : u""),
      m_pFilter(filter),
      m_pLock(lock),
      m_dir(direction),
      m_bTryMyTypesFirst(direction == PINDIR_OUTPUT) {}

// Drops the peer reference if the pin is destroyed while still connected.
CBasePin::~CBasePin() {
  if (m_Connected != nullptr) m_Connected->Release();
}

HRESULT CBasePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IPin) return GetInterface(static_cast<IPin*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// Pins have no lifetime of their own: references are counted on the filter, so holding a pin keeps
// its filter alive, and releasing the last pin reference does not delete the pin by itself. The
// filter therefore has to own its pins.
ULONG CBasePin::NonDelegatingAddRef() { return m_pFilter->AddRef(); }

ULONG CBasePin::NonDelegatingRelease() { return m_pFilter->Release(); }

// A null type leaves the choice wholly to the two pins; otherwise the type is either tried as it
// is or used as a filter on the proposals, as AgreeMediaType decides.
HRESULT CBasePin::Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) {
  if (receivePin == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  if (type == nullptr) return AgreeMediaType(receivePin, nullptr);
  const CMediaType partial(*type);
  return AgreeMediaType(receivePin, &partial);
}

HRESULT CBasePin::AgreeMediaType(IPin* receivePin, const CMediaType* type) {
  // A type with major type, subtype and format type all set is tried once, with no fallback to
  // other types. If one of them is GUID_NULL, the type counts as partial.
  if (type != nullptr && !(type->majortype == GUID_NULL) && !(type->subtype == GUID_NULL) &&
      !(type->formattype == GUID_NULL)) {
    return AttemptConnection(receivePin, type);
  }
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  for (int round = 0; round < 2; ++round) {
    // For an output pin m_bTryMyTypesFirst starts as true, so round 0 gives true == true (own
    // types) and round 1 false == true (the peer's). With false the order is reversed.
    const bool mine = (round == 0) == m_bTryMyTypesFirst;
    ComPtr<IEnumMediaTypes> types;
    const HRESULT got = mine ? EnumMediaTypes(types.ReleaseAndGetAddressOf())
                             : receivePin->EnumMediaTypes(types.ReleaseAndGetAddressOf());
    if (FAILED(got)) continue;
    const HRESULT hr = TryMediaTypes(receivePin, type, types.Get());
    if (SUCCEEDED(hr)) return S_OK;
    // Keeps a specific failure from being overwritten by the generic "nothing matched" of the
    // other round.
    if (hr != VFW_E_NO_ACCEPTABLE_TYPES) last = hr;
  }
  return last;
}

// Tries the enumerated types in order until one connects. If none does, the result is the error of
// the last attempt, or VFW_E_NO_ACCEPTABLE_TYPES when the partial type ruled out every candidate
// or the list was empty.
HRESULT CBasePin::TryMediaTypes(IPin* receivePin, const CMediaType* partial,
                                IEnumMediaTypes* types) {
  HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
  AM_MEDIA_TYPE* next = nullptr;
  ULONG fetched = 0;
  while (types->Next(1, &next, &fetched) == S_OK && fetched == 1) {
    // The candidate is a separate copy, so the enumerator's allocation can be freed before the
    // attempt and no exit path leaks it.
    const CMediaType candidate(*next);
    DeleteMediaType(next);
    if (partial != nullptr && !partial->MatchesPartial(candidate)) continue;
    const HRESULT hr = AttemptConnection(receivePin, &candidate);
    if (SUCCEEDED(hr)) return S_OK;
    last = hr;
  }
  return last;
}

// Runs the connecting side of the handshake: check direction, check type, record the peer, then
// let the peer accept before completing locally. Failure at any step restores the unconnected
// state, so TryMediaTypes can go on with the next type. BreakConnect may run before anything was
// set up, so overrides must cope with that.
HRESULT CBasePin::AttemptConnection(IPin* receivePin, const CMediaType* type) {
  HRESULT hr = CheckConnect(receivePin);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  hr = CheckMediaType(type);
  if (hr != S_OK) {
    BreakConnect();
    // S_FALSE from CheckMediaType means refusal but is a success code; passing it on would make
    // callers testing SUCCEEDED believe the pins were connected.
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  m_Connected = receivePin;
  m_Connected->AddRef();
  hr = SetMediaType(type);
  if (SUCCEEDED(hr)) {
    hr = receivePin->ReceiveConnection(this, type);
    if (SUCCEEDED(hr)) {
      hr = CompleteConnect(receivePin);
      if (SUCCEEDED(hr)) return S_OK;
      // The peer has already accepted and recorded this pin, so it must be told to let go;
      // otherwise it would answer the next attempt with VFW_E_ALREADY_CONNECTED.
      receivePin->Disconnect();
    }
  }
  BreakConnect();
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt = CMediaType();
  return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// The accepting side of AttemptConnection, run under this pin's own lock. On success it holds a
// reference to the connector, independent of the one the connector holds on it. On a late failure
// BreakConnect runs after m_Connected is cleared, unlike in AttemptConnection and Disconnect, so
// overrides cannot rely on that pointer.
HRESULT CBasePin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  HRESULT hr = CheckConnect(connector);
  if (FAILED(hr)) {
    BreakConnect();
    return hr;
  }
  const CMediaType agreed(*type);
  hr = CheckMediaType(&agreed);
  if (hr != S_OK) {
    BreakConnect();
    return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
  }
  m_Connected = connector;
  m_Connected->AddRef();
  hr = SetMediaType(&agreed);
  if (SUCCEEDED(hr)) {
    hr = CompleteConnect(connector);
    if (SUCCEEDED(hr)) return S_OK;
  }
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt = CMediaType();
  BreakConnect();
  return hr;
}

// Undoes this end only; the other pin keeps its reference until its own Disconnect, so both ends
// must be disconnected. S_FALSE means there was nothing to undo. If BreakConnect fails, the
// connection stays recorded.
HRESULT CBasePin::Disconnect() {
  CAutoLock lock(m_pLock);
  if (!m_pFilter->IsStopped()) return VFW_E_NOT_STOPPED;
  if (m_Connected == nullptr) return S_FALSE;
  const HRESULT hr = BreakConnect();
  if (FAILED(hr)) return hr;
  m_Connected->Release();
  m_Connected = nullptr;
  m_mt = CMediaType();
  return S_OK;
}

// Stores null for an unconnected pin as well as returning the error. Otherwise the caller owns a
// reference to the peer.
HRESULT CBasePin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  *pin = m_Connected;
  if (m_Connected == nullptr) return VFW_E_NOT_CONNECTED;
  m_Connected->AddRef();
  return S_OK;
}

HRESULT CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  CAutoLock lock(m_pLock);
  if (m_Connected == nullptr) {
    *type = AM_MEDIA_TYPE{};
    return VFW_E_NOT_CONNECTED;
  }
  return CopyMediaType(type, &m_mt);
}

HRESULT CBasePin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  info->pFilter = m_pFilter;
  m_pFilter->AddRef();
  info->dir = m_dir;
  CopyName(info->achName, std::size(info->achName), m_name);
  return S_OK;
}

HRESULT CBasePin::QueryDirection(PIN_DIRECTION* direction) {
  if (direction == nullptr) return E_POINTER;
  *direction = m_dir;
  return S_OK;
}

// Folds refusals and error codes from CheckMediaType alike into S_FALSE.
HRESULT CBasePin::QueryAccept(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  const CMediaType candidate(*type);
  return CheckMediaType(&candidate) == S_OK ? S_OK : S_FALSE;
}

HRESULT CBasePin::EnumMediaTypes(IEnumMediaTypes** types) {
  if (types == nullptr) return E_POINTER;
  auto* enumerator = new CEnumMediaTypes(this);
  return enumerator->NonDelegatingQueryInterface(IID_IEnumMediaTypes,
                                                 reinterpret_cast<void**>(types));
}

// Remembers the segment bounds but not the rate; a pin that needs the rate must override this.
HRESULT CBasePin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double) {
  m_tSegmentStart = start;
  m_tSegmentStop = stop;
  return S_OK;
}

HRESULT CBasePin::SetMediaType(const CMediaType* type) {
  m_mt = *type;
  return S_OK;
}

// The two ends must have opposite directions, so output to output or input to input is rejected.
HRESULT CBasePin::CheckConnect(IPin* pin) {
  PIN_DIRECTION direction;
  const HRESULT hr = pin->QueryDirection(&direction);
  if (FAILED(hr)) return hr;
  return direction == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect() { return S_OK; }

HRESULT CBasePin::CompleteConnect(IPin*) { return S_OK; }

// The default proposes no types, which leaves AgreeMediaType with those of the other pin.
HRESULT CBasePin::GetMediaType(int position, CMediaType*) {
  return position < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
}

HRESULT CBasePin::Active() { return S_OK; }

HRESULT CBasePin::Inactive() { return S_OK; }

HRESULT CBasePin::Run(REFERENCE_TIME) { return S_OK; }

// ---------------------------------------------------------------------------
// CBaseInputPin
// ---------------------------------------------------------------------------

CBaseInputPin::CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                             HRESULT* result, LPCWSTR name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_INPUT) {}

HRESULT CBaseInputPin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMemInputPin) return GetInterface(static_cast<IMemInputPin*>(this), object);
  return CBasePin::NonDelegatingQueryInterface(iid, object);
}

// Gate for incoming stream calls; the order decides which reason wins. While flushing with a
// runtime error pending, the answer is S_FALSE, not the error. Since S_FALSE passes SUCCEEDED,
// callers must compare with S_OK before using the data.
HRESULT CBaseInputPin::CheckStreaming() {
  if (!IsConnected()) return VFW_E_NOT_CONNECTED;
  if (m_pFilter->IsStopped()) return VFW_E_WRONG_STATE;
  if (m_bFlushing) return S_FALSE;
  if (m_bRunTimeError) return VFW_E_RUNTIME_ERROR;
  return S_OK;
}

// Only decides whether the sample may be accepted; derived pins do the processing after this
// returns S_OK.
HRESULT CBaseInputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  return CheckStreaming();
}

// S_FALSE tells the upstream pin that Receive does not block. A derived pin whose Receive can wait
// must override this.
HRESULT CBaseInputPin::ReceiveCanBlock() { return S_FALSE; }

HRESULT CBaseInputPin::EndOfStream() { return CheckStreaming(); }

HRESULT CBaseInputPin::BeginFlush() {
  m_bFlushing = true;
  return S_OK;
}

// Also clears a runtime error, so a flush lets a failed stream accept data again.
HRESULT CBaseInputPin::EndFlush() {
  m_bFlushing = false;
  m_bRunTimeError = false;
  return S_OK;
}

HRESULT CBaseInputPin::Inactive() {
  m_bRunTimeError = false;
  m_bFlushing = false;
  return S_OK;
}

// ---------------------------------------------------------------------------
// CBaseOutputPin
// ---------------------------------------------------------------------------

CBaseOutputPin::CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                               HRESULT* result, LPCWSTR name)
    : CBasePin(objectName, filter, lock, result, name, PINDIR_OUTPUT) {}

// Samples travel through IMemInputPin rather than IPin, so a receiver without that interface makes
// this fail and AttemptConnection unwinds the connection.
HRESULT CBaseOutputPin::CompleteConnect(IPin* receivePin) {
  return receivePin->QueryInterface(IID_IMemInputPin, m_pInputPin.ReleaseAndGetVoidAddress());
}

HRESULT CBaseOutputPin::BreakConnect() {
  m_pInputPin = nullptr;
  return S_OK;
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(long size, IMediaSample** sample) {
  return m_pAllocator->GetSample(size, sample);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* sample) {
  if (!m_pInputPin) return VFW_E_NOT_CONNECTED;
  return m_pInputPin->Receive(sample);
}

// Stream events go through the peer's IPin in m_Connected, while samples use m_pInputPin.
HRESULT CBaseOutputPin::DeliverEndOfStream() {
  return m_Connected != nullptr ? m_Connected->EndOfStream() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverBeginFlush() {
  return m_Connected != nullptr ? m_Connected->BeginFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverEndFlush() {
  return m_Connected != nullptr ? m_Connected->EndFlush() : VFW_E_NOT_CONNECTED;
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
  return m_Connected != nullptr ? m_Connected->NewSegment(start, stop, rate) : VFW_E_NOT_CONNECTED;
}

// ---------------------------------------------------------------------------
// CRenderedInputPin
// ---------------------------------------------------------------------------

CRenderedInputPin::CRenderedInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock,
                                     HRESULT* result, LPCWSTR name)
    : CBaseInputPin(objectName, filter, lock, result, name) {}

// End of stream that arrives while paused is only remembered; the completion event waits for Run.
// When already running it is sent right away. A call refused by CheckStreaming, such as during a
// flush, leaves no mark.
HRESULT CRenderedInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_bAtEndOfStream = true;
  if (m_pFilter->State() == State_Running) DoCompleteHandling();
  return S_OK;
}

// Resets the flags before the base class reopens the pin. Until then CheckStreaming refuses end of
// stream, so one belonging to the new data cannot be wiped out here.
HRESULT CRenderedInputPin::EndFlush() {
  m_bAtEndOfStream = false;
  m_bCompleteNotified = false;
  return CBaseInputPin::EndFlush();
}

// A fresh start from stopped may reach end of stream again, so both flags are cleared.
HRESULT CRenderedInputPin::Active() {
  m_bAtEndOfStream = false;
  m_bCompleteNotified = false;
  return CBaseInputPin::Active();
}

// Sends the completion held back while paused. After pausing and running again,
// m_bCompleteNotified prevents a second event for the same end of stream.
HRESULT CRenderedInputPin::Run(REFERENCE_TIME start) {
  if (m_bAtEndOfStream && !m_bCompleteNotified) DoCompleteHandling();
  return CBaseInputPin::Run(start);
}

void CRenderedInputPin::DoCompleteHandling() {
  // EndOfStream and Run may get here at the same time from different threads; the atomic exchange
  // lets just the first one send the event. EndFlush and Active rearm it.
  if (!m_bCompleteNotified.exchange(true)) {
    m_pFilter->NotifyEvent(EC_COMPLETE, S_OK,
                           reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(m_pFilter)));
  }
}
