#include "outside/encoder/StreamWriters.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace encoder {

namespace {

constexpr std::uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

bool Fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

CodecPtr NoCodec(std::string* error, const std::string& reason) {
  Fail(error, reason);
  return nullptr;
}

FilePtr CreateFile(const std::string& path) { return FilePtr(std::fopen(path.c_str(), "wb")); }

// What went wrong with a stream's file, with the system's words for it (a
// full disk, a folder that cannot be written): the user can act on those.
std::string FileFailure(const char* what, const std::string& path) {
  const int code = errno;
  std::string reason = std::string(what) + " " + path;
  if (code != 0) reason += std::string(": ") + std::strerror(code);
  return reason;
}

bool WriteBytes(std::FILE* file, const std::uint8_t* data, std::size_t size) {
  return std::fwrite(data, 1, size, file) == size;
}

// Writes every packet the encoder has ready.
bool DrainToFile(AVCodecContext* codec, AVPacket* packet, std::FILE* file) {
  for (;;) {
    const int result = avcodec_receive_packet(codec, packet);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    const bool written = WriteBytes(file, packet->data, packet->size);
    av_packet_unref(packet);
    if (!written) return false;
  }
}

bool WriteZeros(std::FILE* file, std::int64_t count) {
  static const std::uint8_t kZeros[256] = {};
  while (count > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof kZeros));
    if (!WriteBytes(file, kZeros, chunk)) return false;
    count -= static_cast<std::int64_t>(chunk);
  }
  return true;
}

// The vbv_delay of an MPEG picture header at a constant rate: how long (in
// 90 kHz ticks) the picture's header waits in the buffer before it is
// decoded, taken from the buffer model rather than the encoder's, which
// knows nothing of groups coded again. `roomBits` is what the buffer holds
// at decoding time; `stuffing` bytes follow the picture.
void SetVbvDelay(AVPacket* packet, std::int64_t roomBits, std::int64_t stuffing,
                 std::int64_t rate) {
  static const std::uint8_t kPictureStart[4] = {0x00, 0x00, 0x01, 0x00};
  const std::uint8_t* data = packet->data;
  const std::uint8_t* end = data + packet->size;
  const std::uint8_t* start = std::search(data, end, kPictureStart, kPictureStart + 4);
  // The 16-bit field begins 13 bits after the start code, in its fifth byte.
  if (end - start < 8 || rate <= 0) return;
  const std::int64_t before = 8 * (start - data + 4);
  const std::int64_t after = 8 * (end - start - 4 + stuffing);
  std::int64_t delay = (roomBits - before) * 90000 / rate;
  delay = std::max(delay, (after * 90000 + rate - 1) / rate);
  const auto field = static_cast<unsigned>(std::clamp<std::int64_t>(delay, 0, 0xFFFE));
  std::uint8_t* bytes = packet->data + (start - data) + 5;
  bytes[0] = static_cast<std::uint8_t>((bytes[0] & 0xF8) | (field >> 13));
  bytes[1] = static_cast<std::uint8_t>(field >> 5);
  bytes[2] = static_cast<std::uint8_t>((bytes[2] & 0x07) | ((field << 3) & 0xF8));
}

// Closes the file and reports whether everything reached it.
bool CloseFile(FilePtr& file) {
  std::FILE* raw = file.release();
  const bool flushed = std::fflush(raw) == 0 && std::ferror(raw) == 0;
  return std::fclose(raw) == 0 && flushed;
}

void RemoveFile(FilePtr& file, const std::string& path) {
  if (!file) return;
  file.reset();
  std::remove(path.c_str());
}

// Removes a stream's file, open or already closed.
void RemoveWritten(FilePtr& file, const std::string& path) {
  file.reset();
  if (!path.empty()) std::remove(path.c_str());
}

// A buffer of stereo samples in the encoder's format.
class SampleBuffer {
 public:
  SampleBuffer(int count, AVSampleFormat format) {
    if (av_samples_alloc_array_and_samples(&data_, nullptr, 2, std::max(count, 1), format, 0) < 0) {
      data_ = nullptr;
    }
  }
  ~SampleBuffer() {
    if (data_ == nullptr) return;
    av_freep(&data_[0]);
    av_freep(&data_);
  }
  SampleBuffer(const SampleBuffer&) = delete;
  SampleBuffer& operator=(const SampleBuffer&) = delete;
  explicit operator bool() const { return data_ != nullptr; }
  std::uint8_t** Data() { return data_; }

