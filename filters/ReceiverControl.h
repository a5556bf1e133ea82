// The contract of the sample receiver filters "audio.dll" and "video.dll",
// for their clients: the class identifiers, the custom interface
// IReceiverControl (whose identifier is the filter's class identifier) and
// the callback object a client installs to receive every sample.
//
// A client creates a receiver by its class identifier (CoCreateInstance,
// after the library has been registered), adds it to its graph, installs
// its callback, connects a decoded stream to the receiver's input pin and
// runs the graph: OnSample gets each sample on the graph's delivery thread,
// OnMediaType the agreed type when the pins connect, OnClose the end of the
// filter when its last reference goes. The callback and, for sound, the
// sample-rate mode are set before streaming; SetCallback(nullptr) detaches
// the callback (samples then go nowhere).
#pragma once

#include "platform/dshow/DShow.h"

namespace audio_receiver {

inline constexpr CLSID CLSID_Receiver = MakeGuid("b98daa1a-1fec-44e8-89b3-4c1c9968456a");

// Slot order is the contract: OnSample, OnMediaType, OnClose.
class ReceiverCallback {
 public:
  virtual HRESULT OnSample(IMediaSample* sample) = 0;
  virtual HRESULT OnMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT OnClose() = 0;

 protected:
  ~ReceiverCallback() = default;
};

class IReceiverControl : public IUnknown {
 public:
  virtual HRESULT SetCallback(ReceiverCallback* callback) = 0;
  // 1: the pin takes 48000 Hz sound only; any other value: 44100 Hz only.
  // One setting for every audio receiver of the process.
  virtual HRESULT SetSampleRateMode(std::int32_t mode) = 0;

 protected:
  ~IReceiverControl() = default;
};

}  // namespace audio_receiver

namespace video_receiver {

inline constexpr CLSID CLSID_Receiver = MakeGuid("50e1dedd-daba-4f77-a3c5-4d309c97d5f4");

// Slot order is the contract: OnMediaType, OnSample, OnClose.
class ReceiverCallback {
 public:
  virtual HRESULT OnMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT OnSample(IMediaSample* sample) = 0;
  virtual HRESULT OnClose() = 0;

 protected:
  ~ReceiverCallback() = default;
};

class IReceiverControl : public IUnknown {
 public:
  virtual HRESULT SetCallback(ReceiverCallback* callback) = 0;

 protected:
  ~IReceiverControl() = default;
};

}  // namespace video_receiver

// The interfaces' identifiers are the filters' class identifiers.
template <>
struct InterfaceId<audio_receiver::IReceiverControl> {
  static constexpr const IID& value = audio_receiver::CLSID_Receiver;
};
template <>
struct InterfaceId<video_receiver::IReceiverControl> {
  static constexpr const IID& value = video_receiver::CLSID_Receiver;
};
