/*
 * Support for the encoder tests: it makes clips, feeds them to an encoder and measures the streams
 * that come out. Feeding and measuring share one decoding path: a file is opened, a decoder is set
 * up for each wanted stream, and DecodeAll hands every decoded frame to that stream's handler.
 * FeedClip's handlers convert frames and push them into a ClipEncoder, while the reading
 * functions' handlers count frames or copy one picture. EncodeClip runs a whole encode in the
 * order the engine is driven here: settings first, then Open, the frames and Finish. Unreadable
 * files give empty facts or pictures, so a test fails on its expectations and not by crashing.
 */
#include "tests/encoder/EncoderTestSupport.h"

#include <gtest/gtest.h>

#include "outside/encoder/AvHandles.h"
#include "tests/support/TestSupport.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>

namespace encodertest {

using encoder::CodecPtr;
using encoder::FramePtr;
using encoder::PacketPtr;
using encoder::SwrPtr;
using encoder::SwsPtr;

namespace {

struct InputFree {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using InputPtr = std::unique_ptr<AVFormatContext, InputFree>;

// avformat_open_input frees its context itself when it fails, so ownership passes to the InputPtr
// only after success. From there every return closes the file.
InputPtr OpenInput(const std::string& path) {
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
  InputPtr input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return nullptr;
  return input;
}

CodecPtr OpenDecoder(const AVStream* stream) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  CodecPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) {
    return nullptr;
  }
  // Lets the decoder interpret packet timestamps in the stream's own units, the ones FrameTime
  // later converts from.
  context->pkt_timebase = stream->time_base;
  // Zero lets libavcodec pick the thread count. Threaded decoders give frames back late, which is
  // one reason DecodeAll has to drain them.
  context->thread_count = 0;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return nullptr;
  return context;
}

// One decoder per wanted stream; every decoded frame goes to its handler,
// which returns false to stop.
struct DecodedStream {
  int index = -1;
  CodecPtr codec;
  std::function<bool(AVFrame*)> onFrame;
};

// Hands out every frame the decoder has ready. True means it wants more input or is fully drained;
// false means a decoding error or a handler that asked to stop. The frame is released after each
// handler call, so a handler must copy what it wants to keep.
bool Receive(DecodedStream& s, AVFrame* frame) {
  for (;;) {
    const int result = avcodec_receive_frame(s.codec.get(), frame);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    const bool go_on = s.onFrame(frame);
    av_frame_unref(frame);
    if (!go_on) return false;
  }
}

// Reads packets until the input ends, a decoder fails or a handler returns false. The last two
// both give false, so callers that stop early on purpose, such as DecodeYuv, ignore the result.
bool DecodeAll(AVFormatContext* input, std::vector<DecodedStream*> streams) {
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  bool ok = true;
  while (ok && av_read_frame(input, packet.get()) >= 0) {
    for (DecodedStream* s : streams) {
      if (s->index != packet->stream_index) continue;
      // Receive empties the decoder until it asks for more, so the next packet is not refused
      // because of frames still waiting.
      ok = avcodec_send_packet(s->codec.get(), packet.get()) >= 0 && Receive(*s, frame.get());
    }
    av_packet_unref(packet.get());
  }
  for (DecodedStream* s : streams) {
    // A null packet starts draining: pictures held back for reordering or by decoder threads come
    // out now. Without it the last frames would be missing from every count. After an error or a
    // stop nothing is drained.
    if (ok && avcodec_send_packet(s->codec.get(), nullptr) >= 0) ok = Receive(*s, frame.get());
  }
  return ok;
}

// The frame's time in seconds, for example 5 ticks of 1/25 give 0.2. A frame without a timestamp
// counts as time 0.
double FrameTime(const AVFrame* frame, const AVStream* stream) {
  const std::int64_t pts = frame->best_effort_timestamp;
  return pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(stream->time_base);
}

// Converts a decoded picture to the receiver's format and pushes it.
class PictureFeeder {
 public:
  explicit PictureFeeder(AVPixelFormat format) : format_(format) {}
  bool Push(encoder::ClipEncoder& engine, const AVFrame* frame, double time) {
    // Scaler and buffer are made once from the first frame, so all later frames must have its size
    // and pixel format. The size stays unchanged; only the format is converted.
    if (!sws_) {
      sws_.reset(sws_getContext(frame->width, frame->height,
                                static_cast<AVPixelFormat>(frame->format), frame->width,
                                frame->height, format_, SWS_POINT, nullptr, nullptr, nullptr));
      buffer_.resize(static_cast<std::size_t>(
          av_image_get_buffer_size(format_, frame->width, frame->height, 1)));
    }
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    // The alignment of 1 must match the one used to size the buffer, or the planes would reach
    // past its end.
    av_image_fill_arrays(planes, strides, buffer_.data(), format_, frame->width, frame->height, 1);
    sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, planes, strides);
    encoder::SourcePicture picture;
    picture.format = format_;
    picture.width = frame->width;
    picture.height = frame->height;
    for (int i = 0; i < 4; ++i) {
      picture.planes[i] = planes[i];
      picture.strides[i] = strides[i];
    }
    if (format_ == AV_PIX_FMT_BGR24) {
      // RGB24 from a receiver is stored bottom-up: hand over the last row
      // with a negative stride, as the graph adapter does.
      std::vector<std::uint8_t> flipped(buffer_.size());
      const int row = strides[0];
      // With 120 rows, row 0 is copied to row 119. The picture then points at row 119 and steps
      // backwards, so the engine still reads the top row first.
      for (int y = 0; y < frame->height; ++y) {
        std::memcpy(&flipped[static_cast<std::size_t>(frame->height - 1 - y) * row],
                    &buffer_[static_cast<std::size_t>(y) * row], row);
      }
      picture.planes[0] = flipped.data() + static_cast<std::size_t>(frame->height - 1) * row;
      picture.strides[0] = -row;
      return engine.PushVideo(picture, time);
    }
    return engine.PushVideo(picture, time);
  }