 private:
  std::uint8_t** data_ = nullptr;
};

// Scene-change pictures would start groups of pictures that libavcodec
// cannot close; groups stay whole and closed.
constexpr int kNoSceneChanges = 1000000000;

void ConfigureVideo(AVCodecContext* c, const EncodeSettings& s) {
  c->width = s.width;
  c->height = s.height;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->framerate = s.frameRate;
  c->time_base = av_inv_q(s.frameRate);
  // Display aspect = sample aspect x width / height.
  c->sample_aspect_ratio = av_mul_q(s.displayAspect, AVRational{s.height, s.width});
  c->bit_rate = s.videoBitRate;
  c->rc_max_rate = s.maxBitRate;
  c->rc_min_rate = s.minBitRate;
  c->rc_buffer_size = s.vbvBufferBits;
  // The encoder's own buffer model starts as full as the multiplexer will
  // have filled the decoder's by the first picture.
  c->rc_initial_buffer_occupancy = static_cast<int>(BufferLimits(s).start);
  c->gop_size = s.gopSize;
  c->max_b_frames = s.maxBFrames;
  if (s.maxQuantizer > 0) c->qmax = s.maxQuantizer;
  // Each group of pictures stands alone, so that one can be coded again
  // without touching its neighbours. A closed group must end on a P
  // picture: without the strict length libavcodec starts the next group
  // where the pattern of B pictures no longer fits (13 pictures instead of
  // 15, 16 instead of 18), an I picture, the dearest kind, every 13; with
  // it, the group ends with fewer B pictures at its full length.
  c->flags |= AV_CODEC_FLAG_CLOSED_GOP;
  av_opt_set(c->priv_data, "mpv_flags", "+strict_gop", 0);
  av_opt_set_int(c->priv_data, "sc_threshold", kNoSceneChanges, 0);
  c->mb_decision = s.rateDistortion ? FF_MB_DECISION_RD : FF_MB_DECISION_SIMPLE;
  c->intra_dc_precision = s.intraDcBits - 8;
  c->slices = std::max(1, s.slices);
  c->thread_count = std::clamp(s.threads, 1, c->slices);
  c->thread_type = FF_THREAD_SLICE;
  const bool pal = s.frameRate.num == 25;
  c->color_primaries = pal ? AVCOL_PRI_BT470BG : AVCOL_PRI_SMPTE170M;
  c->color_trc = pal ? AVCOL_TRC_GAMMA28 : AVCOL_TRC_SMPTE170M;
  c->colorspace = pal ? AVCOL_SPC_BT470BG : AVCOL_SPC_SMPTE170M;
  c->color_range = AVCOL_RANGE_MPEG;
  if (s.svcdScanOffset) av_opt_set_int(c->priv_data, "scan_offset", 1, 0);
}

// Above this Lagrange factor libavcodec does not code a picture again when
// it overruns the buffer. A step of that loop raises the factor by up to one
// quantiser code, and MPEG-2's non-linear scale ends at code 28 in
// libavcodec: from 26.5 codes the last step lands on 28 at most.
constexpr int kNonLinearLambdaLimit = 265 * FF_QP2LAMBDA / 10;

// The group's time code in the header counts from its first frame, at the
// nominal rate of the time code (25, or 30 for 29.97 frames per second).
std::string TimeCode(std::int64_t frame, AVRational frameRate) {
  const std::int64_t fps = (frameRate.num + frameRate.den - 1) / frameRate.den;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d",
                static_cast<int>(frame / (fps * 3600) % 24),
                static_cast<int>(frame / (fps * 60) % 60), static_cast<int>(frame / fps % 60),
                static_cast<int>(frame % fps));
  return text;
}

void ConfigureRecoding(AVCodecContext* c, const EncodeSettings& s, const GroupRecoding& how) {
  c->flags |= AV_CODEC_FLAG_QSCALE;
  c->global_quality = CoarsestQuantizer(s) * FF_QP2LAMBDA;
  c->qmin = 1;
  c->qmax = CoarsestQuantizer(s);
  if (!s.mpeg1) {
    av_opt_set_int(c->priv_data, "non_linear_quant", 1, 0);
    av_opt_set_int(c->priv_data, "lmax", kNonLinearLambdaLimit, 0);
  }
  // libavcodec takes 0 for "three quarters full".
  c->rc_initial_buffer_occupancy = static_cast<int>(std::max<std::int64_t>(1, how.bufferBits));
  av_opt_set(c->priv_data, "gop_timecode", TimeCode(how.firstFrame, s.frameRate).c_str(), 0);
}

}  // namespace

