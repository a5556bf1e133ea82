// The decoder: compressed packets of one stream in, pictures (I420 or YUY2
// for YUV sources, in limited range and BT.601; RGB24 for RGB ones) or
// 16-bit PCM sound out, through libavcodec, with libswscale and
// libswresample for the agreed output type.
// Frames before the segment start (the run-up from the key frame before a
// seek target) and from the segment stop on are dropped, sound is cut to the
// sample, so that what leaves the decoder starts at the target.
#pragma once

#include "platform/dshow/graph/Formats.h"
#include "platform/dshow/graph/TransformFilter.h"
#include "platform/dshow/graph/YuvPictures.h"

extern "C" {
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <vector>

class DecoderFilter final : public TransformFilter {
 public:
  DecoderFilter();
  ~DecoderFilter() override;

  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT GetOutputType(int position, CMediaType* type) override;
  HRESULT OnInputType(const CMediaType* type) override;
  HRESULT OnOutputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;
  HRESULT OnEndOfStream() override;
  void OnFlush() override;

 private:
  void CloseCodec();
  HRESULT ReceiveFrames();
  HRESULT DeliverFrame(const AVFrame& frame);
  HRESULT DeliverPicture(const AVFrame& frame);
  const AVFrame* As420(const AVFrame& frame);
  const AVFrame* Upright(const AVFrame& frame);
  bool ConvertRgb(const AVFrame& frame, std::uint8_t* planes[4], int linesizes[4]);
  HRESULT DeliverSound(const AVFrame& frame);
  HRESULT DrainResampler();
  // Converts count input samples (null: what the resampler holds) and
  // delivers them.
  HRESULT Resample(const std::uint8_t** input, int count);
  HRESULT DeliverPcm(IMediaSample* sample, int count);
  bool ConfigureResampler(const AVFrame& frame);
  // The segment's length: frames from there on are past the stop.
  REFERENCE_TIME SegmentLength() const;

  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool video_ = false;
  std::vector<CMediaType> outputTypes_;
  RawVideoFormat picture_;
  PcmFormat pcm_;
  SwsContext* scaler_ = nullptr;
  FramePtr picture420_;  // As420's picture
  std::unique_ptr<Yuv420Converter> converter_;
  // The display rotation, applied here once for every consumer.
  int turns_ = 0;
  SwsContext* uprightScaler_ = nullptr;
  FramePtr plain_;    // the picture before its turn, where it needs converting
  FramePtr upright_;  // the turned picture
  SwrContext* resampler_ = nullptr;
  int resamplerFormat_ = -1;
  int resamplerRate_ = 0;
  AVChannelLayout resamplerLayout_{};
  // The sound timeline: the time of the first sample of the run, and the
  // samples given out since, so that times do not drift.
  bool timelineValid_ = false;
  REFERENCE_TIME timelineBase_ = 0;
  std::int64_t timelineSamples_ = 0;
  bool discontinuity_ = true;
};