 private:
  AVPixelFormat format_;
  SwsPtr sws_;
  std::vector<std::uint8_t> buffer_;
};

class SampleFeeder {
 public:
  explicit SampleFeeder(int rate) : rate_(rate) {}
  bool Push(encoder::ClipEncoder& engine, const AVFrame* frame, double time) {
    // Sound with more than two channels is mixed down to stereo; mono stays mono.
    const int channels = std::min(2, frame->ch_layout.nb_channels);
    if (!swr_) {
      AVChannelLayout out;
      av_channel_layout_default(&out, channels);
      AVChannelLayout layout{};
      av_channel_layout_copy(&layout, &frame->ch_layout);
      SwrContext* swr = nullptr;
      swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, rate_, &layout,
                          static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                          nullptr);
      av_channel_layout_uninit(&layout);
      swr_.reset(swr);
      if (!swr_ || swr_init(swr_.get()) < 0) return false;
    }
    // An upper bound that includes samples the resampler still holds. The block carries the count
    // really produced: 1024 samples going from 48000 to 44100 Hz make about 941.
    const int capacity = swr_get_out_samples(swr_.get(), frame->nb_samples);
    std::vector<std::int16_t> out(static_cast<std::size_t>(capacity) * channels);
    std::uint8_t* outPlanes[1] = {reinterpret_cast<std::uint8_t*>(out.data())};
    const int produced =
        swr_convert(swr_.get(), outPlanes, capacity,
                    const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    if (produced < 0) return false;
    encoder::AudioBlock block{out.data(), produced, channels, rate_, time};
    return engine.PushAudio(block);
  }

 private:
  int rate_;
  SwrPtr swr_;
};

// Negative when the file has no such stream; callers take that as the stream being absent.
int StreamOf(AVFormatContext* input, AVMediaType type) {
  return av_find_best_stream(input, type, -1, -1, nullptr, 0);
}

