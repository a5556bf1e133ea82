// The receiver filter: one COM object (Receiver) holding a filter with a
// single input pin that accepts one kind of uncompressed stream and hands
// every sample and the agreed media type to the client's callback. The same
// source is built as "audio.dll" (LUMORA_AUDIO_RECEIVER defined) and as
// "video.dll".
#pragma once

#include <atomic>
#include <memory>

#include "filters/ReceiverControl.h"
#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/base/PosPassThru.h"

#ifdef LUMORA_AUDIO_RECEIVER
namespace receiver = audio_receiver;
#else
namespace receiver = video_receiver;
#endif

using receiver::IReceiverControl;
using receiver::ReceiverCallback;

class Receiver;

class ReceiverFilter final : public CBaseFilter {
 public:
  ReceiverFilter(Receiver* receiver, IUnknown* owner, CCritSec* lock);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int index) override;
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT Pause() override;
  // Tells the graph first: the sound filter with EC_USERABORT, the picture
  // filter with EC_COMPLETE.
  HRESULT Stop() override;

 private:
  Receiver* receiver_;
};

class ReceiverInputPin final : public CRenderedInputPin {
 public:
  ReceiverInputPin(Receiver* receiver, CBaseFilter* filter, CCritSec* lock, CCritSec* receiveLock,
                   HRESULT* result);

  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT SetMediaType(const CMediaType* type) override;
  // Every sample reaches the callback, whatever the filter's state.
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT ReceiveCanBlock() override { return S_FALSE; }
  HRESULT NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  // Null installs the default callback, which does nothing.
  void SetCallback(ReceiverCallback* callback);
  ReceiverCallback* Callback() const { return callback_; }

 private:
  CCritSec* receiveLock_;
  std::atomic<ReceiverCallback*> callback_;
};

class Receiver final : public CUnknown, public IReceiverControl {
 public:
  static CUnknown* CreateInstance(IUnknown* outer, HRESULT* result);
  ~Receiver() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;

  HRESULT SetCallback(ReceiverCallback* callback) override;
#ifdef LUMORA_AUDIO_RECEIVER
  HRESULT SetSampleRateMode(std::int32_t mode) override;
#endif

  ReceiverInputPin* Pin() const { return pin_.get(); }

 private:
  Receiver(IUnknown* outer, HRESULT* result);

  CCritSec filterLock_;
  CCritSec receiveLock_;
  std::unique_ptr<ReceiverFilter> filter_;
  std::unique_ptr<ReceiverInputPin> pin_;
  std::unique_ptr<CPosPassThru> position_;
};
