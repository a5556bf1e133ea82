/*
 * Builds chains of source, decoder and renderer filters, drives them through stop, pause and run,
 * and turns their end-of-stream reports into one completion event. RenderFile adds a source and
 * renders each pin, which brings in a renderer and, where a direct connection fails on a
 * compressed type, a decoder. Run, Pause, Stop and seeks share one set of clock fields from which
 * the position is worked out. The graph lock covers filters and state changes and is taken again
 * by nested calls, so it must be recursive. Clock and events have mutexes of their own; where both
 * are held, the event mutex comes first.
 */
#include "platform/dshow/graph/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/dshow/base/PosPassThru.h"
#include "platform/dshow/graph/AudioRenderer.h"
#include "platform/dshow/graph/DecoderFilter.h"
#include "platform/dshow/graph/PinUtil.h"
#include "platform/dshow/graph/SourceFilter.h"
#include "platform/dshow/graph/VideoRenderer.h"
#include "platform/win32/Messages.h"

namespace {

// The system clock: steady time in 100-ns units.
class SystemClock final : public CUnknown, public IReferenceClock {
 public:
  SystemClock() : CUnknown("SystemClock", nullptr) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IReferenceClock)
      return GetInterface(static_cast<IReferenceClock*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT GetTime(REFERENCE_TIME* time) override {
    if (time == nullptr) return E_POINTER;
    // Steady time has an arbitrary origin and ignores changes to the wall clock, so only
    // differences between two readings mean anything. Dividing nanoseconds by 100 gives reference
    // time: 1 ms is 1,000,000 ns, or 10,000 units.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    *time = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100;
    return S_OK;
  }
};

// Walks a list of filters copied when it was made. The list holds its own references, so filters
// added to or removed from the graph later neither change the walk nor leave it with dead
// pointers.
class FilterEnumerator final : public CUnknown, public IEnumFilters {
 public:
  explicit FilterEnumerator(std::vector<ComPtr<IBaseFilter>> filters)
      : CUnknown("FilterEnumerator", nullptr), filters_(std::move(filters)) {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override {
    if (iid == IID_IEnumFilters) return GetInterface(static_cast<IEnumFilters*>(this), object);
    return CUnknown::NonDelegatingQueryInterface(iid, object);
  }
  HRESULT Next(ULONG count, IBaseFilter** filters, ULONG* fetched) override {
    if (filters == nullptr) return E_POINTER;
    ULONG got = 0;
    for (; got < count && position_ < filters_.size(); ++got, ++position_) {
      // Each pointer handed out carries a reference of its own, which the caller must release.
      filters[got] = filters_[position_].Get();
      filters[got]->AddRef();
    }
    if (fetched != nullptr) *fetched = got;
    // S_FALSE means that fewer came than were asked for: with two filters left, Next(3) stores
    // two, sets fetched to 2 and returns S_FALSE.
    return got == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    position_ = std::min(filters_.size(), position_ + count);
    return position_ < filters_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<IBaseFilter>> filters_;
  std::size_t position_ = 0;
};

// The returned pointer is borrowed. QueryPinInfo adds a reference that is given back at once, so
// callers may compare the pointer but must not keep it beyond the graph's own hold on the filter.
IBaseFilter* FilterOfPin(IPin* pin) {
  PIN_INFO info{};
  if (FAILED(pin->QueryPinInfo(&info)) || info.pFilter == nullptr) return nullptr;
  info.pFilter->Release();  // the graph holds the filter
  return info.pFilter;
}

// Hands a new built-in filter out as IBaseFilter with one reference.
ComPtr<IBaseFilter> Wrap(CBaseFilter* filter) {
  ComPtr<IBaseFilter> held;
  filter->NonDelegatingQueryInterface(IID_IBaseFilter, held.ReleaseAndGetVoidAddress());
  return held;
}

}  // namespace

HRESULT FilterGraph::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  return CreateComObject<FilterGraph>(iid, object);
}

FilterGraph::FilterGraph() : CUnknown("FilterGraph", nullptr) {
  CreateComObject<SystemClock>(IID_IReferenceClock, clock_.ReleaseAndGetVoidAddress());
}

FilterGraph::~FilterGraph() {
  // Filters must be out of their running state before their connections are taken apart. Each
  // RemoveFilter below erases one entry, which is what ends the loop.
  Stop();
  // Filters leave the graph before it goes; connections between them go with them.
  while (!filters_.empty()) RemoveFilter(filters_.back().filter.Get());
}

HRESULT FilterGraph::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IGraphBuilder || iid == IID_IFilterGraph) {
    // IGraphBuilder derives from IFilterGraph, so one pointer serves both. The casts matter here:
    // each interface base has its own address within the object.
    return GetInterface(static_cast<IGraphBuilder*>(this), object);
  }
  if (iid == IID_IMediaControl) return GetInterface(static_cast<IMediaControl*>(this), object);
  if (iid == IID_IMediaEvent || iid == IID_IMediaEventEx) {
    return GetInterface(static_cast<IMediaEventEx*>(this), object);
  }
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  if (iid == IID_IVideoWindow) return GetInterface(static_cast<IVideoWindow*>(this), object);
  if (iid == IID_IMediaEventSink) return GetInterface(static_cast<IMediaEventSink*>(this), object);
  return CUnknown::NonDelegatingQueryInterface(iid, object);
}