// The file with a decoder for its main stream of the type.
struct OpenedStream {
  InputPtr input;
  DecodedStream decoded;
  // Points into the input's own stream list, so it is valid only while input is open.
  const AVStream* stream = nullptr;
};

bool OpenStream(const std::string& path, AVMediaType type, OpenedStream* out) {
  out->input = OpenInput(path);
  if (!out->input) return false;
  out->decoded.index = StreamOf(out->input.get(), type);
  if (out->decoded.index < 0) return false;
  out->stream = out->input->streams[out->decoded.index];
  out->decoded.codec = OpenDecoder(out->stream);
  return out->decoded.codec != nullptr;
}

}  // namespace

StreamPaths PathsFor(const std::string& stem, Disc disc) {
  if (disc == Disc::DvdPal || disc == Disc::DvdNtsc) return {stem + ".ac3", stem + ".mpg"};
  return {stem + "_aud.mpa", stem + "_vid.mpg"};
}

// Rows stand in the order of the Disc values, because tests index the table with them. The last
// column is the length of one audio frame: 0.032 s for AC-3 and about 0.026 s for Layer II.
const DiscFacts kDiscTable[4] = {
    {"DVD PAL", Disc::DvdPal, AV_CODEC_ID_MPEG2VIDEO, 720, 576, 25.0, AV_CODEC_ID_AC3, 48000,
     1536.0 / 48000},
    {"DVD NTSC", Disc::DvdNtsc, AV_CODEC_ID_MPEG2VIDEO, 720, 480, 30000.0 / 1001, AV_CODEC_ID_AC3,
     48000, 1536.0 / 48000},
    {"SVCD", Disc::Svcd, AV_CODEC_ID_MPEG2VIDEO, 480, 576, 25.0, AV_CODEC_ID_MP2, 44100,
     1152.0 / 44100},
    {"VCD", Disc::Vcd, AV_CODEC_ID_MPEG1VIDEO, 352, 288, 25.0, AV_CODEC_ID_MP2, 44100,
     1152.0 / 44100},
};

void ExpectDiscStreams(const DiscFacts& disc, const StreamPaths& paths, double seconds,
                       int firstLuma) {
  const StreamFacts video = ReadVideoFacts(paths.video);
  EXPECT_EQ(video.codec, disc.videoCodec);
  EXPECT_EQ(video.width, disc.width);
  EXPECT_EQ(video.height, disc.height);
  EXPECT_NEAR(video.frameRate, disc.fps, 0.001);
  EXPECT_NEAR(video.displayAspect, 4.0 / 3.0, 0.01);
  // The picture count must be exact: 0.8 s gives 20 pictures at 25 per second and 24 at 30000/1001
  // (23.98 rounded).
  EXPECT_EQ(video.frames, std::llround(seconds * disc.fps));

  const StreamFacts audio = ReadAudioFacts(paths.audio);
  EXPECT_EQ(audio.codec, disc.audioCodec);
  EXPECT_EQ(audio.sampleRate, disc.sampleRate);
  EXPECT_EQ(audio.channels, 2);
  EXPECT_GE(audio.Seconds(), seconds - 0.001);
  // Sound is coded in whole frames, so it may run over by up to one of them. For 0.8 s of AC-3
  // that allows 0.832 s.
  EXPECT_LE(audio.Seconds(), seconds + disc.audioFrameSeconds);

  // A negative firstLuma skips the check of the opening picture.
  if (firstLuma >= 0) {
    EXPECT_NEAR(MeanLuma(DecodeLuma(paths.video, 0)), firstLuma, 2);
  }
}

double StreamFacts::Seconds() const {
  // A sample rate marks audio facts, since ReadVideoFacts does not set one; video falls back on
  // pictures and frame rate.
  if (sampleRate > 0) return static_cast<double>(samples) / sampleRate;
  return frameRate > 0.0 ? frames / frameRate : 0.0;
}

