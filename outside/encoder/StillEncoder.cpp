/*
 * Turns one raw BGR picture into a complete DVD program-stream file of about 0.6 seconds with
 * silent sound. The settings built for PAL or NTSC drive everything after: the picture is
 * converted once to a YUV frame, then Mux opens both encoders, registers their streams and writes
 * the header. The same frame is then encoded repeatedly for the length of one group, followed by
 * enough silence to cover it. Encoded packets go straight from the encoders to the multiplexer,
 * which must have its header written before the first one and its trailer after both encoders are
 * flushed.
 */
#include "outside/encoder/StillEncoder.h"

#include "outside/encoder/PictureScaler.h"
#include "outside/encoder/StreamWriters.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cstdio>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/cpu.h>
}

namespace encoder {

namespace {

// DVD program-stream framing: 2048-byte packs at the DVD's mux rate.
constexpr int kDvdPackSize = 2048;
constexpr int kDvdMuxRate = 10080000;

EncodeSettings StillSettings(bool pal) {
  EncodeSettings s;
  s.disc = DiscKind::Dvd;
  s.width = 720;
  s.height = pal ? 576 : 480;
  s.frameRate = pal ? AVRational{25, 1} : AVRational{30000, 1001};
  s.displayAspect = AVRational{4, 3};
  s.picture = PictureArea{0, 0, s.width, s.height};
  s.videoBitRate = 8000000;
  s.maxBitRate = 9000000;
  s.vbvBufferBits = 224 * 1024 * 8;
  // Mux also uses this as the number of frames to encode: 15 at 25 per second last 0.6 s, 18 at
  // 30000/1001 last 0.6006 s.
  s.gopSize = pal ? 15 : 18;  // the whole still is one group of pictures
  s.maxBFrames = 0;
  s.rateDistortion = true;
  // A still is looked at for long: its first picture is coded finely (the
  // decoder buffer still has the last word on its size).
  s.maxQuantizer = 4;
  s.ac3 = true;
  s.sampleRate = 48000;
  s.audioBitRate = 192000;
  // An upper bound only: ConfigureVideo clamps the thread count to the number of slices.
  s.threads = std::max(1, av_cpu_count());
  return s;
}

// avformat_free_context leaves the file open, so it is closed here when Mux returns early. After a
// successful avio_closep in Mux, pb is null and is not closed twice.
struct OutputFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputFree>;

// One encoder feeding one stream of the program stream.
struct Track {
  CodecPtr codec;
  AVStream* stream = nullptr;
};

// Must run before the header is written. The time base set here is only a request, which the
// multiplexer may replace when it writes the header.
bool AddTrack(AVFormatContext* output, Track* track) {
  track->stream = avformat_new_stream(output, nullptr);
  if (track->stream == nullptr) return false;
  track->stream->time_base = track->codec->time_base;
  if (avcodec_parameters_from_context(track->stream->codecpar, track->codec.get()) < 0) {
    return false;
  }
  // The multiplexer sizes its buffers from the encoder's buffer properties.
  for (int i = 0; i < track->codec->nb_coded_side_data; ++i) {
    const AVPacketSideData& side = track->codec->coded_side_data[i];
    // The stream frees its own side data, so it gets a copy while the encoder keeps the original.
    std::uint8_t* copy = av_stream_new_side_data(track->stream, side.type, side.size);
    if (copy == nullptr) return false;
    std::memcpy(copy, side.data, side.size);
  }
  return true;
}

// Running out of packets is success, whether the encoder wants more input (EAGAIN) or has been
// flushed (EOF).
bool WritePackets(AVFormatContext* output, Track* track) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) return false;
  for (;;) {
    const int result = avcodec_receive_packet(track->codec.get(), packet.get());
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
    if (result < 0) return false;
    av_packet_rescale_ts(packet.get(), track->codec->time_base, track->stream->time_base);
    packet->stream_index = track->stream->index;
    // This call takes over the packet's reference and leaves the packet blank, so the next turn
    // can reuse it.
    if (av_interleaved_write_frame(output, packet.get()) < 0) return false;
  }
}

