/*
 * Holds each sample until the graph's clock reaches its time, then passes it to the renderer. The
 * pin forwards streaming calls to RendererBase, whose Receive blocks the upstream thread inside
 * WaitUntil. State changes and flushes alter what that wait tests and then notify changed_, so
 * that it looks again. mutex_ guards the flags and is released around Render.
 */
#include "platform/dshow/graph/Renderer.h"

#include <chrono>
#include <climits>

namespace {
// A sample this far behind its time counts as late.
constexpr REFERENCE_TIME kLateBy = 600'000;  // 60 ms
// Stands for a sample without a time stamp, which is rendered at once when the graph runs.
constexpr REFERENCE_TIME kNoTime = INT64_MIN;
}  // namespace

// ---------------------------------------------------------------------------
// RendererInputPin
// ---------------------------------------------------------------------------

RendererInputPin::RendererInputPin(RendererBase* renderer, CCritSec* lock, LPCWSTR name)
    : CBaseInputPin("RendererInputPin", renderer, lock, nullptr, name), renderer_(renderer) {}

HRESULT RendererInputPin::CheckMediaType(const CMediaType* type) {
  return renderer_->CheckType(type);
}

HRESULT RendererInputPin::SetMediaType(const CMediaType* type) {
  // The renderer sees the type first, so its refusal leaves the pin's stored type as it was.
  const HRESULT hr = renderer_->OnType(type);
  if (FAILED(hr)) return hr;
  return CBaseInputPin::SetMediaType(type);
}

HRESULT RendererInputPin::Receive(IMediaSample* sample) {
  const HRESULT hr = CBaseInputPin::Receive(sample);
  // S_FALSE is a success code too, so the test is against S_OK: anything else goes back upstream
  // without reaching the renderer.
  if (hr != S_OK) return hr;
  return renderer_->Receive(sample);
}

HRESULT RendererInputPin::EndOfStream() {
  const HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return renderer_->EndOfStream();
}

HRESULT RendererInputPin::BeginFlush() {
  CBaseInputPin::BeginFlush();
  renderer_->BeginFlush();
  return S_OK;
}

HRESULT RendererInputPin::EndFlush() {
  renderer_->EndFlush();
  return CBaseInputPin::EndFlush();
}

HRESULT RendererInputPin::Active() {
  renderer_->Activate();
  return CBaseInputPin::Active();
}

HRESULT RendererInputPin::Inactive() { return CBaseInputPin::Inactive(); }

// ---------------------------------------------------------------------------
// RendererBase
// ---------------------------------------------------------------------------

RendererBase::RendererBase(const char* objectName, REFCLSID clsid, LPCWSTR pinName)
    : CBaseFilter(objectName, nullptr, &filterLock_, clsid),
      pin_(std::make_unique<RendererInputPin>(this, &filterLock_, pinName)) {}

RendererBase::~RendererBase() = default;

CBasePin* RendererBase::GetPin(int index) { return index == 0 ? pin_.get() : nullptr; }

// m_State changes outside mutex_, so a waiter may have tested the old state and not yet gone to
// sleep. Taking the mutex once before notifying means that it is either asleep and gets woken, or
// will test the new state.
void RendererBase::Wake() {
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

HRESULT RendererBase::Stop() {
  HRESULT hr;
  {
    CAutoLock lock(&filterLock_);
    hr = CBaseFilter::Stop();
  }
  Wake();
  OnStop();
  return hr;
}

HRESULT RendererBase::Pause() {
  bool starting;
  HRESULT hr;
  {
    CAutoLock lock(&filterLock_);
    // Asked before the base call changes the state: OnStart is for stopped to paused, not for
    // running to paused.
    starting = IsStopped();
    hr = CBaseFilter::Pause();
  }
  if (SUCCEEDED(hr)) {
    if (starting) OnStart();
    OnRunning(false);
  }
  Wake();
  return hr;
}

HRESULT RendererBase::Run(REFERENCE_TIME start) {
  const HRESULT hr = CBaseFilter::Run(start);
  if (SUCCEEDED(hr)) OnRunning(true);
  Wake();
  return hr;
}

HRESULT RendererBase::GetState(DWORD timeoutMs, FILTER_STATE* state) {
  if (state == nullptr) return E_POINTER;
  *state = m_State;
  if (*state != State_Paused) return S_OK;
  std::unique_lock lock(mutex_);
  // Reaching the end counts as cued as well, since a stream that ends without a sample would
  // otherwise leave the pause incomplete for good.
  const bool cued = changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
    return ready_ || atEnd_ || m_State != State_Paused;
  });
  return cued ? S_OK : VFW_S_STATE_INTERMEDIATE;
}