EncoderParams RecordFor(Disc disc, const std::string& source, const std::string& audio,
                        const std::string& video) {
  // Zeroing the record, together with copying at most size minus one characters, keeps each path
  // terminated. A longer path is cut.
  EncoderParams p{};
  std::strncpy(p.AudioPath, audio.c_str(), sizeof p.AudioPath - 1);
  std::strncpy(p.VideoPath, video.c_str(), sizeof p.VideoPath - 1);
  std::strncpy(p.SourcePath, source.c_str(), sizeof p.SourcePath - 1);
  // True for SVCD and VCD too: only the NTSC DVD gets 480 lines and 29.97 pictures per second.
  const bool pal = disc != Disc::DvdNtsc;
  const bool dvd = disc == Disc::DvdPal || disc == Disc::DvdNtsc;
  p.SampleRate = dvd ? 48000 : 44100;
  p.AudioBitRate = dvd ? 192 : 224;
  p.AudioFormat = dvd ? 3 : 1;
  p.MpegVersion = disc == Disc::Vcd ? 1 : 2;
  p.Width = dvd ? 720 : (disc == Disc::Svcd ? 480 : 352);
  p.Height = disc == Disc::Vcd ? 288 : (pal ? 576 : 480);
  p.VideoBitRate = dvd ? 6000000 : (disc == Disc::Svcd ? 2040000 : 1150000);
  p.FrameRate = pal ? 25.0f : 29.97f;
  p.Constant836 = 16;
  p.Constant840 = 128;
  p.Constant844 = 128;
  p.EngineMode = 3;
  p.Constant852 = 1;
  return p;
}

bool MakeRampClip(const std::string& path, double seconds, int fps) {
  const std::string video = "nullsrc=s=160x120:r=" + std::to_string(fps) +
                            ":d=" + std::to_string(seconds) + ",geq=lum='16+100*T':cb=128:cr=128";
  const std::string audio = "sine=frequency=440:sample_rate=44100:d=" + std::to_string(seconds);
  // Layer II sound: an MP3 encoder's delay would shift the pictures' times in
  // the file.
  return testsupport::RunFfmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio, "-c:v",
                                 "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", "-c:a", "mp2", path});
}

// Pushes the clip's pictures and sound into the engine with times counted from options.start. An
// absent stream is simply not fed, but one without a usable decoder makes the call fail.
bool FeedClip(encoder::ClipEncoder& engine, const std::string& path, const FeedOptions& options) {
  InputPtr input = OpenInput(path);
  if (!input) return false;
  const double length = options.end > 0.0 ? options.end - options.start : 1e9;
  DecodedStream video;
  video.index = StreamOf(input.get(), AVMEDIA_TYPE_VIDEO);
  DecodedStream audio;
  audio.index = StreamOf(input.get(), AVMEDIA_TYPE_AUDIO);
  PictureFeeder pictures(options.pictureFormat);
  SampleFeeder samples(options.sampleRate);
  std::vector<DecodedStream*> wanted;
  auto want = [&](DecodedStream& decoded, auto& feeder) {
    if (decoded.index < 0) return;
    const AVStream* stream = input->streams[decoded.index];
    decoded.codec = OpenDecoder(stream);
    decoded.onFrame = [&, stream](AVFrame* frame) {
      const double time = FrameTime(frame, stream) - options.start;
      // Frames past the range are dropped while decoding goes on, since the other stream may still
      // have frames inside it. Returning false here would end both.
      return time >= length || feeder.Push(engine, frame, time);
    };
    wanted.push_back(&decoded);
  };
  want(video, pictures);
  want(audio, samples);
  for (DecodedStream* s : wanted) {
    if (!s->codec) return false;
  }
  if (options.start > 0.0) {
    // Seeks to a key frame at or before the start, so frames ahead of the range reach the engine
    // with negative times. With a start of 0.4 and a key frame at 0, the first picture has time
    // -0.4.
    av_seek_frame(input.get(), -1, static_cast<std::int64_t>(options.start * AV_TIME_BASE),
                  AVSEEK_FLAG_BACKWARD);
  }
  return DecodeAll(input.get(), wanted);
}

