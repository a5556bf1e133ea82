/*
 * Decodes one compressed video or audio stream with FFmpeg and delivers raw pictures or 16-bit
 * PCM. OnInputType opens the codec and lists the output types, OnOutputType stores the agreed one,
 * then Transform feeds packets and ReceiveFrames hands on whatever frames come out. Pictures are
 * turned upright if needed, scaled and converted; sound is resampled and placed on a timeline
 * counted in samples. Times are relative to the segment, so 0 is its start and SegmentLength its
 * end. OnFlush clears what the decoder and resampler hold before data from another position
 * arrives.
 */
#include "platform/dshow/graph/DecoderFilter.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cstring>

namespace {

// Default picture duration when neither the frame nor the stream gives one.
constexpr REFERENCE_TIME kDefaultFrameTime = kUnitsPerSecond / 25;
// A jump in the sound's time stamps larger than this starts a new timeline.
constexpr REFERENCE_TIME kSoundJump = kUnitsPerSecond / 10;
// Pictures are decoded on up to this many threads, each on a picture of its
// own. Four keep ahead of what takes the pictures (a preview, or the
// encoder's scaling and coding) for high-definition sources; one per core
// spent a ninth more processor time on a 1080p H.264 clip, in threads
// waiting for each other's pictures, for no picture sooner.
constexpr int kPictureThreads = 4;

// Rounds to the nearest unit without overflowing in between: 1024 samples at 48000 Hz are 213333
// units of 100 ns.
REFERENCE_TIME SamplesToTime(std::int64_t samples, int rate) {
  return av_rescale(samples, kUnitsPerSecond, rate);
}

// Where the stream's chroma lies along a line: with the even samples unless
// it says otherwise or is of a kind (MPEG-1, JPEG) that puts it between.
bool ChromaCosited(const AVCodecParameters& p) {
  if (p.chroma_location == AVCHROMA_LOC_CENTER) return false;
  // Any stated place other than the centre, such as left or top left, counts as cosited.
  if (p.chroma_location != AVCHROMA_LOC_UNSPECIFIED) return true;
  return p.codec_id != AV_CODEC_ID_MPEG1VIDEO && p.codec_id != AV_CODEC_ID_MJPEG;
}

// YUV pictures leave in BT.601 (converted where the stream has another
// matrix) and say so, with where their chroma lies.
// Pictures leave turned upright: a quarter turn swaps width and height.
std::vector<CMediaType> VideoOutputTypes(const AVCodecParameters& p, REFERENCE_TIME frameTime,
                                         int quarterTurns) {
  std::vector<CMediaType> types;
  // The empty list makes OnInputType refuse the stream.
  if (p.width <= 0 || p.height <= 0) return types;
  // A 1920x1080 stream with one or three quarter turns is offered as 1080x1920; with two it stays
  // 1920x1080.
  const bool across = quarterTurns % 2 != 0;
  RawVideoFormat format{RawVideo::RGB24, across ? p.height : p.width, across ? p.width : p.height,
                        frameTime};
  format.matrix = YuvMatrix::Bt601;
  format.chromaCosited = ChromaCosited(p);
  const std::vector<RawVideo> kinds = IsRgbPixelFormat(p.format)
                                          ? std::vector<RawVideo>{RawVideo::RGB24}
                                          : std::vector<RawVideo>{RawVideo::I420, RawVideo::YUY2};
  for (RawVideo kind : kinds) {
    format.kind = kind;
    types.emplace_back();
    MakeRawVideoType(format, &types.back());
  }
  return types;
}

// The stream's own rate first, then the two rates disc formats use.
std::vector<CMediaType> SoundOutputTypes(const AVCodecParameters& p) {
  // Six channels are offered as stereo, and an unknown count of 0 as mono.
  const int channels = std::clamp(p.ch_layout.nb_channels, 1, 2);
  std::vector<int> rates;
  // A 44100 Hz stream offers 44100 and 48000; a 96000 Hz one offers all three. A rate out of range
  // is left out, but the two fixed rates keep the list from being empty.
  for (int rate : {p.sample_rate, 48000, 44100}) {
    if (rate >= 8000 && rate <= 192000 &&
        std::find(rates.begin(), rates.end(), rate) == rates.end()) {
      rates.push_back(rate);
    }
  }
  std::vector<CMediaType> types;
  for (int rate : rates) {
    types.emplace_back();
    MakePcmType(PcmFormat{rate, channels}, &types.back());
  }
  return types;
}

}  // namespace

