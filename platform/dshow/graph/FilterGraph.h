// The filter graph manager (CLSID_FilterGraph): holds the filters, builds
// connections (directly, or through a decoder for compressed streams),
// changes the state of every filter, downstream first, keeps the stream
// clock, seeks through the source, and queues the filters' events for the
// application, with a message to its notify window for each.
//
// Positions: the current position is the segment start plus the stream
// time (the clock since the run's start, frozen while paused), never past
// the stop position; once every renderer that a stream reaches has reported
// the end of its stream it is the stop position itself, so that a played
// file ends at 100 %. Renderers with no connected input are not waited for.
// Stop keeps the position: the next run goes on from there.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/dshow/base/ComBase.h"

class FilterGraph final : public CUnknown,
                          public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IVideoWindow,
                          public IMediaEventSink {
 public:
  static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object);
  FilterGraph();
  ~FilterGraph() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT EnumFilters(IEnumFilters** filters) override;
  HRESULT ConnectDirect(IPin* output, IPin* input, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect(IPin* pin) override;
  HRESULT Connect(IPin* output, IPin* input) override;
  HRESULT Render(IPin* output) override;
  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;
  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override;

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(long timeoutMs, OAFilterState* state) override;

  HRESULT GetEvent(long* code, LONG_PTR* param1, LONG_PTR* param2, long timeoutMs) override;
  HRESULT WaitForCompletion(long timeoutMs, long* code) override;
  HRESULT FreeEventParams(long code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(OAHWND window, long message, LONG_PTR instanceData) override;
  HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) override;

  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                       DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;

  // Forwarded to the video renderer; E_NOINTERFACE when the graph has none.
  HRESULT put_Owner(OAHWND owner) override;
  HRESULT put_WindowStyle(long style) override;
  HRESULT SetWindowPosition(long left, long top, long width, long height) override;
  HRESULT put_Visible(long visible) override;
  HRESULT get_Visible(long* visible) override;

 private:
  struct Entry {
    ComPtr<IBaseFilter> filter;
    std::u16string name;
  };
  struct Event {
    long code;
    LONG_PTR param1;
    LONG_PTR param2;
  };

  bool Contains(IBaseFilter* filter) const;
  bool PinInGraph(IPin* pin) const;
  std::u16string UniqueName(const std::u16string& name) const;
  HRESULT ConnectThroughDecoder(IPin* output, IPin* input);
  HRESULT AddBuiltin(IBaseFilter* filter, const char16_t* name, ComPtr<IBaseFilter>* out);
  std::vector<IBaseFilter*> DownstreamFirst() const;
  int CountRenderers() const;
  ComPtr<IMediaSeeking> SourceSeeking() const;
  ComPtr<IVideoWindow> VideoWindow() const;
  HRESULT PauseFilters();
  HRESULT RunFilters(REFERENCE_TIME start);
  void StopFilters();
  REFERENCE_TIME Now() const;
  REFERENCE_TIME PositionLocked() const;
  void RestartClock(REFERENCE_TIME position, REFERENCE_TIME stop);
  void Queue(const Event& event);

  CCritSec lock_;  // filters, connections and state changes
  std::vector<Entry> filters_;
  ComPtr<IReferenceClock> clock_;
  std::atomic<FILTER_STATE> state_{State_Stopped};

  // The stream clock, read also by other threads (the position thread).
  mutable std::mutex timeMutex_;
  REFERENCE_TIME runStart_ = 0;  // clock time of stream time 0 while running
  REFERENCE_TIME pausedAt_ = 0;  // stream time while paused or stopped
  REFERENCE_TIME segmentStart_ = 0;
  REFERENCE_TIME stopPosition_ = 0;
  bool atEnd_ = false;

  std::mutex eventMutex_;
  std::condition_variable eventArrived_;
  std::deque<Event> events_;
  HWND notifyWindow_ = 0;
  long notifyMessage_ = 0;
  LONG_PTR notifyData_ = 0;
  std::set<LONG_PTR> completed_;
  int renderers_ = 0;
  long completion_ = 0;  // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT once the run ended
};