CodecPtr OpenVideoCodec(const EncodeSettings& settings, std::string* error,
                        const GroupRecoding* recoding) {
  const AVCodec* codec =
      avcodec_find_encoder(settings.mpeg1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO);
  if (codec == nullptr) return NoCodec(error, "no MPEG video encoder");
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context) return NoCodec(error, "out of memory");
  ConfigureVideo(context.get(), settings);
  if (recoding != nullptr) ConfigureRecoding(context.get(), settings, *recoding);
  const int result = avcodec_open2(context.get(), codec, nullptr);
  if (result < 0) return NoCodec(error, "video encoder: " + AvError(result));
  return context;
}

CodecPtr OpenAudioCodec(const EncodeSettings& settings, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder(settings.ac3 ? AV_CODEC_ID_AC3 : AV_CODEC_ID_MP2);
  if (codec == nullptr || codec->sample_fmts == nullptr) {
    return NoCodec(error, "no audio encoder");
  }
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context) return NoCodec(error, "out of memory");
  context->sample_fmt = codec->sample_fmts[0];
  context->sample_rate = settings.sampleRate;
  context->bit_rate = settings.audioBitRate;
  context->time_base = AVRational{1, settings.sampleRate};
  av_channel_layout_default(&context->ch_layout, 2);
  const int result = avcodec_open2(context.get(), codec, nullptr);
  if (result < 0) return NoCodec(error, "audio encoder: " + AvError(result));
  return context;
}

VideoStreamWriter::VideoStreamWriter() = default;

VideoStreamWriter::~VideoStreamWriter() { Discard(); }

bool VideoStreamWriter::Open(const EncodeSettings& settings, const std::string& path,
                             std::string* error) {
  settings_ = settings;
  codec_ = OpenVideoCodec(settings, error);
  if (!codec_) return false;
  buffer_ = VideoBufferModel(BufferLimits(settings));
  errno = 0;
  file_ = CreateFile(path);
  if (!file_) return Fail(error, FileFailure("cannot create", path));
  path_ = path;
  return true;
}

