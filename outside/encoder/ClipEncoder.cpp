#include "outside/encoder/ClipEncoder.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace encoder {

namespace {

// Frames waiting for the encoder: enough to smooth out the arrival thread
// without holding much memory (a DVD frame is 600 KB).
constexpr std::size_t kQueueFrames = 8;
// Pictures waiting to be scaled: with one being decoded and one being
// scaled, two more keep both stages busy through uneven pictures; each holds
// a decoder buffer (4 MB at 1920x1080).
constexpr std::size_t kQueuePictures = 2;
// Audio that arrives later than where the stream stands by more than this is
// preceded by silence (a gap in the source); less is jitter of the times.
constexpr double kAudioGapSeconds = 0.04;
// A source whose pictures and sound both end more than this before the set
// length ran out of data (a file cut short, whose header still states the
// whole length): the streams end where its data does. A shorter shortfall
// is the rounding of lengths in headers, and is filled to the set length.
constexpr double kShortfallSeconds = 0.25;

bool Convertible(const SourcePicture& picture) {
  return picture.width > 0 && picture.height > 0 && picture.planes[0] != nullptr &&
         av_pix_fmt_desc_get(picture.format) != nullptr;
}

// The picture in a frame of its own, its top row first.
FramePtr CopyPicture(const SourcePicture& picture) {
  FramePtr frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = picture.format;
  frame->width = picture.width;
  frame->height = picture.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  const std::uint8_t* planes[4];
  std::copy_n(picture.planes, 4, planes);
  av_image_copy(frame->data, frame->linesize, planes, picture.strides, picture.format,
                picture.width, picture.height);
  return frame;
}

}  // namespace

ClipEncoder::ClipEncoder(const EncodeSettings& settings)
    : settings_(settings),
      scaler_(settings.width, settings.height, settings.picture, settings.mpeg1) {}

ClipEncoder::~ClipEncoder() { Abandon(); }

void ClipEncoder::Abandon() {
  Cancel();
  StopThreads();
  Discard();
}

bool ClipEncoder::Open(std::string* error) {
  if (length_ >= 0.0) lengthSlots_ = std::max<std::int64_t>(1, SlotOf(length_));
  black_ = scaler_.Black();
  if (!black_) {
    *error = "out of memory";
    return false;
  }
  if (!video_.Open(settings_, settings_.videoPath, error) ||
      !audio_.Open(settings_, settings_.audioPath, error)) {
    Discard();
    return false;
  }
  if (lengthSlots_ >= 0) {
    audio_.SetLimit(av_rescale_q(lengthSlots_, av_inv_q(settings_.frameRate),
                                 AVRational{1, audio_.SampleRate()}));
  }
  started_ = std::chrono::steady_clock::now();
  scaleThread_ = std::thread([this] { ScaleLoop(); });
  thread_ = std::thread([this] { EncodeLoop(); });
  return true;
}

std::int64_t ClipEncoder::SlotOf(double time) const {
  return std::max<std::int64_t>(0, std::llround(time * Fps(settings_)));
}

void ClipEncoder::Fail(const std::string& reason) {
  {
    std::lock_guard lock(errorMutex_);
    if (error_.empty()) error_ = reason;
  }
  WakeWaiters(failed_);
}

std::string ClipEncoder::Error() const {
  std::lock_guard lock(errorMutex_);
  return error_;
}

void ClipEncoder::Cancel() { WakeWaiters(cancelled_); }

// The flag is raised under the queues' lock, so that a thread between
// testing it and going to sleep cannot miss the wake-up.
void ClipEncoder::WakeWaiters(std::atomic<bool>& flag) {
  {
    std::lock_guard lock(queueMutex_);
    flag = true;
  }
  arrivalsChanged_.notify_all();
  queueChanged_.notify_all();
}

// Waits for room; false once the engine was cancelled or failed. A queue
// has one giver and one taker, and never waits for room and for an item at
// once, so one wake-up reaches the thread that waits.
template <typename Item>
bool ClipEncoder::Put(std::deque<Item>& queue, std::condition_variable& changed, std::size_t limit,
                      Item item) {
  std::unique_lock lock(queueMutex_);
  changed.wait(lock, [&] { return queue.size() < limit || cancelled_ || failed_; });
  if (cancelled_ || failed_) return false;
  queue.push_back(std::move(item));
  changed.notify_one();
  return true;
}