DecoderFilter::DecoderFilter()
    : TransformFilter("DecoderFilter", CLSID_LumoraDecoder, u"In", u"Out"),
      frame_(av_frame_alloc()) {}

DecoderFilter::~DecoderFilter() {
  CloseCodec();
  av_frame_free(&frame_);
}

// Also runs on a half-opened codec, so each step must accept what was never created.
// sws_freeContext does not clear the pointer, hence the assignments after it; a stale one would be
// handed to sws_getCachedContext later. The format -1 matches no real sample format.
void DecoderFilter::CloseCodec() {
  avcodec_free_context(&codec_);
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  picture420_.reset();
  converter_.reset();
  sws_freeContext(uprightScaler_);
  uprightScaler_ = nullptr;
  plain_.reset();
  upright_.reset();
  turns_ = 0;
  swr_free(&resampler_);
  av_channel_layout_uninit(&resamplerLayout_);
  resamplerFormat_ = -1;
  outputTypes_.clear();
}

// Looks for a decoder without opening it, so OnInputType can still refuse a type accepted here.
HRESULT DecoderFilter::CheckInputType(const CMediaType* type) {
  CodecParametersPtr parameters = StreamTypeParameters(*type);
  if (!parameters) return S_FALSE;
  if (parameters->codec_type != AVMEDIA_TYPE_VIDEO &&
      parameters->codec_type != AVMEDIA_TYPE_AUDIO) {
    return S_FALSE;
  }
  return avcodec_find_decoder(parameters->codec_id) != nullptr ? S_OK : S_FALSE;
}

HRESULT DecoderFilter::OnInputType(const CMediaType* type) {
  CAutoLock lock(&receiveLock_);
  CloseCodec();
  // A null type just closes the codec.
  if (type == nullptr) return S_OK;
  CodecParametersPtr parameters = StreamTypeParameters(*type);
  const AVCodec* decoder = parameters ? avcodec_find_decoder(parameters->codec_id) : nullptr;
  if (decoder == nullptr) return VFW_E_TYPE_NOT_ACCEPTED;
  codec_ = avcodec_alloc_context3(decoder);
  if (codec_ == nullptr || avcodec_parameters_to_context(codec_, parameters.get()) < 0) {
    CloseCodec();
    return E_OUTOFMEMORY;
  }
  // Transform copies sample times into packets unscaled, so the decoder must know that they are in
  // reference time.
  codec_->pkt_timebase = kReferenceTimeBase;
  video_ = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
  if (video_) {
    // Threading must be set before avcodec_open2. Frame threads make pictures come out some
    // packets late, which is why OnEndOfStream has to drain the decoder.
    codec_->thread_count = std::min(kPictureThreads, av_cpu_count());
    codec_->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  }
  if (avcodec_open2(codec_, decoder, nullptr) < 0) {
    CloseCodec();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (video_) {
    const auto* header = type->FormatAs<VIDEOINFOHEADER>();
    turns_ = StreamTypeQuarterTurns(*type);
    // Without a video header the frame time is passed as 0, meaning unknown.
    outputTypes_ =
        VideoOutputTypes(*parameters, header != nullptr ? header->AvgTimePerFrame : 0, turns_);
    converter_ = std::make_unique<Yuv420Converter>(
        MatrixOf(parameters->color_space, parameters->width, parameters->height),
        ChromaCosited(*parameters));
  } else {
    outputTypes_ = SoundOutputTypes(*parameters);
  }
  return outputTypes_.empty() ? VFW_E_TYPE_NOT_ACCEPTED : S_OK;
}

// Types are listed in order of preference. The end of the list is reported by a success code, so a
// caller has to compare with S_OK.
HRESULT DecoderFilter::GetOutputType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (static_cast<std::size_t>(position) >= outputTypes_.size()) return VFW_S_NO_MORE_ITEMS;
  *type = outputTypes_[static_cast<std::size_t>(position)];
  return S_OK;
}