// ---------------------------------------------------------------------------
// Filters and connections
// ---------------------------------------------------------------------------

bool FilterGraph::Contains(IBaseFilter* filter) const {
  return std::any_of(filters_.begin(), filters_.end(),
                     [filter](const Entry& entry) { return entry.filter.Get() == filter; });
}

bool FilterGraph::PinInGraph(IPin* pin) const {
  IBaseFilter* filter = FilterOfPin(pin);
  return filter != nullptr && Contains(filter);
}

std::u16string FilterGraph::UniqueName(const std::u16string& name) const {
  auto taken = [this](const std::u16string& candidate) {
    return std::any_of(filters_.begin(), filters_.end(),
                       [&](const Entry& entry) { return entry.name == candidate; });
  };
  if (!taken(name)) return name;
  // A taken name gets the first free number: a second "Video Renderer" becomes "Video Renderer
  // 0001", the next one 0002. The buffer has room for a space, the ten digits of the largest int
  // and the terminator.
  for (int n = 1;; ++n) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " %04d", n);
    const std::u16string candidate = name + Utf8ToUtf16(suffix);
    if (!taken(candidate)) return candidate;
  }
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (filter == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  // A filter may be in the list only once, since RemoveFilter erases a single entry.
  if (Contains(filter)) return E_INVALIDARG;
  const std::u16string wanted = name != nullptr ? std::u16string(name) : std::u16string();
  const std::u16string unique = UniqueName(wanted);
  // The filter joins before it is listed, so one that refuses leaves the graph's list as it was.
  // It is told the unique name, not the wanted one.
  HRESULT hr = filter->JoinFilterGraph(this, unique.c_str());
  if (FAILED(hr)) return hr;
  filter->SetSyncSource(clock_.Get());
  filters_.push_back(Entry{filter, unique});
  // A changed name is still a success code, so callers that test with FAILED carry on.
  return unique == wanted ? S_OK : MakeHresult(0x0004022Du);  // VFW_S_DUPLICATE_NAME
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
  if (filter == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  auto it = std::find_if(filters_.begin(), filters_.end(),
                         [filter](const Entry& entry) { return entry.filter.Get() == filter; });
  if (it == filters_.end()) return VFW_E_NOT_FOUND;
  // This reference keeps the filter alive through the calls below and past the erase, which may
  // drop the last other one.
  const ComPtr<IBaseFilter> held = it->filter;
  held->Stop();
  for (const ComPtr<IPin>& pin : PinsOf(held.Get())) {
    ComPtr<IPin> peer;
    // Both ends are disconnected, because the peer stays in the graph and would otherwise go on
    // pointing at a pin of the removed filter.
    if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) {
      peer->Disconnect();
      pin->Disconnect();
    }
  }
  // The clock belongs to the graph, so the filter lets go of it before it leaves.
  held->SetSyncSource(nullptr);
  held->JoinFilterGraph(nullptr, nullptr);
  filters_.erase(it);
  return S_OK;
}