// Waits for the next item; false once the engine was cancelled or failed.
template <typename Item>
bool ClipEncoder::Take(std::deque<Item>& queue, std::condition_variable& changed, Item* item) {
  std::unique_lock lock(queueMutex_);
  changed.wait(lock, [&] { return !queue.empty() || cancelled_ || failed_; });
  if (cancelled_ || failed_) return false;
  *item = std::move(queue.front());
  queue.pop_front();
  changed.notify_one();
  return true;
}

bool ClipEncoder::Enqueue(FramePtr frame) {
  return Put(queue_, queueChanged_, kQueueFrames, Slot{std::move(frame)});
}

// Puts the pending picture (black before the first one) on every grid slot
// before `end`. Called with gridMutex_ held.
bool ClipEncoder::EmitUpTo(std::int64_t end) {
  if (lengthSlots_ >= 0) end = std::min(end, lengthSlots_);
  const AVFrame* source = pending_ ? pending_.get() : black_.get();
  while (nextSlot_ < end) {
    FramePtr copy(av_frame_clone(source));
    if (!copy) {
      Fail("out of memory");
      return false;
    }
    copy->pts = nextSlot_;
    if (!Enqueue(std::move(copy))) return false;
    ++nextSlot_;
  }
  if (lengthSlots_ >= 0 && nextSlot_ >= lengthSlots_) videoComplete_ = true;
  return true;
}

bool ClipEncoder::PushVideo(const SourcePicture& picture, double time) {
  if (cancelled_ || failed_) return false;
  if (endHandedOver_ || videoComplete_) return true;
  if (!Convertible(picture)) {
    Fail("a picture cannot be converted");
    return false;
  }
  Arrival arrival{picture, nullptr, time};
  if (!picture.keep) {
    arrival.copy = CopyPicture(picture);
    if (!arrival.copy) {
      Fail("out of memory");
      return false;
    }
    std::copy_n(arrival.copy->data, 4, arrival.picture.planes);
    std::copy_n(arrival.copy->linesize, 4, arrival.picture.strides);
  }
  ++picturesReceived_;
  // The first picture at or past the set length is the last one needed.
  endHandedOver_ = lengthSlots_ >= 0 && SlotOf(time) >= lengthSlots_;
  if (!Put(arrivals_, arrivalsChanged_, kQueuePictures, std::move(arrival))) return false;
  if (endHandedOver_) videoComplete_ = true;
  return true;
}

// On the scaling thread, with gridMutex_ held.
bool ClipEncoder::PlacePicture(FramePtr scaled, std::int64_t slot) {
  // The picture shown so far holds every slot up to this picture's own; a
  // later picture for the same slot replaces it (frames dropped).
  if (pending_ && slot > pendingSlot_ && !EmitUpTo(slot)) return false;
  if (lengthSlots_ >= 0 && slot >= lengthSlots_) {
    if (!pending_) pending_ = std::move(scaled);
    return EmitUpTo(lengthSlots_);
  }
  pending_ = std::move(scaled);
  pendingSlot_ = slot;
  return true;
}

// Scales the pictures in the order they came, until the end of the pictures
// or until the engine was cancelled or failed.
void ClipEncoder::ScaleLoop() {
  for (;;) {
    Arrival arrival;
    if (!Take(arrivals_, arrivalsChanged_, &arrival)) return;
    if (arrival.picture.planes[0] == nullptr) return;
    FramePtr scaled = scaler_.Scale(arrival.picture);
    const std::int64_t slot = SlotOf(arrival.time);
    // The source's memory goes back as soon as it has been read.
    arrival = Arrival{};
    if (!scaled) {
      Fail("a picture cannot be converted");
      return;
    }
    std::lock_guard lock(gridMutex_);
    if (!PlacePicture(std::move(scaled), slot)) return;
  }
}

// Without pictures the video is black for as long as the audio runs.
void ClipEncoder::FillBlackUpTo(double seconds) {
  std::lock_guard lock(gridMutex_);
  EmitUpTo(SlotOf(seconds));
}

bool ClipEncoder::FeedAudio(const AudioBlock& block) {
  const int rate = audio_.SampleRate();
  const std::int64_t at = std::llround(block.time * rate);
  const std::int64_t gap = at - audio_.Position();
  if (gap > kAudioGapSeconds * rate && !audio_.WriteSilence(gap)) return false;
  // Samples from before the start of the output (decoder pre-roll) go.
  const std::int64_t skip =
      block.time < 0.0 ? std::min<std::int64_t>(block.count, std::llround(-block.time * block.rate))
                       : 0;
  return audio_.Write(block.samples + skip * block.channels, static_cast<int>(block.count - skip),
                      block.channels, block.rate);
}

