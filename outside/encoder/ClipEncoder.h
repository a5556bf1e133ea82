// The encoding engine of one clip: decoded pictures and samples in, the two
// elementary-stream files out.
//
// Pictures arrive on one thread and samples on another (the receivers'
// streaming threads, or a test's decoder). Three stages work on pictures
// at once, each on its own thread, so that a picture is decoded while the
// one before it is scaled and the one before that encoded: the arrival
// thread hands each picture over (holding its memory, or copying it when
// the giver cannot lend it); a scaling thread scales it and places it on
// the output frame grid (25 or 29.97 frames per second, repeating or
// dropping pictures as their times say); an encoding thread encodes the
// frames with the video encoder's slice threads. Samples are converted and
// encoded on arrival. Both streams end at the same time: the set length,
// or where the longer source stream ends; and where the source's data ends
// well before the set length (a file cut short), there.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "outside/encoder/EncodeSettings.h"
#include "outside/encoder/PictureScaler.h"
#include "outside/encoder/StreamWriters.h"

namespace encoder {

// Interleaved 16-bit samples; time in seconds from the start of the output.
struct AudioBlock {
  const std::int16_t* samples = nullptr;
  int count = 0;  // per channel
  int channels = 0;
  int rate = 0;
  double time = 0.0;
};

struct EncodeProgress {
  std::int64_t frames = 0;       // frames encoded
  double seconds = 0.0;          // of the output encoded
  double framesPerSecond = 0.0;  // encoding speed so far
};

class ClipEncoder {
 public:
  explicit ClipEncoder(const EncodeSettings& settings);
  // Cancels and discards an encoding that was not finished.
  ~ClipEncoder();
  ClipEncoder(const ClipEncoder&) = delete;
  ClipEncoder& operator=(const ClipEncoder&) = delete;

  // Before Open: the output length in seconds (the set range or the whole
  // source), and whether pictures will come at all (without them the clip
  // gets a black picture).
  void SetLength(double seconds) { length_ = seconds; }
  void SetPicturesExpected(bool expected) { picturesExpected_ = expected; }

  // Creates both files and starts the encoding thread. False with a reason.
  bool Open(std::string* error);

  // One picture at its time from the start of the output; it is scaled
  // later, from the memory its `keep` holds or else from a copy. False once
  // the engine was cancelled or failed, or for a picture that cannot be
  // converted: the caller should stop feeding.
  bool PushVideo(const SourcePicture& picture, double time);
  bool PushAudio(const AudioBlock& block);

  // True once the set length has been reached in that stream.
  bool VideoComplete() const { return videoComplete_; }
  bool AudioComplete() const { return audioComplete_; }
  std::int64_t PicturesReceived() const { return picturesReceived_; }

  // Ends both streams and closes the files: true when both are complete.
  // They end at the set length, or where the source's pictures and sound
  // both ended when that was more than a quarter second before it; then
  // Progress() tells the length they have. On failure both files are
  // removed.
  bool Finish();
  // Makes every Push return false at once and the engine's threads stop;
  // safe from any thread.
  void Cancel();
  // Cancels, waits for the engine's threads and removes the files, unless
  // Finish completed them. Not while a Push may still run.
  void Abandon();

  EncodeProgress Progress() const;
  bool Failed() const { return failed_; }
  std::string Error() const;

 private:
  struct Slot {
    FramePtr frame;  // null marks the end of the stream
  };
  // A picture handed over, waiting to be scaled.
  struct Arrival {
    SourcePicture picture;  // no planes: the end of the pictures
    FramePtr copy;          // the picture's memory where it was copied
    double time = 0.0;
  };

  std::int64_t SlotOf(double time) const;
  void Fail(const std::string& reason);
  void WakeWaiters(std::atomic<bool>& flag);
  template <typename Item>
  bool Put(std::deque<Item>& queue, std::condition_variable& changed, std::size_t limit, Item item);
  template <typename Item>
  bool Take(std::deque<Item>& queue, std::condition_variable& changed, Item* item);
  bool Enqueue(FramePtr frame);
  bool EmitUpTo(std::int64_t end);
  std::int64_t EndSlot();
  bool PlacePicture(FramePtr scaled, std::int64_t slot);
  void ScaleLoop();
  void EncodeLoop();
  void StopThreads();
  void FillBlackUpTo(double seconds);
  bool FeedAudio(const AudioBlock& block);
  void Discard();

  EncodeSettings settings_;
  double length_ = -1.0;
  bool picturesExpected_ = true;
  std::int64_t lengthSlots_ = -1;

  PictureScaler scaler_;
  VideoStreamWriter video_;
  AudioStreamWriter audio_;

  // Frame grid, guarded by gridMutex_.
  std::mutex gridMutex_;
  FramePtr pending_;
  std::int64_t pendingSlot_ = 0;
  std::int64_t nextSlot_ = 0;
  FramePtr black_;

  // Pictures waiting for the scaling thread and frames waiting for the
  // encoding thread, under one lock; each queue's condition wakes the one
  // thread that gives to it or the one that takes from it.
  std::mutex queueMutex_;
  std::condition_variable arrivalsChanged_;
  std::deque<Arrival> arrivals_;
  std::condition_variable queueChanged_;
  std::deque<Slot> queue_;

  std::mutex audioMutex_;
  std::thread scaleThread_;
  std::thread thread_;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> failed_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> videoComplete_{false};
  std::atomic<bool> audioComplete_{false};
  std::atomic<std::int64_t> picturesReceived_{0};
  bool endHandedOver_ = false;  // arrival thread: a picture at the set length went
  std::atomic<std::int64_t> framesEncoded_{0};
  std::atomic<double> busySeconds_{0.0};  // from the start to the last frame encoded
  std::chrono::steady_clock::time_point started_;
  mutable std::mutex errorMutex_;
  std::string error_;
};

}  // namespace encoder
