// Filter and pin base classes: filter state (stopped, paused, running) with
// the clock and the graph's event sink, pin connection with media-type
// negotiation, input pins with flushing and end of stream, output pins that
// deliver samples from their pool, and the rendered input pin that reports
// EC_COMPLETE at the end of its stream.
//
// Locks: each filter has one filter lock (m_pLock) for state changes and
// connections. Streaming calls (Receive, EndOfStream, flushes) never take
// it; filters that need to serialise them use a lock of their own.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/dshow/base/ComBase.h"
#include "platform/dshow/base/MediaSample.h"
#include "platform/dshow/base/MediaType.h"

class CBasePin;

class CBaseFilter : public CUnknown, public IBaseFilter {
 public:
  CBaseFilter(const char* objectName, IUnknown* outer, CCritSec* lock, REFCLSID clsid);
  ~CBaseFilter() override;

  DECLARE_IUNKNOWN
  // IBaseFilter, IMediaFilter and IPersist.
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT GetClassID(CLSID* clsid) override;
  // Stop makes every connected pin inactive; Pause from stopped makes them
  // active; Run pauses first when stopped, then runs them.
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;
  HRESULT SetSyncSource(IReferenceClock* clock) override;
  HRESULT GetSyncSource(IReferenceClock** clock) override;
  HRESULT EnumPins(IEnumPins** pins) override;
  HRESULT QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;

  virtual int GetPinCount() = 0;
  // The pin at the index, or null; no reference is added.
  virtual CBasePin* GetPin(int index) = 0;

  // Sends an event to the graph (nothing when the filter is in no graph).
  // EC_COMPLETE carries the filter as its second parameter.
  HRESULT NotifyEvent(long code, LONG_PTR param1, LONG_PTR param2);

  FILTER_STATE State() const { return m_State; }
  bool IsStopped() const { return m_State == State_Stopped; }
  bool IsActive() const { return m_State != State_Stopped; }
  REFERENCE_TIME StartTime() const { return m_tStart; }
  // The graph's clock, with a reference added (null when there is none).
  ComPtr<IReferenceClock> Clock();
  IFilterGraph* Graph() const { return m_pGraph; }
  const std::u16string& FilterName() const { return m_name; }

 protected:
  CCritSec* m_pLock;
  std::atomic<FILTER_STATE> m_State{State_Stopped};
  std::atomic<REFERENCE_TIME> m_tStart{0};

 private:
  CLSID m_clsid;
  ComPtr<IReferenceClock> m_pClock;
  // The graph holds the filter; these are not counted references.
  IFilterGraph* m_pGraph = nullptr;
  IMediaEventSink* m_pSink = nullptr;
  std::u16string m_name;
};

class CBasePin : public CUnknown, public IPin {
 public:
  CBasePin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
           LPCWSTR name, PIN_DIRECTION direction);
  ~CBasePin() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  // A pin lives as long as its filter: its references are the filter's.
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) override;
  HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect() override;
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryPinInfo(PIN_INFO* info) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override;
  HRESULT QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // S_OK when the pin can take the type.
  virtual HRESULT CheckMediaType(const CMediaType* type) = 0;
  // Stores the agreed type.
  virtual HRESULT SetMediaType(const CMediaType* type);
  // Checks the other pin before a connection (directions differ).
  virtual HRESULT CheckConnect(IPin* pin);
  virtual HRESULT BreakConnect();
  virtual HRESULT CompleteConnect(IPin* receivePin);
  // The types the pin proposes, by position; VFW_S_NO_MORE_ITEMS past the end.
  virtual HRESULT GetMediaType(int position, CMediaType* type);
  // Called by the filter's state changes on connected pins.
  virtual HRESULT Active();
  virtual HRESULT Inactive();
  virtual HRESULT Run(REFERENCE_TIME start);

  bool IsConnected() const { return m_Connected != nullptr; }
  IPin* GetConnected() const { return m_Connected; }
  const CMediaType& CurrentMediaType() const { return m_mt; }
  CBaseFilter* Filter() const { return m_pFilter; }
  REFERENCE_TIME SegmentStart() const { return m_tSegmentStart; }
  REFERENCE_TIME SegmentStop() const { return m_tSegmentStop; }

 protected:
  HRESULT AgreeMediaType(IPin* receivePin, const CMediaType* type);
  HRESULT TryMediaTypes(IPin* receivePin, const CMediaType* partial, IEnumMediaTypes* types);
  HRESULT AttemptConnection(IPin* receivePin, const CMediaType* type);

  std::u16string m_name;
  CBaseFilter* m_pFilter;
  CCritSec* m_pLock;
  PIN_DIRECTION m_dir;
  IPin* m_Connected = nullptr;  // counted reference
  CMediaType m_mt;
  // Output pins try their own types before the receiving pin's.
  bool m_bTryMyTypesFirst = false;
  std::atomic<REFERENCE_TIME> m_tSegmentStart{0};
  std::atomic<REFERENCE_TIME> m_tSegmentStop{INT64_MAX / 2};
};

class CBaseInputPin : public CBasePin, public IMemInputPin {
 public:
  CBaseInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                LPCWSTR name);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  // The checks every receiver makes first: VFW_E_WRONG_STATE when stopped,
  // S_FALSE while flushing, VFW_E_RUNTIME_ERROR after an error.
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT Inactive() override;

  bool IsFlushing() const { return m_bFlushing; }
  // S_OK when streaming may go on (connected, active, not flushing).
  HRESULT CheckStreaming();

 protected:
  std::atomic<bool> m_bFlushing{false};
  std::atomic<bool> m_bRunTimeError{false};
};

class CBaseOutputPin : public CBasePin {
 public:
  CBaseOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                 LPCWSTR name);

  HRESULT CompleteConnect(IPin* receivePin) override;
  HRESULT BreakConnect() override;
  // An output pin takes no stream calls from upstream.
  HRESULT EndOfStream() override { return E_UNEXPECTED; }
  HRESULT BeginFlush() override { return E_UNEXPECTED; }
  HRESULT EndFlush() override { return E_UNEXPECTED; }

  // A sample from the pin's pool with room for size bytes.
  HRESULT GetDeliveryBuffer(long size, IMediaSample** sample);
  HRESULT Deliver(IMediaSample* sample);
  HRESULT DeliverEndOfStream();
  HRESULT DeliverBeginFlush();
  HRESULT DeliverEndFlush();
  HRESULT DeliverNewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate);

 protected:
  ComPtr<IMemInputPin> m_pInputPin;
  std::shared_ptr<SampleAllocator> m_pAllocator = SampleAllocator::Create();
};

// An input pin of a filter that renders its stream: at the end of the stream
// it reports EC_COMPLETE once the filter runs.
class CRenderedInputPin : public CBaseInputPin {
 public:
  CRenderedInputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* result,
                    LPCWSTR name);

  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;
  HRESULT Active() override;
  HRESULT Run(REFERENCE_TIME start) override;

 protected:
  void DoCompleteHandling();
  std::atomic<bool> m_bAtEndOfStream{false};
  std::atomic<bool> m_bCompleteNotified{false};
};