bool ClipEncoder::PushAudio(const AudioBlock& block) {
  if (cancelled_ || failed_) return false;
  if (audioComplete_) return true;
  if (block.samples == nullptr || block.count <= 0 || block.channels <= 0 || block.rate <= 0) {
    return true;
  }
  double position = 0.0;
  {
    std::lock_guard lock(audioMutex_);
    if (!FeedAudio(block)) {
      Fail(audio_.Error().empty() ? "audio encoding failed" : audio_.Error());
      return false;
    }
    position = static_cast<double>(audio_.Position()) / audio_.SampleRate();
    if (audio_.AtLimit()) audioComplete_ = true;
  }
  if (!picturesExpected_) FillBlackUpTo(position);
  return !cancelled_ && !failed_;
}

void ClipEncoder::EncodeLoop() {
  for (;;) {
    Slot slot;
    if (!Take(queue_, queueChanged_, &slot)) return;
    FramePtr frame = std::move(slot.frame);
    if (!frame) return;
    if (!video_.Write(frame.get())) {
      Fail(video_.Error().empty() ? "video encoding failed" : video_.Error());
      return;
    }
    const std::chrono::duration<double> busy = std::chrono::steady_clock::now() - started_;
    busySeconds_ = busy.count();
    ++framesEncoded_;
  }
}

void ClipEncoder::StopThreads() {
  if (scaleThread_.joinable()) scaleThread_.join();
  if (thread_.joinable()) thread_.join();
  // Pictures still waiting give their memory back.
  std::lock_guard lock(queueMutex_);
  arrivals_.clear();
}

void ClipEncoder::Discard() {
  // A stream finished beside one that failed is of no use alone.
  if (finished_) return;
  video_.Remove();
  audio_.Remove();
}

// Called with gridMutex_ held.
std::int64_t ClipEncoder::EndSlot() {
  double audioSeconds = 0.0;
  {
    std::lock_guard audioLock(audioMutex_);
    audioSeconds = static_cast<double>(audio_.Position()) / audio_.SampleRate();
  }
  const std::int64_t dataEnd =
      std::max({nextSlot_, pending_ ? pendingSlot_ + 1 : 0, SlotOf(audioSeconds)});
  if (lengthSlots_ < 0) return dataEnd;
  if (lengthSlots_ - dataEnd <= SlotOf(kShortfallSeconds)) return lengthSlots_;
  std::fprintf(stderr,
               "ZUVIVIREZED.DLL: the source's data ends at %.2f s of the %.2f s set: the clip "
               "ends there\n",
               static_cast<double>(dataEnd) / Fps(settings_),
               static_cast<double>(lengthSlots_) / Fps(settings_));
  return dataEnd;
}

bool ClipEncoder::Finish() {
  if (!thread_.joinable()) return false;
  // Every picture handed over is placed before the end is worked out.
  Put(arrivals_, arrivalsChanged_, kQueuePictures, Arrival{});
  if (scaleThread_.joinable()) scaleThread_.join();
  std::int64_t end = 0;
  {
    std::lock_guard lock(gridMutex_);
    end = EndSlot();
    if (end == 0)
      Fail("the source gave neither pictures nor sound");
    else if (EmitUpTo(end))
      Enqueue(nullptr);
  }
  StopThreads();
  const std::int64_t samples =
      av_rescale_q(end, av_inv_q(settings_.frameRate), AVRational{1, audio_.SampleRate()});
  if (!failed_ && !cancelled_ && video_.Finish() && audio_.Finish(samples)) {
    finished_ = true;
    return true;
  }
  if (!failed_ && !cancelled_) {
    const std::string& why = !video_.Error().empty() ? video_.Error() : audio_.Error();
    Fail(why.empty() ? "the streams cannot be completed" : why);
  }
  Discard();
  return false;
}

EncodeProgress ClipEncoder::Progress() const {
  EncodeProgress progress;
  progress.frames = framesEncoded_;
  progress.seconds = static_cast<double>(progress.frames) / Fps(settings_);
  const double busy = busySeconds_;
  if (progress.frames > 0 && busy > 0.0) progress.framesPerSecond = progress.frames / busy;
  return progress;
}

}  // namespace encoder
