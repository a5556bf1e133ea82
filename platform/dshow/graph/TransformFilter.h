// A filter with one input and one output pin that turns each input sample
// into output samples on the delivering thread: the base of the decoder, the
// colour converter and the sample grabber. Its output pin passes seeking
// upstream.
#pragma once

#include <memory>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/PosPassThru.h"

class TransformFilter;

class TransformInputPin final : public CBaseInputPin {
 public:
  TransformInputPin(TransformFilter* filter, CCritSec* lock, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT BreakConnect() override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

 private:
  TransformFilter* transform_;
};

class TransformOutputPin final : public CBaseOutputPin {
 public:
  TransformOutputPin(TransformFilter* filter, CCritSec* lock, LPCWSTR name);
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

 private:
  TransformFilter* transform_;
  std::unique_ptr<CPosPassThru> seeking_;
};

class TransformFilter : public CBaseFilter {
 public:
  TransformFilter(const char* objectName, REFCLSID clsid, LPCWSTR inputName, LPCWSTR outputName);
  ~TransformFilter() override;

  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int index) override;
  HRESULT Stop() override;

  // The types: what the input takes, what the output offers once the input
  // is connected (VFW_S_NO_MORE_ITEMS past the end), and whether the output
  // can give a type (by default: one of those it offers).
  virtual HRESULT CheckInputType(const CMediaType* type) = 0;
  virtual HRESULT GetOutputType(int position, CMediaType* type) = 0;
  virtual HRESULT CheckOutputType(const CMediaType* type);
  // Called once a pin has agreed its type (or lost it, with null).
  virtual HRESULT OnInputType(const CMediaType* type);
  virtual HRESULT OnOutputType(const CMediaType* type);

  // Streaming, on the delivering thread under the receive lock.
  virtual HRESULT Transform(IMediaSample* sample) = 0;
  // The end of the stream: deliver what is held back, then pass it on.
  virtual HRESULT OnEndOfStream();
  // Drops held state after a flush or a stop.
  virtual void OnFlush() {}

  TransformInputPin* Input() { return input_.get(); }
  TransformOutputPin* Output() { return output_.get(); }

 protected:
  friend class TransformInputPin;
  CCritSec filterLock_;
  CCritSec receiveLock_;
  std::unique_ptr<TransformInputPin> input_;
  std::unique_ptr<TransformOutputPin> output_;
};