// What is parsed here sets the size, kind and rate that the delivery methods convert to. A null
// type leaves the stored format as it was.
HRESULT DecoderFilter::OnOutputType(const CMediaType* type) {
  if (type == nullptr) return S_OK;
  if (video_) return ParseRawVideoType(*type, &picture_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  return ParsePcmType(*type, &pcm_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

REFERENCE_TIME DecoderFilter::SegmentLength() const {
  return input_->SegmentStop() - input_->SegmentStart();
}

HRESULT DecoderFilter::Transform(IMediaSample* sample) {
  if (codec_ == nullptr || !output_->IsConnected()) return S_OK;
  AVPacket* packet = av_packet_alloc();
  const long length = sample->GetActualDataLength();
  // The data is copied because decoders may read past its end: av_new_packet adds the zeroed
  // padding they need. The packet is also reference counted, so decoding threads can hold on to it
  // after it is freed here.
  if (packet == nullptr || av_new_packet(packet, static_cast<int>(length)) < 0) {
    av_packet_free(&packet);
    return E_OUTOFMEMORY;
  }
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (length > 0) std::memcpy(packet->data, data, static_cast<std::size_t>(length));
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  // A sample may have a start but no stop, which is a success code other than S_OK; the duration
  // then stays unset. With no time at all pts keeps its "no value" mark.
  const HRESULT timed = sample->GetTime(&start, &stop);
  if (SUCCEEDED(timed)) {
    packet->pts = start;
    if (timed == S_OK) packet->duration = stop - start;
  }
  LONGLONG decodeStart = 0;
  LONGLONG decodeStop = 0;
  // The media time of a sample carries its decode time, which differs from pts where pictures are
  // reordered.
  if (SUCCEEDED(sample->GetMediaTime(&decodeStart, &decodeStop))) packet->dts = decodeStart;
  if (sample->IsSyncPoint() == S_OK) packet->flags |= AV_PKT_FLAG_KEY;
  // A packet the decoder cannot read is skipped; the stream goes on.
  avcodec_send_packet(codec_, packet);
  av_packet_free(&packet);
  return ReceiveFrames();
}

// One packet may yield no frame or several, so this reads until the decoder has no more to give.
// Emptying it after each packet also makes room for the next one. Any decoder result other than a
// frame ends the loop quietly; only a failed delivery is returned.
HRESULT DecoderFilter::ReceiveFrames() {
  while (avcodec_receive_frame(codec_, frame_) == 0) {
    const HRESULT hr = DeliverFrame(*frame_);
    // Released before the result is checked, so a failed delivery does not keep the picture's
    // buffers.
    av_frame_unref(frame_);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// The null packet makes the decoder give up the frames it holds back; the resampler follows, since
// those frames still pass through it. A drained decoder takes no more packets until it is flushed,
// so that is done even when delivery failed. The end of stream goes out after the last data.
HRESULT DecoderFilter::OnEndOfStream() {
  if (codec_ != nullptr && output_->IsConnected()) {
    avcodec_send_packet(codec_, nullptr);
    HRESULT hr = ReceiveFrames();
    if (SUCCEEDED(hr) && !video_) hr = DrainResampler();
    // Ready for more after a seek.
    avcodec_flush_buffers(codec_);
    if (FAILED(hr)) return hr;
  }
  return output_->DeliverEndOfStream();
}

// The resampler still holds samples from the old position, so it is dropped and built again at the
// next frame. Without a valid timeline the next stamped sound sets a new base, and the next sample
// delivered is marked as a discontinuity.
void DecoderFilter::OnFlush() {
  if (codec_ != nullptr) avcodec_flush_buffers(codec_);
  swr_free(&resampler_);
  resamplerFormat_ = -1;
  timelineValid_ = false;
  discontinuity_ = true;
}

HRESULT DecoderFilter::DeliverFrame(const AVFrame& frame) {
  return video_ ? DeliverPicture(frame) : DeliverSound(frame);
}

HRESULT DecoderFilter::DeliverPicture(const AVFrame& frame) {
  REFERENCE_TIME start = frame.best_effort_timestamp;
  // The frame's own duration comes first, then the agreed frame time, then 1/25 second.
  REFERENCE_TIME length = frame.pkt_duration > 0 ? frame.pkt_duration : picture_.frameTime;
  if (length <= 0) length = kDefaultFrameTime;
  // Pictures outside the segment are dropped only now, as later ones may need them for decoding.
  // With a length of 400000, a start of -400000 ends at 0 and is dropped, while -399999 still
  // reaches into the segment and is kept. A picture without a time stamp passes.
  if (start != AV_NOPTS_VALUE && (start + length <= 0 || start >= SegmentLength())) return S_OK;

  ComPtr<IMediaSample> sample;
  const long bytes = RawVideoFrameBytes(picture_.kind, picture_.width, picture_.height);
  HRESULT hr = output_->GetDeliveryBuffer(bytes, sample.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  std::uint8_t* planes[4];
  int linesizes[4];
  RawVideoPlanes(picture_, buffer, planes, linesizes);
  // A picture format that cannot be converted is skipped.
  const AVFrame* shown = turns_ == 0 ? &frame : Upright(frame);
  if (shown == nullptr) return S_OK;
  if (picture_.kind == RawVideo::RGB24) {
    if (!ConvertRgb(*shown, planes, linesizes)) return S_OK;
  } else {
    // The converter gets 4:2:0 of the agreed size and does the change of matrix, so As420 must
    // leave the colours alone.
    const AVFrame* yuv = As420(*shown);
    if (yuv == nullptr || !converter_->Convert(*yuv, picture_, planes, linesizes)) return S_OK;
  }
  sample->SetActualDataLength(bytes);
  if (start != AV_NOPTS_VALUE) {
    REFERENCE_TIME stop = start + length;
    sample->SetTime(&start, &stop);
  }
  sample->SetSyncPoint(TRUE);
  // Cleared only when a sample goes out: if a picture is skipped above, the mark stays for the
  // next one.
  sample->SetDiscontinuity(discontinuity_);
  discontinuity_ = false;
  return output_->Deliver(sample.Get());
}

// The picture as 8-bit 4:2:0 of the agreed size, its range kept; the frame
// itself when it is one already.
const AVFrame* DecoderFilter::As420(const AVFrame& frame) {
  const auto format = static_cast<AVPixelFormat>(frame.format);
  if ((format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) &&
      frame.width == picture_.width && frame.height == picture_.height) {
    return &frame;
  }
  // Returns the same context while the parameters match, otherwise frees it and makes a new one,
  // so the result must replace scaler_ even when it is null.
  scaler_ = sws_getCachedContext(scaler_, frame.width, frame.height, format, picture_.width,
                                 picture_.height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr,
                                 nullptr);
  if (scaler_ == nullptr) return nullptr;
  const bool full = IsFullRange(frame);
  const int* table = sws_getCoefficients(SWS_CS_DEFAULT);
  // The same table and range on both sides keep the scaler from changing levels; only size and
  // sampling change.
  sws_setColorspaceDetails(scaler_, table, full ? 1 : 0, table, full ? 1 : 0, 0, 1 << 16, 1 << 16);
  if (!FitFrame(picture420_, AV_PIX_FMT_YUV420P, picture_.width, picture_.height)) return nullptr;
  // The pixel format no longer tells full from limited range, so the frame has to carry it for the
  // converter.
  picture420_->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, picture420_->data,
            picture420_->linesize);
  // The frame belongs to picture420_ and is overwritten by the next call.
  return picture420_.get();
}

// The picture turned upright: first brought, at its own size, to 8-bit
// 4:2:0 (its range kept) or to packed BGR for the RGB24 output, the layouts
// that TurnPicture knows.
const AVFrame* DecoderFilter::Upright(const AVFrame& frame) {
  // The result is the filter's own frame, valid until the next call. Null means that the picture
  // could not be converted or turned, and DeliverPicture skips it.
  const auto format = static_cast<AVPixelFormat>(frame.format);
  const bool rgb = picture_.kind == RawVideo::RGB24;
  const bool ready = rgb ? format == AV_PIX_FMT_BGR24
                         : format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
  const AVFrame* plain = &frame;
  if (!ready) {
    const AVPixelFormat target = rgb ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_YUV420P;
    // This context is separate from scaler_ because one picture may need both; sharing one would
    // rebuild it twice per picture. The size does not change here, so point sampling is enough.
    uprightScaler_ =
        sws_getCachedContext(uprightScaler_, frame.width, frame.height, format, frame.width,
                             frame.height, target, SWS_POINT, nullptr, nullptr, nullptr);
    if (uprightScaler_ == nullptr || !FitFrame(plain_, target, frame.width, frame.height)) {
      return nullptr;
    }
    const bool full = !rgb && IsFullRange(frame);
    if (!rgb) {
      const int* table = sws_getCoefficients(SWS_CS_DEFAULT);
      sws_setColorspaceDetails(uprightScaler_, table, full ? 1 : 0, table, full ? 1 : 0, 0, 1 << 16,
                               1 << 16);
    }
    plain_->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    sws_scale(uprightScaler_, frame.data, frame.linesize, 0, frame.height, plain_->data,
              plain_->linesize);
    plain = plain_.get();
  }
  const bool across = turns_ % 2 != 0;
  // A 1920x1080 frame turned once needs a 1080x1920 target. If the result differs from the agreed
  // size, As420 or ConvertRgb scales it afterwards.
  if (!FitFrame(upright_, static_cast<AVPixelFormat>(plain->format),
                across ? plain->height : plain->width, across ? plain->width : plain->height)) {
    return nullptr;
  }
  upright_->color_range = plain->color_range;
  return TurnPicture(*plain, turns_, upright_.get()) ? upright_.get() : nullptr;
}

// RGB pictures into the RGB24 output.
bool DecoderFilter::ConvertRgb(const AVFrame& frame, std::uint8_t* planes[4], int linesizes[4]) {
  // The target is BGR because RGB24 in DirectShow stores blue first. It writes straight into the
  // sample's buffer.
  scaler_ = sws_getCachedContext(
      scaler_, frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), picture_.width,
      picture_.height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (scaler_ == nullptr) return false;
  sws_scale(scaler_, frame.data, frame.linesize, 0, frame.height, planes, linesizes);
  return true;
}

// Keeps the resampler while the incoming format, rate and layout stay the same, since a new one
// would lose the samples held back. Streams may change these midway, so it is asked for every
// frame.
bool DecoderFilter::ConfigureResampler(const AVFrame& frame) {
  if (resampler_ != nullptr && frame.format == resamplerFormat_ &&
      frame.sample_rate == resamplerRate_ &&
      av_channel_layout_compare(&frame.ch_layout, &resamplerLayout_) == 0) {
    return true;
  }
  swr_free(&resampler_);
  AVChannelLayout outLayout{};
  av_channel_layout_default(&outLayout, pcm_.channels);
  const int ret =
      swr_alloc_set_opts2(&resampler_, &outLayout, AV_SAMPLE_FMT_S16, pcm_.sampleRate,
                          const_cast<AVChannelLayout*>(&frame.ch_layout),
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&outLayout);
  if (ret < 0 || swr_init(resampler_) < 0) {
    // With resampler_ null again, the next frame makes a new attempt.
    swr_free(&resampler_);
    return false;
  }
  resamplerFormat_ = frame.format;
  resamplerRate_ = frame.sample_rate;
  av_channel_layout_uninit(&resamplerLayout_);
  av_channel_layout_copy(&resamplerLayout_, &frame.ch_layout);
  return true;
}

HRESULT DecoderFilter::DeliverSound(const AVFrame& frame) {
  if (!ConfigureResampler(frame)) return S_OK;
  const REFERENCE_TIME stamp = frame.best_effort_timestamp;
  if (stamp != AV_NOPTS_VALUE) {
    // The resampler holds back some input; its output starts that much earlier.
    const REFERENCE_TIME held = swr_get_delay(resampler_, kUnitsPerSecond);
    const REFERENCE_TIME expected =
        timelineBase_ + SamplesToTime(timelineSamples_, pcm_.sampleRate);
    // Small differences are ignored, so rounded stamps cause no gaps or overlaps. With a base of 0
    // and 48000 samples counted at 48000 Hz, 10000000 is expected: an output start of 10500000 is
    // 500000 off and keeps the timeline, while 11500000 is 1500000 off and starts a new one. A
    // frame without a stamp simply continues.
    if (!timelineValid_ || std::llabs(stamp - held - expected) > kSoundJump) {
      timelineBase_ = stamp - held;
      timelineSamples_ = 0;
      timelineValid_ = true;
    }
  }
  // extended_data, unlike data, reaches all planes when planar sound has more than eight channels.
  return Resample(const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
}

HRESULT DecoderFilter::DrainResampler() {
  // No input asks the resampler for the samples it still holds; after a flush there may be no
  // resampler and nothing to drain.
  return resampler_ != nullptr ? Resample(nullptr, 0) : S_OK;
}

HRESULT DecoderFilter::Resample(const std::uint8_t** input, int count) {
  // An upper bound that counts held-back samples too; swr_convert then tells how many were really
  // written.
  const int room = swr_get_out_samples(resampler_, count);
  if (room <= 0) return S_OK;
  ComPtr<IMediaSample> sample;
  // Two bytes for each 16-bit sample of each channel.
  HRESULT hr =
      output_->GetDeliveryBuffer(room * pcm_.channels * 2, sample.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  const int converted = swr_convert(resampler_, &buffer, room, input, count);
  return converted > 0 ? DeliverPcm(sample.Get(), converted) : S_OK;
}

// Places count converted samples on the timeline, cut to the segment.
HRESULT DecoderFilter::DeliverPcm(IMediaSample* sample, int count) {
  const int rate = pcm_.sampleRate;
  const int frameBytes = pcm_.channels * 2;
  REFERENCE_TIME start = timelineBase_ + SamplesToTime(timelineSamples_, rate);
  int skip = 0;
  if (start < 0) {
    // Rounded up so that no kept sample starts before 0. At 48000 Hz a start of -1000 is 4.8
    // samples, so 5 are cut.
    skip = static_cast<int>(
        std::min<std::int64_t>(count, av_rescale_rnd(-start, rate, kUnitsPerSecond, AV_ROUND_UP)));
    // The first sample kept starts the segment exactly: the timeline moves
    // by the part of a sample that the cut leaves over.
    const REFERENCE_TIME kept = timelineBase_ + SamplesToTime(timelineSamples_ + skip, rate);
    // Five samples last 1042 units, so with a base of -1000 the first one kept would start at 42;
    // moving the base to -1042 puts it at 0. When the whole buffer is cut, the base stays, as the
    // segment start is still ahead.
    if (skip < count) timelineBase_ -= kept;
    start = timelineBase_ + SamplesToTime(timelineSamples_ + skip, rate);
  }
  // Counts cut samples as well, and before any return below, because the timeline follows what the
  // resampler produced and not what was delivered.
  timelineSamples_ += count;
  const REFERENCE_TIME length = SegmentLength();
  int keep = count - skip;
  if (start >= length) keep = 0;
  if (keep > 0 && start + SamplesToTime(keep, rate) > length) {
    // Keeps the samples that fit before the segment end, to the nearest one: 1000 units left at
    // 48000 Hz are 4.8 samples, so 5 are kept.
    keep = static_cast<int>(av_rescale(length - start, rate, kUnitsPerSecond));
  }
  if (keep <= 0) return S_OK;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  // The kept part moves to the front of the buffer, where a sample's data must begin; the two
  // ranges may overlap, so memcpy would not do.
  if (skip > 0) std::memmove(buffer, buffer + skip * frameBytes, std::size_t(keep) * frameBytes);
  sample->SetActualDataLength(keep * frameBytes);
  REFERENCE_TIME stop = start + SamplesToTime(keep, rate);
  sample->SetTime(&start, &stop);
  sample->SetSyncPoint(TRUE);
  sample->SetDiscontinuity(discontinuity_);
  discontinuity_ = false;
  return output_->Deliver(sample);
}