// Collects the pictures the encoder has ready; a picture that starts a
// group completes the one before.
bool VideoStreamWriter::Drain() {
  for (;;) {
    PacketPtr packet(av_packet_alloc());
    if (!packet) return Fail(&error_, "out of memory");
    const int result = avcodec_receive_packet(codec_.get(), packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return Fail(&error_, "video encoding failed");
    const bool opensGroup = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (opensGroup && !group_.empty()) {
      if (WantsCoarserMeans()) return StartAgainWithCoarserMeans();
      if (!Commit()) return false;
    }
    group_.push_back(ToCodedPicture(std::move(packet)));
  }
}

bool VideoStreamWriter::Write(const AVFrame* frame) {
  if (!file_) return false;
  FramePtr kept(av_frame_clone(frame));
  if (!kept) return Fail(&error_, "out of memory");
  frames_.push_back(std::move(kept));
  if (avcodec_send_frame(codec_.get(), frame) < 0) return Fail(&error_, "video encoding failed");
  return Drain();
}

// Below this mean quantiser scale of the first group the finer block means
// pay for themselves; above it the steps of the cosine coefficients dwarf
// those of the means, and the bits the finer means cost are better spent on
// the coefficients. Measured on noise at a DVD's peak rate: at a mean scale
// near 2 (dark, flat scenes) 10 bits gain 0.15 dB, near 4 the two are even,
// from 7 on 8 bits gain 0.02 to 0.03 dB.
constexpr double kCoarseGroupScale = 5.0;

// The precision of the means is one choice for the whole stream, made on the
// first group, which tells how hard the clip is for its rate.
bool VideoStreamWriter::WantsCoarserMeans() const {
  if (firstGroupSeen_ || settings_.intraDcBits <= 8) return false;
  double lambdas = 0;
  for (const CodedPicture& picture : group_) lambdas += picture.lambda;
  return lambdas / static_cast<double>(group_.size()) >= kCoarseGroupScale * FF_QP2LAMBDA;
}

// Codes the stream from its first frame again, with 8-bit means. Nothing is
// written yet: the first group is still held, and with it every frame given.
bool VideoStreamWriter::StartAgainWithCoarserMeans() {
  firstGroupSeen_ = true;
  settings_.intraDcBits = 8;
  codec_ = OpenVideoCodec(settings_, &error_);
  if (!codec_) return false;
  group_.clear();
  std::deque<FramePtr> given = std::move(frames_);
  frames_.clear();
  for (const FramePtr& frame : given) {
    if (!Write(frame.get())) return false;
  }
  return true;
}

// Checks the completed group against the buffer, codes it again where it
// would overrun it, and writes it; its frames are then let go.
bool VideoStreamWriter::Commit() {
  firstGroupSeen_ = true;
  std::int64_t first = INT64_MAX;
  std::int64_t last = INT64_MIN;
  for (const CodedPicture& picture : group_) {
    first = std::min(first, picture.frame);
    last = std::max(last, picture.frame);
  }
  const std::vector<bool> over = Overruns(buffer_, group_);
  if (std::any_of(over.begin(), over.end(), [](bool b) { return b; })) {
    std::vector<const AVFrame*> frames;
    for (const FramePtr& frame : frames_)
      if (frame->pts >= first && frame->pts <= last) frames.push_back(frame.get());
    std::vector<CodedPicture> recoded = RecodeGroup(settings_, frames, group_, buffer_, &error_);
    if (recoded.empty()) return false;
    group_ = std::move(recoded);
  }
  const bool written = WriteGroup();
  group_.clear();
  while (!frames_.empty() && frames_.front()->pts <= last) frames_.pop_front();
  return written;
}

bool VideoStreamWriter::WriteGroup() {
  const VideoBufferLimits& limits = buffer_.Limits();
  for (CodedPicture& picture : group_) {
    AVPacket* packet = picture.packet.get();
    const std::int64_t bits = std::int64_t{packet->size} * 8;
    const std::int64_t stuffing = (std::max<std::int64_t>(0, buffer_.Floor() - bits) + 7) / 8;
    if (limits.constantRate) SetVbvDelay(packet, buffer_.Room(), stuffing, limits.rate);
    if (!buffer_.Remove(bits + stuffing * 8)) {
      // Cannot happen: the group coder leaves nothing that overruns.
      std::fprintf(stderr, "ZUVIVIREZED.DLL: picture %lld overruns the video buffer\n",
                   static_cast<long long>(picture.frame));
    }
    errno = 0;
    if (!WriteBytes(file_.get(), packet->data, static_cast<std::size_t>(packet->size)) ||
        !WriteZeros(file_.get(), stuffing)) {
      return Fail(&error_, FileFailure("cannot write", path_));
    }
    if (packet->size >= 4) std::memcpy(lastBytes_, packet->data + packet->size - 4, 4);
    if (stuffing > 0) std::memset(lastBytes_, 0, sizeof lastBytes_);
  }
  return true;
}

bool VideoStreamWriter::Finish() {
  if (!file_) return false;
  if (avcodec_send_frame(codec_.get(), nullptr) < 0 || !Drain()) return false;
  if (!group_.empty() && !Commit()) return false;
  // Players and multiplexers expect the stream to end with a sequence end.
  errno = 0;
  if (std::memcmp(lastBytes_, kSequenceEndCode, 4) != 0 &&
      !WriteBytes(file_.get(), kSequenceEndCode, sizeof kSequenceEndCode)) {
    return Fail(&error_, FileFailure("cannot write", path_));
  }
  return CloseFile(file_) || Fail(&error_, FileFailure("cannot write", path_));
}

void VideoStreamWriter::Discard() { RemoveFile(file_, path_); }

void VideoStreamWriter::Remove() { RemoveWritten(file_, path_); }

AudioStreamWriter::~AudioStreamWriter() {
  Discard();
  if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
}

bool AudioStreamWriter::Open(const EncodeSettings& settings, const std::string& path,
                             std::string* error) {
  codec_ = OpenAudioCodec(settings, error);
  if (!codec_) return false;
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  fifo_ = av_audio_fifo_alloc(codec_->sample_fmt, 2, codec_->frame_size * 4);
  if (!packet_ || !frame_ || fifo_ == nullptr) return Fail(error, "out of memory");
  errno = 0;
  file_ = CreateFile(path);
  if (!file_) return Fail(error, FileFailure("cannot create", path));
  path_ = path;
  return true;
}

bool AudioStreamWriter::PrepareResampler(int channels, int rate) {
  if (swr_ && channels == inChannels_ && rate == inRate_) return true;
  swr_.reset();
  if (channels <= 0 || rate <= 0) return false;
  AVChannelLayout inLayout;
  av_channel_layout_default(&inLayout, channels);
  SwrContext* swr = nullptr;
  const int result =
      swr_alloc_set_opts2(&swr, &codec_->ch_layout, codec_->sample_fmt, codec_->sample_rate,
                          &inLayout, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
  av_channel_layout_uninit(&inLayout);
  SwrPtr owned(swr);
  if (result < 0 || swr_init(swr) < 0) return false;
  swr_ = std::move(owned);
  inChannels_ = channels;
  inRate_ = rate;
  return true;
}

// Puts converted samples into the FIFO, up to the limit, and encodes every
// full frame.
bool AudioStreamWriter::Take(std::uint8_t** data, int count) {
  const std::int64_t room = std::max<std::int64_t>(0, limit_ - position_);
  count = static_cast<int>(std::min<std::int64_t>(count, room));
  if (count > 0 && av_audio_fifo_write(fifo_, reinterpret_cast<void**>(data), count) < count) {
    return false;
  }
  position_ += count;
  return EncodeFull(false);
}

bool AudioStreamWriter::Write(const std::int16_t* samples, int count, int channels, int rate) {
  if (!file_ || !PrepareResampler(channels, rate)) return false;
  if (count <= 0) return true;
  const int capacity = swr_get_out_samples(swr_.get(), count);
  SampleBuffer converted(capacity, codec_->sample_fmt);
  if (!converted) return false;
  const std::uint8_t* in[1] = {reinterpret_cast<const std::uint8_t*>(samples)};
  const int produced = swr_convert(swr_.get(), converted.Data(), capacity, in, count);
  return produced >= 0 && Take(converted.Data(), produced);
}

bool AudioStreamWriter::WriteSilence(std::int64_t count) {
  if (!file_) return false;
  constexpr int kChunk = 4096;
  SampleBuffer silence(kChunk, codec_->sample_fmt);
  if (!silence) return false;
  av_samples_set_silence(silence.Data(), 0, kChunk, 2, codec_->sample_fmt);
  bool ok = true;
  while (ok && count > 0 && position_ < limit_) {
    const int n = static_cast<int>(std::min<std::int64_t>(count, kChunk));
    ok = Take(silence.Data(), n);
    count -= n;
  }
  return ok;
}

bool AudioStreamWriter::EncodeFull(bool flushPartial) {
  const int frameSize = codec_->frame_size;
  while (av_audio_fifo_size(fifo_) >= frameSize ||
         (flushPartial && av_audio_fifo_size(fifo_) > 0)) {
    frame_->nb_samples = frameSize;
    frame_->format = codec_->sample_fmt;
    frame_->sample_rate = codec_->sample_rate;
    if (av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout) < 0 ||
        av_frame_get_buffer(frame_.get(), 0) < 0) {
      return false;
    }
    // A last short frame is filled up with silence.
    av_samples_set_silence(frame_->extended_data, 0, frameSize, 2, codec_->sample_fmt);
    av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame_->extended_data), frameSize);
    frame_->pts = pts_;
    pts_ += frameSize;
    const int sent = avcodec_send_frame(codec_.get(), frame_.get());
    av_frame_unref(frame_.get());
    if (sent < 0 || !Drain()) return false;
  }
  return true;
}