// A null frame flushes the encoder, after which it accepts no more frames.
bool Send(AVFormatContext* output, Track* track, const AVFrame* frame) {
  return avcodec_send_frame(track->codec.get(), frame) >= 0 && WritePackets(output, track);
}

bool EncodePicture(AVFormatContext* output, Track* video, const AVFrame* picture, int frames) {
  for (int i = 0; i < frames; ++i) {
    // A clone shares the pixels but has its own pts, so the caller's picture stays unchanged. The
    // pts counts frames, as the encoder's time base is the inverse of the frame rate.
    FramePtr copy(av_frame_clone(picture));
    if (!copy) return false;
    copy->pts = i;
    if (!Send(output, video, copy.get())) return false;
  }
  return Send(output, video, nullptr);
}

// Sends whole frames only, so the sound may run slightly past the picture: 28800 samples in AC-3
// frames of 1536 take 19 frames, or 29184 samples.
bool EncodeSilence(AVFormatContext* output, Track* audio, std::int64_t samples) {
  AVCodecContext* codec = audio->codec.get();
  FramePtr frame(av_frame_alloc());
  if (!frame) return false;
  for (std::int64_t pts = 0; pts < samples; pts += codec->frame_size) {
    frame->nb_samples = codec->frame_size;
    frame->format = codec->sample_fmt;
    frame->sample_rate = codec->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0) {
      return false;
    }
    av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, codec->ch_layout.nb_channels,
                           codec->sample_fmt);
    frame->pts = pts;
    const bool sent = Send(output, audio, frame.get());
    // Drops the buffer and resets the fields, which is why they are filled in again on each turn.
    av_frame_unref(frame.get());
    if (!sent) return false;
  }
  return Send(output, audio, nullptr);
}

bool Mux(const EncodeSettings& settings, const AVFrame* picture, const std::string& path,
         std::string* error) {
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "dvd", path.c_str()) < 0) {
    *error = "no DVD program-stream writer";
    return false;
  }
  OutputPtr output(raw);
  // The pack size and mux rate have to be in place before avformat_write_header, where the
  // multiplexer reads them.
  output->packet_size = kDvdPackSize;
  av_opt_set_int(output->priv_data, "muxrate", kDvdMuxRate, 0);
  Track video{OpenVideoCodec(settings, error)};
  Track audio{OpenAudioCodec(settings, error)};
  if (!video.codec || !audio.codec) return false;
  if (!AddTrack(output.get(), &video) || !AddTrack(output.get(), &audio) ||
      avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(output.get(), nullptr) < 0) {
    *error = "cannot start " + path;
    return false;
  }
  const int frames = settings.gopSize;
  // Frames become samples: 15 PAL frames give 15 / 25 x 48000 = 28800, 18 NTSC frames 28828.8,
  // rounded to 28829.
  const std::int64_t samples =
      av_rescale_q(frames, av_inv_q(settings.frameRate), AVRational{1, settings.sampleRate});
  // All the video is sent before any sound; the interleaving write queues packets to order them by
  // time. Closing is part of the check because buffered data may fail to reach the disk only then.
  if (!EncodePicture(output.get(), &video, picture, frames) ||
      !EncodeSilence(output.get(), &audio, samples) || av_write_trailer(output.get()) < 0 ||
      avio_closep(&output->pb) < 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace

bool EncodeStill(const unsigned char* rows, bool pal, const std::string& path, std::string* error) {
  const EncodeSettings settings = StillSettings(pal);
  SourcePicture source;
  source.planes[0] = rows;
  // Rows are tightly packed, 2160 bytes apart, with no padding.
  source.strides[0] = settings.width * 3;
  source.format = AV_PIX_FMT_BGR24;
  source.width = settings.width;
  source.height = settings.height;
  PictureScaler scaler(settings.width, settings.height, settings.picture, settings.mpeg1);
  FramePtr picture = scaler.Scale(source);
  if (!picture) {
    *error = "the picture cannot be converted";
    return false;
  }
  if (Mux(settings, picture.get(), path, error)) return true;
  // Mux has already closed the file on its way out, so the partial output can be deleted.
  std::remove(path.c_str());
  return false;
}

}  // namespace encoder