void RendererBase::Activate() {
  std::lock_guard lock(mutex_);
  flushing_ = false;
  ready_ = false;
  atEnd_ = false;
  lastStop_ = 0;
}

void RendererBase::BeginFlush() {
  {
    std::lock_guard lock(mutex_);
    flushing_ = true;
  }
  changed_.notify_all();
}

void RendererBase::EndFlush() {
  {
    std::lock_guard lock(mutex_);
    flushing_ = false;
    ready_ = false;
    atEnd_ = false;
    lastStop_ = 0;
  }
  OnFlush();
  changed_.notify_all();
}

// Each wake may have a different cause, so every round tests flush, state and time afresh. The
// caller's lock is dropped around Clock and Render but is held again on return, whatever the
// result.
bool RendererBase::WaitUntil(std::unique_lock<std::mutex>& lock, REFERENCE_TIME due,
                             IMediaSample* sample, bool* rendered, bool* late) {
  // Taken once: the filter lock is not taken while this lock is held.
  const ComPtr<IReferenceClock> clock = [&] {
    lock.unlock();
    ComPtr<IReferenceClock> c = Clock();
    lock.lock();
    return c;
  }();
  for (;;) {
    if (flushing_ || m_State == State_Stopped) return false;
    if (m_State == State_Paused) {
      if (!ready_) {
        // Set before the lock is dropped for Render, so that the next round waits instead of
        // rendering the same sample again. It also lets a waiting GetState finish.
        ready_ = true;
        changed_.notify_all();
        if (sample != nullptr && RenderWhilePaused() && !*rendered) {
          lock.unlock();
          Render(sample, false);
          lock.lock();
          *rendered = true;
        }
        continue;
      }
      changed_.wait(lock);
      continue;
    }
    if (!clock || due == kNoTime) return true;
    REFERENCE_TIME now = 0;
    clock->GetTime(&now);
    const REFERENCE_TIME streamTime = now - StartTime();
    // Receive has taken the lead off due, so it is added back before judging lateness. With no
    // lead, a sample due at 10,000,000 (1 s) is late once the stream time is past 10,600,000.
    if (streamTime >= due) {
      *late = streamTime > due + RenderLead() + kLateBy;
      return true;
    }
    // Reference time counts 100 ns units, hence the factor. Waking early does no harm, because the
    // loop works out the remaining time again.
    changed_.wait_for(lock, std::chrono::nanoseconds((due - streamTime) * 100));
  }
}

HRESULT RendererBase::Receive(IMediaSample* sample) {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  const HRESULT timed = sample->GetTime(&start, &stop);
  const REFERENCE_TIME due = SUCCEEDED(timed) ? start - RenderLead() : kNoTime;
  std::unique_lock lock(mutex_);
  bool rendered = false;
  bool late = false;
  if (!WaitUntil(lock, due, sample, &rendered, &late)) return S_FALSE;
  ready_ = true;
  // GetTime also succeeds when a sample has only a start time; the start then serves as its end.
  if (SUCCEEDED(timed)) lastStop_ = timed == S_OK ? stop : start;
  lock.unlock();
  if (!rendered) Render(sample, late);
  return S_OK;
}

HRESULT RendererBase::EndOfStream() {
  std::unique_lock lock(mutex_);
  // Set before the wait so that GetState sees a paused renderer as cued even if no sample came.
  atEnd_ = true;
  changed_.notify_all();
  bool rendered = false;
  bool late = false;
  // lastStop_ is 0 if no timed sample came since the start or the last flush, so a running graph
  // completes without delay. A flush or stop breaks the wait and EC_COMPLETE is not sent.
  if (!WaitUntil(lock, lastStop_, nullptr, &rendered, &late)) return S_OK;
  lock.unlock();
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

// ---------------------------------------------------------------------------
// NullRenderer
// ---------------------------------------------------------------------------

NullRenderer::NullRenderer() : RendererBase("NullRenderer", CLSID_NullRenderer, u"In") {}

HRESULT NullRenderer::CheckType(const CMediaType* type) {
  return type->majortype == GUID_NULL ? S_FALSE : S_OK;
}