HRESULT FilterGraph::EnumFilters(IEnumFilters** filters) {
  if (filters == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  std::vector<ComPtr<IBaseFilter>> list;
  for (const Entry& entry : filters_) list.push_back(entry.filter);
  auto* enumerator = new FilterEnumerator(std::move(list));
  return enumerator->NonDelegatingQueryInterface(IID_IEnumFilters,
                                                 reinterpret_cast<void**>(filters));
}

// Makes exactly the connection asked for, with the given media type, and never puts a decoder in
// between as Connect may.
HRESULT FilterGraph::ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) {
  if (output == nullptr || input == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  if (!PinInGraph(output) || !PinInGraph(input)) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(output) != PINDIR_OUTPUT || DirectionOf(input) != PINDIR_INPUT) {
    return VFW_E_INVALID_DIRECTION;
  }
  return output->Connect(input, type);
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
  if (pin == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  // Only the pin passed in gets the call; RemoveFilter, by contrast, calls both ends.
  return pin->Disconnect();
}

HRESULT FilterGraph::Connect(IPin* output, IPin* input) {
  if (output == nullptr || input == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  if (!PinInGraph(output) || !PinInGraph(input)) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(output) != PINDIR_OUTPUT || DirectionOf(input) != PINDIR_INPUT) {
    return VFW_E_INVALID_DIRECTION;
  }
  // A direct connection comes first, so a decoder is added only when the input refuses what the
  // output offers.
  if (SUCCEEDED(output->Connect(input, nullptr))) return S_OK;
  CMediaType offered;
  // A decoder helps only with a compressed stream. For any other type the failed direct attempt is
  // final.
  if (!FirstType(output, &offered) || !IsStreamType(offered)) return VFW_E_CANNOT_CONNECT;
  return ConnectThroughDecoder(output, input);
}

HRESULT FilterGraph::AddBuiltin(IBaseFilter* filter, const char16_t* name,
                                ComPtr<IBaseFilter>* out) {
  // Takes a reference before AddFilter, so the filter outlives a failure there until this method
  // returns. The out pointer is written only on success.
  ComPtr<IBaseFilter> held = filter;
  const HRESULT hr = AddFilter(held.Get(), name);
  if (FAILED(hr)) return hr;
  *out = held;
  return S_OK;
}

HRESULT FilterGraph::ConnectThroughDecoder(IPin* output, IPin* input) {
  CMediaType offered;
  FirstType(output, &offered);
  const bool video = offered.majortype == MEDIATYPE_Video;
  auto* decoder = new DecoderFilter();
  ComPtr<IBaseFilter> filter;
  // The temporary from Wrap lives to the end of this condition, and after that filter and the
  // graph's list hold the decoder. That is why the raw decoder pointer stays usable below.
  if (FAILED(
          AddBuiltin(Wrap(decoder).Get(), video ? u"Video Decoder" : u"Audio Decoder", &filter))) {
    return VFW_E_CANNOT_CONNECT;
  }
  // The input side goes first, because the types the decoder can offer downstream depend on the
  // stream it was given.
  if (SUCCEEDED(output->Connect(decoder->Input(), nullptr)) &&
      SUCCEEDED(decoder->Output()->Connect(input, nullptr))) {
    return S_OK;
  }
  // Removal also undoes a half-made connection, so the output pin is free again for another
  // attempt.
  RemoveFilter(filter.Get());
  return VFW_E_CANNOT_CONNECT;
}

HRESULT FilterGraph::Render(IPin* output) {
  if (output == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  if (!PinInGraph(output)) return VFW_E_NOT_IN_GRAPH;
  if (DirectionOf(output) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  ComPtr<IPin> connected;
  // ConnectedTo succeeds only on a connected pin, so success here is the error case.
  if (SUCCEEDED(output->ConnectedTo(connected.ReleaseAndGetAddressOf()))) {
    return VFW_E_ALREADY_CONNECTED;
  }
  CMediaType offered;
  // The major type of the first offered type alone picks the renderer. Compressed video also gets
  // the video renderer, and Connect then adds the decoder.
  if (!FirstType(output, &offered)) return VFW_E_CANNOT_RENDER;
  CBaseFilter* renderer = nullptr;
  const char16_t* name = nullptr;
  if (offered.majortype == MEDIATYPE_Video) {
    renderer = new VideoRenderer();
    name = u"Video Renderer";
  } else if (offered.majortype == MEDIATYPE_Audio) {
    renderer = new AudioRenderer();
    name = u"Default DirectSound Device";
  } else {
    return VFW_E_CANNOT_RENDER;
  }
  ComPtr<IBaseFilter> filter;
  if (FAILED(AddBuiltin(Wrap(renderer).Get(), name, &filter))) return VFW_E_CANNOT_RENDER;
  if (SUCCEEDED(Connect(output, renderer->GetPin(0)))) return S_OK;
  // A renderer that could not be connected is taken out again, so a failed Render leaves no idle
  // filter behind.
  RemoveFilter(filter.Get());
  return VFW_E_CANNOT_RENDER;
}

HRESULT FilterGraph::AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) {
  if (file == nullptr || filter == nullptr) return E_POINTER;
  *filter = nullptr;
  FfmpegSource* source = nullptr;
  HRESULT hr = FfmpegSource::Create(Utf16ToUtf8(file), &source);
  if (FAILED(hr)) return hr;
  ComPtr<IBaseFilter> held = Wrap(source);
  source->NonDelegatingRelease();  // Create's reference; held keeps one
  // Without a name the filter is listed under its file path.
  hr = AddFilter(held.Get(), name != nullptr ? name : file);
  if (FAILED(hr)) return hr;
  *filter = held.Detach();
  return S_OK;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR) {
  CAutoLock lock(&lock_);
  ComPtr<IBaseFilter> source;
  HRESULT hr = AddSourceFilter(file, file, source.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // The pins are listed once, before rendering adds further filters to the graph.
  const std::vector<ComPtr<IPin>> pins = PinsOf(source.Get());
  std::size_t rendered = 0;
  for (const ComPtr<IPin>& pin : pins) {
    if (SUCCEEDED(Render(pin.Get()))) ++rendered;
  }
  // One rendered pin is enough for success: two out of three give VFW_S_PARTIAL_RENDER. With none,
  // also when the source has no pins, the source is removed and the call fails.
  if (rendered == 0) {
    RemoveFilter(source.Get());
    return VFW_E_CANNOT_RENDER;
  }
  return rendered == pins.size() ? S_OK : VFW_S_PARTIAL_RENDER;
}

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

// Downstream filters first, so that nothing upstream delivers into a filter
// that has not yet changed its state.
std::vector<IBaseFilter*> FilterGraph::DownstreamFirst() const {
  // Repeats passes over the list and places a filter once all the graph's filters fed by its
  // outputs are placed. For the list source, renderer, decoder, as Render builds it, the first
  // pass skips the source and places the renderer and then the decoder; the second pass places the
  // source.
  std::vector<IBaseFilter*> order;
  auto placed = [&](IBaseFilter* f) {
    return std::find(order.begin(), order.end(), f) != order.end();
  };
  while (order.size() < filters_.size()) {
    const std::size_t before = order.size();
    for (const Entry& entry : filters_) {
      IBaseFilter* filter = entry.filter.Get();
      if (placed(filter)) continue;
      bool ready = true;
      for (const ComPtr<IPin>& pin : PinsOf(filter)) {
        ComPtr<IPin> peer;
        if (DirectionOf(pin.Get()) == PINDIR_OUTPUT &&
            SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) {
          IBaseFilter* next = FilterOfPin(peer.Get());
          // Unconnected outputs and peers outside the graph do not hold a filter back.
          if (next != nullptr && Contains(next) && !placed(next)) ready = false;
        }
      }
      if (ready) order.push_back(filter);
    }
    if (order.size() == before) break;  // cannot happen without a cycle
  }
  return order;
}

// A renderer is a filter without output pins that a stream reaches: one
// whose inputs are all unconnected gets nothing to end, so it would keep the
// graph from ever completing.
int FilterGraph::CountRenderers() const {
  int count = 0;
  for (const Entry& entry : filters_) {
    int connectedInputs = 0;
    int outputs = 0;
    for (const ComPtr<IPin>& pin : PinsOf(entry.filter.Get())) {
      if (DirectionOf(pin.Get()) != PINDIR_INPUT) {
        ++outputs;
        continue;
      }
      ComPtr<IPin> peer;
      if (SUCCEEDED(pin->ConnectedTo(peer.ReleaseAndGetAddressOf()))) ++connectedInputs;
    }
    // A decoder has an output pin and is not counted, so a file with one sound and one picture
    // stream, both rendered, gives 2.
    if (connectedInputs > 0 && outputs == 0) ++count;
  }
  return count;
}

HRESULT FilterGraph::PauseFilters() {
  for (IBaseFilter* filter : DownstreamFirst()) {
    const HRESULT hr = filter->Pause();
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT FilterGraph::RunFilters(REFERENCE_TIME start) {
  for (IBaseFilter* filter : DownstreamFirst()) {
    const HRESULT hr = filter->Run(start);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void FilterGraph::StopFilters() {
  // Results are ignored, so a filter that fails to stop does not keep the others from being
  // stopped.
  for (IBaseFilter* filter : DownstreamFirst()) filter->Stop();
}

REFERENCE_TIME FilterGraph::Now() const {
  REFERENCE_TIME now = 0;
  clock_->GetTime(&now);
  return now;
}

HRESULT FilterGraph::Run() {
  CAutoLock lock(&lock_);
  if (state_ == State_Running) return S_OK;
  if (state_ == State_Stopped) {
    // A stopped graph passes through pause, so the filters are never sent straight from stopped to
    // running.
    const HRESULT hr = Pause();
    if (FAILED(hr)) return hr;
  }
  {
    // Notify reads the count from the filters' threads under this mutex, so it has to be set
    // before any filter runs.
    std::lock_guard events(eventMutex_);
    renderers_ = CountRenderers();
  }
  REFERENCE_TIME start;
  {
    std::lock_guard time(timeMutex_);
    // Moving the start back by the paused time makes stream time go on where it stood: paused at 3
    // s with the clock at 50 s, the start becomes 47 s and stream time is 3 s again.
    runStart_ = Now() - pausedAt_;
    start = runStart_;
  }
  // Set before the filters run, since a very short stream may end at once and Notify gathers end
  // reports only in the running state.
  state_ = State_Running;
  const HRESULT hr = RunFilters(start);
  if (FAILED(hr)) Stop();
  return hr;
}

HRESULT FilterGraph::Pause() {
  CAutoLock lock(&lock_);
  if (state_ == State_Paused) return S_OK;
  {
    std::lock_guard time(timeMutex_);
    // Stream time is frozen while the state still says running; a graph paused from stop keeps the
    // value it has.
    if (state_ == State_Running) pausedAt_ = Now() - runStart_;
    if (ComPtr<IMediaSeeking> seeking = SourceSeeking()) {
      LONGLONG stop = 0;
      // The stop position is kept here so that position queries need only the time mutex and not
      // the source.
      if (SUCCEEDED(seeking->GetStopPosition(&stop))) stopPosition_ = stop;
    }
  }
  const FILTER_STATE previous = state_;
  state_ = State_Paused;
  const HRESULT hr = PauseFilters();
  if (FAILED(hr)) {
    state_ = previous;
    Stop();
  }
  return hr;
}

HRESULT FilterGraph::Stop() {
  CAutoLock lock(&lock_);
  if (state_ == State_Stopped) return S_OK;
  REFERENCE_TIME position;
  REFERENCE_TIME stop;
  {
    std::lock_guard time(timeMutex_);
    // The position must be read before the state changes: outside the running state PositionLocked
    // uses pausedAt_, which is out of date during a run.
    position = PositionLocked();
    stop = stopPosition_;
  }
  // Events the filters send while they stop reach the application as they are.
  state_ = State_Stopped;
  // The time mutex is free by now and Notify does not take the graph lock, so a filter's thread
  // can still send events while this call waits for it to stop.
  StopFilters();
  // The next run goes on from where this one stopped.
  if (ComPtr<IMediaSeeking> seeking = SourceSeeking()) {
    DWORD can = AM_SEEKING_CanSeekAbsolute;
    // Only S_OK means that everything asked for is supported. The source then moves to the
    // position reached, and its stop position is left alone.
    if (seeking->CheckCapabilities(&can) == S_OK) {
      seeking->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                            AM_SEEKING_NoPositioning);
    }
  }
  // The position becomes the new segment start with stream time 0, so the time already played is
  // not counted twice.
  RestartClock(position, stop);
  return S_OK;
}

HRESULT FilterGraph::GetState(long timeoutMs, OAFilterState* state) {
  if (state == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  *state = state_;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  HRESULT result = S_OK;
  for (const Entry& entry : filters_) {
    // All filters share one deadline: of 1000 ms, a first filter that takes 300 leaves 700 for the
    // rest. Once the time is used up, the others are asked with a wait of 0.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    FILTER_STATE filterState;
    const HRESULT hr = entry.filter->GetState(
        static_cast<DWORD>(std::max<long long>(0, left.count())), &filterState);
    if (hr == VFW_S_STATE_INTERMEDIATE) result = VFW_S_STATE_INTERMEDIATE;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Seeking and position
// ---------------------------------------------------------------------------

ComPtr<IMediaSeeking> FilterGraph::SourceSeeking() const {
  // The source is recognized by having no input pin and offering IMediaSeeking. If several filters
  // qualify, the one added first is used.
  for (const Entry& entry : filters_) {
    bool hasInput = false;
    for (const ComPtr<IPin>& pin : PinsOf(entry.filter.Get())) {
      hasInput = hasInput || DirectionOf(pin.Get()) == PINDIR_INPUT;
    }
    ComPtr<IMediaSeeking> seeking;
    if (!hasInput && SUCCEEDED(entry.filter.As(&seeking))) return seeking;
  }
  return nullptr;
}

void FilterGraph::RestartClock(REFERENCE_TIME position, REFERENCE_TIME stop) {
  {
    std::lock_guard time(timeMutex_);
    segmentStart_ = position;
    stopPosition_ = stop;
    pausedAt_ = 0;
    runStart_ = Now();
    atEnd_ = false;
  }
  // Taken after the time mutex is released, not inside it: Notify takes the two in the opposite
  // order, and nesting them here could deadlock. Events already queued stay for the application;
  // only the record of the ended run is cleared.
  std::lock_guard events(eventMutex_);
  completed_.clear();
  completion_ = 0;
}

REFERENCE_TIME FilterGraph::PositionLocked() const {
  // The caller must hold timeMutex_. Once the end is reached the clock no longer counts, so the
  // position stays at the stop position while the graph is still running.
  if (atEnd_) return stopPosition_;
  const REFERENCE_TIME streamTime = state_ == State_Running ? Now() - runStart_ : pausedAt_;
  const REFERENCE_TIME position = segmentStart_ + std::max<REFERENCE_TIME>(0, streamTime);
  // With a segment start of 60 s, 5 s of stream time and a stop at 62 s the result is 62 s. A stop
  // position of 0 sets no limit.
  return stopPosition_ > 0 ? std::min(position, stopPosition_) : position;
}

HRESULT FilterGraph::GetCapabilities(DWORD* capabilities) {
  if (capabilities == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  ComPtr<IMediaSeeking> seeking = SourceSeeking();
  if (!seeking) {
    *capabilities = 0;
    return E_NOTIMPL;
  }
  const HRESULT hr = seeking->GetCapabilities(capabilities);
  // The graph answers for the current position itself, from its clock, whatever the source
  // supports.
  if (SUCCEEDED(hr)) *capabilities |= AM_SEEKING_CanGetCurrentPos;
  return hr;
}

HRESULT FilterGraph::CheckCapabilities(DWORD* capabilities) {
  if (capabilities == nullptr) return E_POINTER;
  DWORD have = 0;
  // Without a source the result is an error and have stays 0, so the check runs against no
  // capabilities at all.
  GetCapabilities(&have);
  return CheckCapabilitiesAgainst(have, capabilities);
}

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  ComPtr<IMediaSeeking> seeking = SourceSeeking();
  if (!seeking) return E_NOTIMPL;
  return seeking->GetDuration(duration);
}

HRESULT FilterGraph::GetStopPosition(LONGLONG* stop) {
  if (stop == nullptr) return E_POINTER;
  CAutoLock lock(&lock_);
  ComPtr<IMediaSeeking> seeking = SourceSeeking();
  if (!seeking) return E_NOTIMPL;
  return seeking->GetStopPosition(stop);
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
  if (current == nullptr) return E_POINTER;
  // Takes only the time mutex, so a thread that polls the position does not wait for a state
  // change that holds the graph lock.
  std::lock_guard time(timeMutex_);
  *current = PositionLocked();
  return S_OK;
}

HRESULT FilterGraph::GetPositions(LONGLONG* current, LONGLONG* stop) {
  std::lock_guard time(timeMutex_);
  if (current != nullptr) *current = PositionLocked();
  if (stop != nullptr) *stop = stopPosition_;
  return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                  DWORD stopFlags) {
  CAutoLock lock(&lock_);
  ComPtr<IMediaSeeking> seeking = SourceSeeking();
  if (!seeking) return E_NOTIMPL;
  // A running graph pauses for the seek and runs on from the new position.
  const bool wasRunning = state_ == State_Running;
  if (wasRunning) Pause();
  // If the seek fails, the clock is left as it was and a graph that was running goes on from where
  // it paused.
  const HRESULT hr = seeking->SetPositions(current, currentFlags, stop, stopFlags);
  if (SUCCEEDED(hr)) {
    LONGLONG start = 0;
    LONGLONG end = 0;
    // The positions are read back from the source because the arguments may be relative, or left
    // out by their flags, while the clock needs absolute values.
    seeking->GetPositions(&start, &end);
    RestartClock(start, end);
  }
  if (wasRunning) Run();
  return hr;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------

void FilterGraph::Queue(const Event& event) {
  // The caller must hold eventMutex_.
  events_.push_back(event);
  if (event.code == EC_COMPLETE || event.code == EC_ERRORABORT || event.code == EC_USERABORT) {
    // The first ending event decides how the run ended: an abort that follows a completion is
    // queued but does not replace the code.
    if (completion_ == 0) completion_ = event.code;
  }
  if (notifyWindow_ != 0) {
    // The message carries only the instance data. The application fetches the event itself with
    // GetEvent.
    PostMessage(notifyWindow_, static_cast<UINT>(notifyMessage_), 0, notifyData_);
  }
  // GetEvent and WaitForCompletion wait on the same variable for different conditions, so waking
  // just one thread could wake the wrong one.
  eventArrived_.notify_all();
}

HRESULT FilterGraph::Notify(long code, LONG_PTR param1, LONG_PTR param2) {
  // Filters call this from their own threads, so it leaves the graph lock alone.
  std::lock_guard events(eventMutex_);
  if (code != EC_COMPLETE || state_ != State_Running) {
    Queue(Event{code, param1, param2});
    return S_OK;
  }
  // While running, the graph is complete once every renderer is.
  completed_.insert(param2);
  // The set counts a sender once however often it reports. With two renderers the first report is
  // only recorded and the second queues the single EC_COMPLETE; later reports in the same run
  // queue nothing more.
  if (static_cast<int>(completed_.size()) < renderers_ || completion_ == EC_COMPLETE) return S_OK;
  {
    std::lock_guard time(timeMutex_);
    atEnd_ = true;
  }
  Queue(Event{EC_COMPLETE, S_OK, 0});
  return S_OK;
}

HRESULT FilterGraph::GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) {
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
  std::unique_lock events(eventMutex_);
  auto arrived = [this] { return !events_.empty(); };
  // A negative timeout waits without limit, and 0 only looks whether an event is there. On E_ABORT
  // the three outputs are left untouched.
  if (timeoutMs < 0) {
    eventArrived_.wait(events, arrived);
  } else if (!eventArrived_.wait_for(events, std::chrono::milliseconds(timeoutMs), arrived)) {
    return E_ABORT;
  }
  const Event event = events_.front();
  events_.pop_front();
  *code = event.code;
  *param1 = event.param1;
  *param2 = event.param2;
  return S_OK;
}

HRESULT FilterGraph::WaitForCompletion(long timeoutMs, long* code) {
  if (code == nullptr) return E_POINTER;
  *code = 0;
  if (state_ != State_Running) return VFW_E_WRONG_STATE;
  std::unique_lock events(eventMutex_);
  // Waits for the recorded end code, not for the queue, so the event stays there for GetEvent. If
  // the run has already ended, the call returns at once.
  auto ended = [this] { return completion_ != 0; };
  if (timeoutMs < 0) {
    eventArrived_.wait(events, ended);
  } else if (!eventArrived_.wait_for(events, std::chrono::milliseconds(timeoutMs), ended)) {
    return E_ABORT;
  }
  *code = completion_;
  return S_OK;
}

HRESULT FilterGraph::FreeEventParams(long, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT FilterGraph::SetNotifyWindow(OAHWND window, long message, LONG_PTR instanceData) {
  // A window of 0 turns the messages off. Events queued before this call post nothing to the new
  // window.
  std::lock_guard events(eventMutex_);
  notifyWindow_ = static_cast<HWND>(window);
  notifyMessage_ = message;
  notifyData_ = instanceData;
  return S_OK;
}

// ---------------------------------------------------------------------------
// Video window
// ---------------------------------------------------------------------------

ComPtr<IVideoWindow> FilterGraph::VideoWindow() const {
  for (const Entry& entry : filters_) {
    ComPtr<IVideoWindow> window;
    // The first filter that offers IVideoWindow gets the calls, so with two video renderers only
    // the earlier one is controlled.
    if (SUCCEEDED(entry.filter.As(&window))) return window;
  }
  return nullptr;
}

// Expands to several statements ending in a return, so it has to be the whole body of a method.
// The graph lock is held during the forwarded call, which keeps the renderer from being removed
// meanwhile.
#define LUMORA_FORWARD(call)                   \
  CAutoLock lock(&lock_);                      \
  ComPtr<IVideoWindow> window = VideoWindow(); \
  if (!window) return E_NOINTERFACE;           \
  return window->call

HRESULT FilterGraph::put_Owner(OAHWND owner) { LUMORA_FORWARD(put_Owner(owner)); }
HRESULT FilterGraph::put_WindowStyle(long style) { LUMORA_FORWARD(put_WindowStyle(style)); }
HRESULT FilterGraph::SetWindowPosition(long left, long top, long width, long height) {
  LUMORA_FORWARD(SetWindowPosition(left, top, width, height));
}
HRESULT FilterGraph::put_Visible(long visible) { LUMORA_FORWARD(put_Visible(visible)); }
HRESULT FilterGraph::get_Visible(long* visible) { LUMORA_FORWARD(get_Visible(visible)); }

#undef LUMORA_FORWARD
