// Where a clip's decoded pictures and samples come from: a filter graph from
// the source file to the audio and video receivers.
#pragma once

#include <memory>
#include <string>

#include "outside/encoder/ClipEncoder.h"

namespace encoder {

class ClipSource {
 public:
  virtual ~ClipSource() = default;

  virtual bool HasVideo() const = 0;
  virtual bool HasAudio() const = 0;
  // Seconds; 0 when unknown.
  virtual double Duration() const = 0;
  // The size of the pictures the source delivers; 0 x 0 when unknown.
  virtual int PictureWidth() const = 0;
  virtual int PictureHeight() const = 0;

  // Plays the source from `start` to `end` (seconds of the source; end 0 =
  // to its end) into the engine, with times counted from `start`. Returns
  // when the source has ended, failed or was stopped: true only when it
  // reached its end (or `end`) without an error.
  virtual bool Play(ClipEncoder& engine, double start, double end) = 0;
  // Makes a running Play return soon; safe from any thread.
  virtual void Stop() = 0;
};

// Opens the file in a filter graph ending in the receivers, with audio at
// `sampleRate` (48000 or 44100). Null with a reason when the file cannot be
// played.
std::unique_ptr<ClipSource> OpenGraphSource(const std::string& path, int sampleRate,
                                            std::string* error);

}  // namespace encoder