encoder::EncodeSettings SettingsFor(const EncoderParams& params, int aspect) {
  std::string error;
  auto settings = encoder::SettingsFromRecord(params, aspect, &error);
  EXPECT_TRUE(settings.has_value()) << error;
  encoder::EncodeSettings s = settings.value_or(encoder::EncodeSettings{});
  // Overrides the thread count so that it is the same on every machine.
  s.threads = 2;
  return s;
}

// A negative length leaves the engine without a stated length. Failures of Open and Finish are
// recorded as test failures here; a failed FeedClip only returns false, so the caller must check
// the result.
bool EncodeClip(const encoder::EncodeSettings& settings, const std::string& path, FeedOptions feed,
                double length, bool picturesExpected) {
  encoder::ClipEncoder engine(settings);
  if (length >= 0.0) engine.SetLength(length);
  engine.SetPicturesExpected(picturesExpected);
  std::string error;
  if (!engine.Open(&error)) {
    ADD_FAILURE() << error;
    return false;
  }
  // The feeder resamples to this rate, so the sound arrives at the one the engine was set up for.
  feed.sampleRate = settings.sampleRate;
  if (!FeedClip(engine, path, feed)) return false;
  const bool finished = engine.Finish();
  EXPECT_TRUE(finished) << engine.Error();
  return finished;
}

// Counts pictures by decoding them all, so a file cut short reports what it holds and not what its
// header states. If decoding breaks off, the facts gathered so far are returned.
StreamFacts ReadVideoFacts(const std::string& path) {
  StreamFacts facts;
  OpenedStream video;
  if (!OpenStream(path, AVMEDIA_TYPE_VIDEO, &video)) return facts;
  const AVStream* stream = video.stream;
  facts.codec = stream->codecpar->codec_id;
  facts.width = stream->codecpar->width;
  facts.height = stream->codecpar->height;
  facts.frameRate = av_q2d(stream->r_frame_rate);
  facts.bitRate = stream->codecpar->bit_rate;
  AVRational sar = stream->codecpar->sample_aspect_ratio;
  // An unstated pixel shape counts as square. With a stated 16:15, a 720x576 picture displays as
  // 16/15 * 720/576, or 4:3.
  if (sar.num == 0) sar = AVRational{1, 1};
  facts.displayAspect = av_q2d(sar) * facts.width / facts.height;
  video.decoded.onFrame = [&](AVFrame* frame) {
    ++facts.frames;
    facts.pictureTypes += av_get_picture_type_char(frame->pict_type);
    return true;
  };
  DecodeAll(video.input.get(), {&video.decoded});
  return facts;
}

StreamFacts ReadAudioFacts(const std::string& path) {
  StreamFacts facts;
  OpenedStream audio;
  if (!OpenStream(path, AVMEDIA_TYPE_AUDIO, &audio)) return facts;
  const AVStream* stream = audio.stream;
  facts.codec = stream->codecpar->codec_id;
  facts.sampleRate = stream->codecpar->sample_rate;
  facts.channels = stream->codecpar->ch_layout.nb_channels;
  facts.bitRate = stream->codecpar->bit_rate;
  audio.decoded.onFrame = [&](AVFrame* frame) {
    // nb_samples counts per channel, so Seconds can divide by the sample rate alone.
    facts.samples += frame->nb_samples;
    return true;
  };
  DecodeAll(audio.input.get(), {&audio.decoded});
  return facts;
}

// The duration the container gives, without decoding; it can exceed what the streams hold. Zero
// when the file does not open or has no duration.
double StatedSeconds(const std::string& path) {
  InputPtr input = OpenInput(path);
  if (!input || input->duration == AV_NOPTS_VALUE) return 0.0;
  return static_cast<double>(input->duration) / AV_TIME_BASE;
}

