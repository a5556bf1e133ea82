// The renderers' base: one input pin whose samples are held until their time
// comes on the graph's clock (stream time = clock time - the run's start).
// While paused a renderer holds the sample it has (a video renderer shows it
// first, so that a paused graph shows the frame at its position); a flush or
// a stop releases it at once. At the end of the stream the renderer waits for
// the last sample's end, then reports EC_COMPLETE.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/dshow/base/BaseFilter.h"

class RendererBase;

class RendererInputPin final : public CBaseInputPin {
 public:
  RendererInputPin(RendererBase* renderer, CCritSec* lock, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT ReceiveCanBlock() override { return S_OK; }
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

 private:
  RendererBase* renderer_;
};

class RendererBase : public CBaseFilter {
 public:
  RendererBase(const char* objectName, REFCLSID clsid, LPCWSTR pinName);
  ~RendererBase() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME start) override;
  // VFW_S_STATE_INTERMEDIATE while paused without a sample or the end.
  HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) override;

  virtual HRESULT CheckType(const CMediaType* type) = 0;
  virtual HRESULT OnType(const CMediaType*) { return S_OK; }
  // The sample is due. late: its time has passed by more than a frame.
  virtual void Render(IMediaSample* sample, bool late) = 0;
  // Video shows the sample it holds while paused; sound waits for the run.
  virtual bool RenderWhilePaused() const { return false; }
  // How much ahead of its time a sample is handed to Render.
  virtual REFERENCE_TIME RenderLead() const { return 0; }
  // State changes, for renderers with an output device.
  virtual void OnStart() {}
  virtual void OnStop() {}
  virtual void OnRunning(bool) {}
  virtual void OnFlush() {}

  HRESULT Receive(IMediaSample* sample);
  HRESULT EndOfStream();
  void BeginFlush();
  void EndFlush();
  void Activate();

 private:
  // Waits until the stream time reaches due (running) or the wait is broken;
  // false when a flush or a stop broke it. Holds while paused, rendering the
  // sample first when the renderer shows paused samples. *late: the time had
  // passed by more than a frame.
  bool WaitUntil(std::unique_lock<std::mutex>& lock, REFERENCE_TIME due, IMediaSample* sample,
                 bool* rendered, bool* late);
  void Wake();

  CCritSec filterLock_;
  std::unique_ptr<RendererInputPin> pin_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool flushing_ = false;
  bool ready_ = false;  // holds or has shown a sample since it was started or flushed
  bool atEnd_ = false;
  REFERENCE_TIME lastStop_ = 0;
};

// Takes anything and throws it away on time.
class NullRenderer final : public RendererBase {
 public:
  NullRenderer();
  HRESULT CheckType(const CMediaType* type) override;
  void Render(IMediaSample*, bool) override {}
};