bool AudioStreamWriter::Drain() {
  errno = 0;
  if (DrainToFile(codec_.get(), packet_.get(), file_.get())) return true;
  if (std::ferror(file_.get()) != 0) Fail(&error_, FileFailure("cannot write", path_));
  return false;
}

bool AudioStreamWriter::Finish(std::int64_t total) {
  if (!file_) return false;
  limit_ = total;
  // What the resampler still holds belongs before the padding.
  const int pending = swr_ ? swr_get_out_samples(swr_.get(), 0) : 0;
  if (pending > 0) {
    SampleBuffer rest(pending, codec_->sample_fmt);
    if (!rest) return false;
    const int produced = swr_convert(swr_.get(), rest.Data(), pending, nullptr, 0);
    if (produced < 0 || !Take(rest.Data(), produced)) return false;
  }
  if (position_ < total && !WriteSilence(total - position_)) return false;
  if (!EncodeFull(true)) return false;
  if (avcodec_send_frame(codec_.get(), nullptr) < 0 || !Drain()) return false;
  errno = 0;
  return CloseFile(file_) || Fail(&error_, FileFailure("cannot write", path_));
}

void AudioStreamWriter::Discard() { RemoveFile(file_, path_); }

void AudioStreamWriter::Remove() { RemoveWritten(file_, path_); }

}  // namespace encoder