namespace {

LumaPicture CopyPlane(const AVFrame& frame, int plane, int width, int height) {
  LumaPicture picture;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(static_cast<std::size_t>(width) * height);
  // Copied row by row because a decoder's rows may be padded beyond the visible width.
  for (int y = 0; y < height; ++y) {
    std::memcpy(&picture.pixels[static_cast<std::size_t>(y) * width],
                frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane],
                static_cast<std::size_t>(width));
  }
  return picture;
}

}  // namespace

// The index counts from 0 in display order. Past the last picture, or for an unreadable file, all
// planes stay empty; the chroma planes also stay empty for anything but 8-bit 4:2:0.
YuvPicture DecodeYuv(const std::string& path, int index) {
  YuvPicture picture;
  OpenedStream video;
  if (!OpenStream(path, AVMEDIA_TYPE_VIDEO, &video)) return picture;
  int seen = 0;
  video.decoded.onFrame = [&](AVFrame* frame) {
    if (seen++ != index) return true;
    picture.planes[0] = CopyPlane(*frame, 0, frame->width, frame->height);
    if (frame->format == AV_PIX_FMT_YUV420P) {
      for (int plane = 1; plane < 3; ++plane) {
        picture.planes[plane] =
            CopyPlane(*frame, plane, (frame->width + 1) / 2, (frame->height + 1) / 2);
      }
    }
    return false;
  };
  DecodeAll(video.input.get(), {&video.decoded});
  return picture;
}

// Averages a square around a point given in luma pixels, halving position and size for chroma. For
// x 45 and half 8, luma columns 37 to 52 and chroma columns 18 to 25 are read. Pixels outside the
// plane are skipped, and a plane with none left gives -1.
std::array<double, 3> YuvPicture::MeanAround(int x, int y, int half) const {
  std::array<double, 3> means{};
  for (int plane = 0; plane < 3; ++plane) {
    const LumaPicture& p = planes[plane];
    const int shift = plane == 0 ? 0 : 1;
    const int r = std::max(1, half >> shift);
    double sum = 0.0;
    int count = 0;
    for (int v = (y >> shift) - r; v < (y >> shift) + r; ++v) {
      for (int u = (x >> shift) - r; u < (x >> shift) + r; ++u) {
        if (u < 0 || v < 0 || u >= p.width || v >= p.height) continue;
        sum += p.At(u, v);
        ++count;
      }
    }
    means[plane] = count > 0 ? sum / count : -1.0;
  }
  return means;
}

LumaPicture DecodeLuma(const std::string& path, int index) {
  return DecodeYuv(path, index).planes[0];
}

int MeanLuma(const LumaPicture& picture) {
  std::int64_t sum = 0;
  for (std::uint8_t v : picture.pixels) sum += v;
  // The mean is rounded down; -1 marks an empty picture, which no real mean can equal.
  return picture.pixels.empty() ? -1 : static_cast<int>(sum / std::ssize(picture.pixels));
}

// The intra DC precision in bits that all pictures of an MPEG stream agree on. Without any picture
// coding extension, as in MPEG-1, it is 8; an empty file or pictures that disagree give 0.
int IntraDcBits(const std::string& path) {
  const std::string data = testsupport::ReadFile(path);
  // Plain char may be signed, and then a comparison with 0xB5 would never match.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(data[i]); };
  int bits = -1;
  for (std::size_t i = 0; i + 6 < data.size(); ++i) {
    // A picture coding extension: start code B5, extension identifier 8.
    if (byte(i) != 0 || byte(i + 1) != 0 || byte(i + 2) != 1 || byte(i + 3) != 0xB5 ||
        (byte(i + 4) >> 4) != 8) {
      continue;
    }
    // Four bits of f_code come first in this byte, then the two precision bits. A byte of 0xFB
    // holds binary 10 there, so 8 + 2 gives 10 bits.
    const int stated = 8 + ((byte(i + 6) >> 2) & 3);
    if (bits >= 0 && stated != bits) return 0;
    bits = stated;
  }
  if (data.empty()) return 0;
  return bits < 0 ? 8 : bits;
}

}  // namespace encodertest
