// The small filters the graph offers by class identifier: the colour
// converter ("My YUV2RGB", YUV pictures to RGB24) and the sample grabber
// (keeps a copy of the last sample that passes through it).
#pragma once

#include "platform/dshow/graph/Formats.h"
#include "platform/dshow/graph/TransformFilter.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <atomic>
#include <mutex>
#include <vector>

class ColourConverter final : public TransformFilter {
 public:
  ColourConverter();
  ~ColourConverter() override;

  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT GetOutputType(int position, CMediaType* type) override;
  HRESULT OnInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;

 private:
  RawVideoFormat input_;
  SwsContext* scaler_ = nullptr;
};

class SampleGrabber final : public TransformFilter, public ISampleGrabber {
 public:
  SampleGrabber();

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT GetOutputType(int position, CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;
  void OnFlush() override {}

  HRESULT SetOneShot(BOOL oneShot) override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT SetBufferSamples(BOOL buffer) override;
  HRESULT GetCurrentBuffer(long* size, long* buffer) override;
  HRESULT SetCallback(ISampleGrabberCB* callback, long which) override;

 private:
  void CallBack(IMediaSample* sample, BYTE* data, long length);

  CMediaType wanted_;  // GUID_NULL fields match anything
  std::mutex bufferMutex_;
  std::vector<BYTE> buffer_;
  bool haveSample_ = false;
  std::atomic<bool> bufferSamples_{false};
  std::atomic<bool> oneShot_{false};
  std::mutex callbackMutex_;  // held while the callback runs
  ComPtr<ISampleGrabberCB> callback_;
  long callbackWhich_ = 0;
};
