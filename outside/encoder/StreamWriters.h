// The two elementary-stream files of a clip: MPEG-1/2 video, and AC-3 or
// MPEG audio layer II. Each writer owns its encoder and its file; a stream
// that is discarded leaves no file behind.
#pragma once

#include "outside/encoder/AvHandles.h"
#include "outside/encoder/EncodeSettings.h"
#include "outside/encoder/GroupCoder.h"
#include "outside/encoder/VideoBuffer.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace encoder {

// Open encoders for the settings' video and audio (stereo); null with a
// reason in *error. The video encoder codes a group again when given how.
CodecPtr OpenVideoCodec(const EncodeSettings& settings, std::string* error,
                        const GroupRecoding* recoding = nullptr);
CodecPtr OpenAudioCodec(const EncodeSettings& settings, std::string* error);

// The video stream: pictures go to the encoder as they come; each group of
// pictures is checked against the decoder's buffer once it is complete,
// coded again where it would overrun it, and only then written.
class VideoStreamWriter {
 public:
  VideoStreamWriter();
  ~VideoStreamWriter();
  VideoStreamWriter(const VideoStreamWriter&) = delete;
  VideoStreamWriter& operator=(const VideoStreamWriter&) = delete;

  // Opens the encoder for the settings and creates the file. False with a
  // reason in *error.
  bool Open(const EncodeSettings& settings, const std::string& path, std::string* error);
  // Encodes one frame; its pts is its frame number. False on an encoder or
  // write error.
  bool Write(const AVFrame* frame);
  // Drains the encoder, ends the sequence and closes the file; the file stays.
  bool Finish();
  // Closes and removes the file unless it was finished.
  void Discard();
  // Removes the file, also when it was finished: its clip was not.
  void Remove();
  // Why Write or Finish failed, where the encoder's failure says more.
  const std::string& Error() const { return error_; }

 private:
  bool Drain();
  bool Commit();
  bool WriteGroup();
  bool WantsCoarserMeans() const;
  bool StartAgainWithCoarserMeans();

  EncodeSettings settings_;
  CodecPtr codec_;
  FilePtr file_;
  std::string path_;
  std::string error_;
  VideoBufferModel buffer_;
  // Frames given to the encoder whose group is not yet written, by number.
  std::deque<FramePtr> frames_;
  std::vector<CodedPicture> group_;  // the group being coded, in coding order
  bool firstGroupSeen_ = false;
  std::uint8_t lastBytes_[4] = {};
};

class AudioStreamWriter {
 public:
  AudioStreamWriter() = default;
  ~AudioStreamWriter();
  AudioStreamWriter(const AudioStreamWriter&) = delete;
  AudioStreamWriter& operator=(const AudioStreamWriter&) = delete;

  bool Open(const EncodeSettings& settings, const std::string& path, std::string* error);
  int SampleRate() const { return codec_ ? codec_->sample_rate : 0; }
  // Samples (at the stream's rate) taken so far.
  std::int64_t Position() const { return position_; }
  // No more samples than this are taken (the end of the set range).
  void SetLimit(std::int64_t samples) { limit_ = samples; }
  bool AtLimit() const { return position_ >= limit_; }

  // Appends interleaved 16-bit samples at any rate and channel count.
  bool Write(const std::int16_t* samples, int count, int channels, int rate);
  // Appends silence (at the stream's rate).
  bool WriteSilence(std::int64_t count);
  // Ends the stream at exactly `total` samples (padding with silence), drains
  // the encoder and closes the file.
  bool Finish(std::int64_t total);
  void Discard();
  void Remove();
  // Why Write or Finish failed, where the file's failure says more.
  const std::string& Error() const { return error_; }

 private:
  bool PrepareResampler(int channels, int rate);
  bool Take(std::uint8_t** data, int count);
  bool EncodeFull(bool flushPartial);
  bool Drain();

  CodecPtr codec_;
  PacketPtr packet_;
  FramePtr frame_;
  SwrPtr swr_;
  AVAudioFifo* fifo_ = nullptr;
  FilePtr file_;
  std::string path_;
  std::string error_;
  int inChannels_ = 0;
  int inRate_ = 0;
  std::int64_t position_ = 0;
  std::int64_t limit_ = INT64_MAX;
  std::int64_t pts_ = 0;
};

}  // namespace encoder
