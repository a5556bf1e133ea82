/*
 * Reads a file with libavformat and streams at most one video and one audio track, each through
 * its own output pin. One demux thread fills a packet queue per connected pin, and each pin's
 * thread copies packets from its queue into media samples and delivers them. StartStreaming and
 * StopStreaming begin and end these threads together. SetPositions stores the range for the next
 * start or, if the start moves while the threads run, has the demux thread seek. A queue's serial
 * separates packets read before a seek from those read after it.
 */
#include "platform/dshow/graph/SourceFilter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/dshow/base/PosPassThru.h"

namespace {
// The limit covers the queues of all connected pins together. It is tested before a read, so the
// total can pass it by one packet.
constexpr std::int64_t kMaxQueuedBytes = 15 * 1024 * 1024;
// Packets this far past the stop position end the reading: containers
// interleave streams within about that much.
constexpr REFERENCE_TIME kStopMargin = kUnitsPerSecond;
// How far before a seek target the reading starts when several streams play.
constexpr REFERENCE_TIME kSeekMargin = kUnitsPerSecond;
}  // namespace

// ---------------------------------------------------------------------------
// SourcePin
// ---------------------------------------------------------------------------

SourcePin::SourcePin(FfmpegSource* source, CCritSec* lock, const AVStream* stream,
                     const CMediaType& type, LPCWSTR name)
    : CBaseOutputPin("SourcePin", source, lock, nullptr, name),
      source_(source),
      streamIndex_(stream->index),
      timeBase_(stream->time_base),
      type_(type) {}

SourcePin::~SourcePin() { JoinThread(); }

HRESULT SourcePin::NonDelegatingQueryInterface(REFIID iid, void** object) {
  // The filter answers for seeking, so both pins share one start and one stop position.
  if (iid == IID_IMediaSeeking) return source_->NonDelegatingQueryInterface(iid, object);
  return CBaseOutputPin::NonDelegatingQueryInterface(iid, object);
}

HRESULT SourcePin::CheckMediaType(const CMediaType* type) {
  return type != nullptr && *type == type_ ? S_OK : S_FALSE;
}

HRESULT SourcePin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  *type = type_;
  return S_OK;
}

void SourcePin::StartThread(REFERENCE_TIME start, REFERENCE_TIME stop) {
  // Assigning to a std::thread that is still joinable would end the program, so the old one is
  // joined first.
  JoinThread();
  // Queue serials count up from 0, so -1 matches none of them and the new run begins without a
  // recorded failure.
  failedSerial_ = -1;
  thread_ = std::thread([this, start, stop] { ThreadLoop(start, stop); });
}

void SourcePin::JoinThread() {
  if (thread_.joinable()) thread_.join();
}

// Runs until the queue is aborted. deliver_ is held for each delivery, so whoever takes that mutex
// knows that no packet is on its way downstream.
void SourcePin::ThreadLoop(REFERENCE_TIME start, REFERENCE_TIME stop) {
  {
    std::lock_guard lock(deliver_);
    DeliverNewSegment(start, stop, 1.0);
    discontinuity_ = true;
  }
  PacketQueue::Item item;
  while (queue_.Get(&item)) {
    // Taking an item out may have made room, and the reader may be asleep because the queues were
    // full.
    source_->WakeReader();
    std::lock_guard lock(deliver_);
    // The serial is compared after deliver_ is taken, because a seek may have flushed the queue
    // while this thread waited for the mutex. After a failed delivery the rest of that serial is
    // dropped too; a seek raises the serial and so lets delivery begin again.
    if (item.serial != queue_.Serial() || item.serial == failedSerial_) {
      av_packet_free(&item.packet);
      continue;
    }
    if (item.packet == nullptr) {
      DeliverEndOfStream();
      // The thread stays alive after the end of the stream, since a later seek can fill the queue
      // again.
      continue;
    }
    const HRESULT hr = DeliverPacket(*item.packet);
    av_packet_free(&item.packet);
    if (FAILED(hr)) {
      // Nothing more of this run goes downstream. A stopped or unconnected
      // receiver is the graph stopping; anything else is an error.
      failedSerial_ = item.serial;
      if (hr != VFW_E_WRONG_STATE && hr != VFW_E_NOT_CONNECTED) {
        source_->NotifyEvent(EC_ERRORABORT, hr, 0);
      }
    }
  }
}

HRESULT SourcePin::DeliverPacket(const AVPacket& packet) {
  ComPtr<IMediaSample> sample;
  HRESULT hr = GetDeliveryBuffer(packet.size, sample.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  if (packet.size > 0) std::memcpy(data, packet.data, static_cast<std::size_t>(packet.size));
  sample->SetActualDataLength(packet.size);

  // Sample times are relative to this base: a packet at 12 s with a base of 10 s starts at 2 s,
  // and one at 9 s starts at -1 s.
  const REFERENCE_TIME base = source_->SegmentBase();
  const std::int64_t duration =
      packet.duration > 0 ? ToReferenceTime(packet.duration, timeBase_) : 0;
  const std::int64_t pts = ToReferenceTime(packet.pts, timeBase_);
  // The test counts on ToReferenceTime passing AV_NOPTS_VALUE through unchanged. A packet without
  // a pts goes out as a sample without a time.
  if (pts != AV_NOPTS_VALUE) {
    REFERENCE_TIME start = pts - base;
    REFERENCE_TIME stop = start + duration;
    sample->SetTime(&start, duration > 0 ? &stop : nullptr);
  }
  const std::int64_t dts = ToReferenceTime(packet.dts, timeBase_);
  // The media time carries the decoding time, which differs from the sample time where pictures
  // are stored out of display order.
  if (dts != AV_NOPTS_VALUE) {
    LONGLONG start = dts - base;
    LONGLONG stop = start + duration;
    sample->SetMediaTime(&start, &stop);
  }
  sample->SetSyncPoint((packet.flags & AV_PKT_FLAG_KEY) != 0);
  sample->SetDiscontinuity(discontinuity_);
  discontinuity_ = false;
  return Deliver(sample.Get());
}

// ---------------------------------------------------------------------------
// FfmpegSource
// ---------------------------------------------------------------------------

FfmpegSource::FfmpegSource()
    : CBaseFilter("FfmpegSource", nullptr, &filterLock_, CLSID_LumoraFileSource) {}

FfmpegSource::~FfmpegSource() {
  // The threads use both the pins and format_, so they have to be gone before either is released.
  StopStreaming();
  pins_.clear();
  avformat_close_input(&format_);
}

HRESULT FfmpegSource::Create(const std::string& path, FfmpegSource** source) {
  if (source == nullptr) return E_POINTER;
  *source = nullptr;
  auto* created = new FfmpegSource();
  // This one reference is the caller's if Open succeeds; if it fails, releasing it destroys the
  // object.
  created->NonDelegatingAddRef();
  const HRESULT hr = created->Open(path);
  if (FAILED(hr)) {
    created->NonDelegatingRelease();
    return hr;
  }
  *source = created;
  return S_OK;
}

// libavformat calls this during blocking input and gives up when it returns nonzero, so setting
// abort_ also ends a read that hangs.
int FfmpegSource::Interrupted(void* source) {
  return static_cast<FfmpegSource*>(source)->abort_ ? 1 : 0;
}

HRESULT FfmpegSource::Open(const std::string& path) {
  format_ = avformat_alloc_context();
  if (format_ == nullptr) return E_OUTOFMEMORY;
  format_->interrupt_callback = AVIOInterruptCB{&FfmpegSource::Interrupted, this};
  abort_ = false;  // opening must not be interrupted
  int ret = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (ret < 0) {
    abort_ = true;
    if (ret == AVERROR(ENOENT)) return HRESULT_FILE_NOT_FOUND;
    return ret == AVERROR_INVALIDDATA ? VFW_E_UNKNOWN_FILE_TYPE : VFW_E_INVALID_FILE_FORMAT;
  }
  ret = avformat_find_stream_info(format_, nullptr);
  // Stays true while nothing streams; StartStreaming clears it before the demux thread begins.
  abort_ = true;
  if (ret < 0) return VFW_E_INVALID_FILE_FORMAT;

  // start_time is in microseconds and is kept in 100 ns units: 1,400,000 becomes 14,000,000, which
  // is 1.4 s.
  fileStart_ = format_->start_time != AV_NOPTS_VALUE ? format_->start_time * 10 : 0;
  const int video = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video >= 0 && (format_->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
    AddPin(video, u"Video");
  }
  const int audio = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
  if (audio >= 0) AddPin(audio, u"Audio");
  if (pins_.empty()) return VFW_E_UNSUPPORTED_STREAM;

  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    const bool used = std::any_of(pins_.begin(), pins_.end(),
                                  [i](const auto& pin) { return pin->StreamIndex() == int(i); });
    if (!used) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  // The streams' length, not the container's: a container may count a
  // lead-in or a tail that no stream plays.
  for (const auto& pin : pins_) {
    const double seconds = StreamSeconds(format_, format_->streams[pin->StreamIndex()]);
    duration_ =
        std::max(duration_, static_cast<REFERENCE_TIME>(std::llround(seconds * kUnitsPerSecond)));
  }
  // Without both a known length and input that can seek by byte, SetPositions refuses to move
  // either position.
  seekable_ = duration_ > 0 && format_->pb != nullptr &&
              (format_->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
  stop_ = duration_;
  return S_OK;
}

void FfmpegSource::AddPin(int streamIndex, const char16_t* name) {
  const AVStream* stream = format_->streams[streamIndex];
  CMediaType type;
  // A stream that has no media type gets no pin; Open fails if that leaves none at all.
  if (!MakeStreamType(stream, &type)) return;
  auto pin = std::make_unique<SourcePin>(this, &filterLock_, stream, type, name);
  // This is one second in the stream's ticks: a time base of 1/90000 gives 90000, and 1001/30000
  // gives 29 after integer division. With 0 the queue judges by its packet count alone.
  pin->Queue().SetEnoughDuration(
      stream->time_base.num > 0 ? stream->time_base.den / stream->time_base.num : 0);
  pins_.push_back(std::move(pin));
}

HRESULT FfmpegSource::NonDelegatingQueryInterface(REFIID iid, void** object) {
  if (iid == IID_IMediaSeeking) return GetInterface(static_cast<IMediaSeeking*>(this), object);
  return CBaseFilter::NonDelegatingQueryInterface(iid, object);
}

int FfmpegSource::GetPinCount() { return static_cast<int>(pins_.size()); }

CBasePin* FfmpegSource::GetPin(int index) {
  return index >= 0 && index < GetPinCount() ? pins_[static_cast<std::size_t>(index)].get()
                                             : nullptr;
}

std::vector<SourcePin*> FfmpegSource::ConnectedPins() {
  std::vector<SourcePin*> pins;
  for (const auto& pin : pins_) {
    if (pin->IsConnected()) pins.push_back(pin.get());
  }
  return pins;
}

HRESULT FfmpegSource::Pause() {
  CAutoLock lock(&filterLock_);
  // Asked before the base call changes the state. Going from running to paused keeps the threads,
  // which then block on the receivers and the full queues.
  const bool starting = IsStopped();
  const HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr)) return hr;
  if (starting) StartStreaming();
  return S_OK;
}

HRESULT FfmpegSource::Stop() {
  CAutoLock lock(&filterLock_);
  StopStreaming();
  return CBaseFilter::Stop();
}

void FfmpegSource::StartStreaming() {
  const std::vector<SourcePin*> pins = ConnectedPins();
  abort_ = false;
  seekPending_ = false;
  // Set again for each start, because pins may have been connected or disconnected since the last
  // one.
  for (const auto& pin : pins_) {
    format_->streams[pin->StreamIndex()]->discard =
        pin->IsConnected() ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
  // An aborted queue refuses packets, so the queues are opened before the demux thread can put
  // anything in them.
  for (SourcePin* pin : pins) pin->Queue().Start();
  // The first run from position 0 reads on from where opening left the file. Later runs have to
  // seek even to 0, since the file stands wherever the last run stopped reading.
  const bool seekFirst = streamedBefore_ || start_ != 0;
  streamedBefore_ = true;
  demux_ = std::thread([this, seekFirst] { DemuxLoop(seekFirst); });
  for (SourcePin* pin : pins) pin->StartThread(start_, stop_);
}

void FfmpegSource::StopStreaming() {
  // A joinable demux_ is the sign that streaming is on, so a second stop or the destructor after a
  // stop does nothing here.
  if (!demux_.joinable()) return;
  const std::vector<SourcePin*> pins = ConnectedPins();
  // Release anything downstream that holds a delivery thread.
  for (SourcePin* pin : pins) pin->DeliverBeginFlush();
  {
    // Changed under readMutex_ so that a thread which has just tested abort_ under it cannot go to
    // sleep and miss the notification.
    std::lock_guard lock(readMutex_);
    abort_ = true;
  }
  readWake_.notify_all();
  seekDone_.notify_all();
  // Wakes the pin threads that wait for a packet; the flush above releases those held downstream.
  // Both are needed before the joins below can finish.
  for (SourcePin* pin : pins) pin->Queue().Abort();
  demux_.join();
  for (SourcePin* pin : pins) pin->JoinThread();
  // The flush ends only when the delivery threads are gone, so no packet of this run can follow
  // it.
  for (SourcePin* pin : pins) pin->DeliverEndFlush();
}

void FfmpegSource::WakeReader() { readWake_.notify_one(); }

bool FfmpegSource::QueuesFull() {
  std::int64_t bytes = 0;
  bool allEnough = true;
  for (SourcePin* pin : ConnectedPins()) {
    bytes += pin->Queue().Bytes();
    allEnough = allEnough && pin->Queue().HasEnough();
  }
  // The byte limit holds even if one stream is still short of packets. With no pin connected
  // allEnough stays true, so nothing is read.
  return bytes > kMaxQueuedBytes || allEnough;
}

void FfmpegSource::EndAllStreams() {
  for (SourcePin* pin : ConnectedPins()) pin->Queue().Put(nullptr);
}

bool FfmpegSource::PastStop(const AVPacket& packet) const {
  // A stop at the very end needs no test, as the file runs out by itself. Otherwise, with a stop
  // at 10 s, reading goes on until a packet lies past 11 s from the file's start. The dts is
  // preferred because it follows the order of reading, which the pts need not do.
  if (stop_ >= duration_) return false;
  const AVStream* stream = format_->streams[packet.stream_index];
  std::int64_t time =
      ToReferenceTime(packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts, stream->time_base);
  return time != AV_NOPTS_VALUE && time - fileStart_ > stop_ + kStopMargin;
}

void FfmpegSource::SeekFile(REFERENCE_TIME target) {
  const std::vector<SourcePin*> pins = ConnectedPins();
  if (pins.size() == 1) {
    // One stream: positioned on its own index, at or before the target.
    const AVStream* stream = format_->streams[pins[0]->StreamIndex()];
    // The file's own start is added to the target: 1.4 s plus 10 s in a time base of 1/90000 is
    // tick 1,026,000.
    const std::int64_t timestamp =
        av_rescale_q(fileStart_ + target, kReferenceTimeBase, stream->time_base);
    // The target is also the upper bound, so the position found is not after it. If this fails,
    // the seek on the whole file below is tried, with no margin.
    if (avformat_seek_file(format_, stream->index, INT64_MIN, timestamp, timestamp, 0) >= 0) return;
  }
  // A container positions on one stream's key frame; the other streams'
  // packets interleaved just before it would be lost, so the reading starts
  // a little earlier and the decoders drop the run-up.
  const REFERENCE_TIME margin = pins.size() > 1 ? kSeekMargin : 0;
  // Microseconds of the file's own clock; the nearest key frame at or before.
  const std::int64_t timestamp = (fileStart_ + std::max<REFERENCE_TIME>(0, target - margin)) / 10;
  // For two streams, a target of 10 s in a file that starts at 0 asks for 9,000,000, and a target
  // of 0.4 s is held at 0. The older call is tried when the first is refused.
  if (avformat_seek_file(format_, -1, INT64_MIN, timestamp, timestamp, 0) >= 0 ||
      av_seek_frame(format_, -1, timestamp, AVSEEK_FLAG_BACKWARD) >= 0) {
    return;
  }
  // A file without an index (FLV) cannot be positioned by time at its very
  // start, where no key frame has been seen before the target: reading
  // from its first byte starts it on its first key frame. Going on from
  // wherever the reading stood would hand the decoder difference pictures
  // over nothing.
  if (timestamp * 10 <= fileStart_) av_seek_frame(format_, -1, 0, AVSEEK_FLAG_BYTE);
}

void FfmpegSource::DemuxLoop(bool seekFirst) {
  if (seekFirst) SeekFile(start_);
  AVPacket* packet = av_packet_alloc();
  bool ended = false;
  while (!abort_ && packet != nullptr) {
    {
      // The lock covers the choice between seeking, waiting and reading, but not the read itself,
      // so StopStreaming can set abort_ while a read blocks.
      std::unique_lock lock(readMutex_);
      if (seekPending_) {
        SeekFile(seekTarget_);
        // Flushed after the file has moved and before the seek is reported done, so whoever waits
        // on seekDone_ finds the old packets gone. This thread is the one that reads, so none can
        // slip in between.
        for (SourcePin* pin : ConnectedPins()) pin->Queue().Flush();
        ended = false;
        seekPending_ = false;
        seekDone_.notify_all();
        continue;
      }
      if (ended || QueuesFull()) {
        // WakeReader notifies without the lock, so its call can fall between the test and the
        // wait. The 10 ms limit bounds the delay that would cause.
        readWake_.wait_for(lock, std::chrono::milliseconds(10));
        continue;
      }
    }
    const int ret = av_read_frame(format_, packet);
    if (ret == AVERROR(EAGAIN)) continue;
    if (ret < 0) {
      // A read broken off by abort_ is not the end of the stream. Other errors are treated like
      // the end of the file, so what is already queued still plays out.
      if (!abort_) EndAllStreams();
      ended = true;
      continue;
    }
    const auto pin = std::find_if(pins_.begin(), pins_.end(), [&](const auto& p) {
      return p->StreamIndex() == packet->stream_index && p->IsConnected();
    });
    if (pin == pins_.end()) {
      av_packet_unref(packet);
    } else if (PastStop(*packet)) {
      av_packet_unref(packet);
      EndAllStreams();
      // The loop then idles instead of returning, so that a seek can start the reading again.
      ended = true;
    } else {
      AVPacket* queued = av_packet_alloc();
      if (queued != nullptr) {
        // Moves the data without copying it and leaves packet blank for the next read. Put owns
        // the new packet from here on, even if it refuses it.
        av_packet_move_ref(queued, packet);
        (*pin)->Queue().Put(queued);
      }
      av_packet_unref(packet);
    }
  }
  av_packet_free(&packet);
}

// The order matters. Starting the flush frees pin threads held downstream, which lets their
// delivery mutexes be taken; with those held, nothing is delivered until the file has moved and
// the new segment is announced. These mutexes come before readMutex_, and the demux thread does
// not take them, so the two sides cannot block each other.
HRESULT FfmpegSource::SeekWhileStreaming(REFERENCE_TIME start, REFERENCE_TIME stop) {
  const std::vector<SourcePin*> pins = ConnectedPins();
  for (SourcePin* pin : pins) pin->DeliverBeginFlush();
  std::vector<std::unique_lock<std::mutex>> held;
  for (SourcePin* pin : pins) held.emplace_back(pin->DeliverMutex());
  {
    std::unique_lock lock(readMutex_);
    start_ = start;
    stop_ = stop;
    seekTarget_ = start;
    seekPending_ = true;
    readWake_.notify_all();
    seekDone_.wait(lock, [this] { return !seekPending_ || abort_; });
  }
  for (SourcePin* pin : pins) {
    // The flush has to end first, since receivers refuse data during it. The delivery mutexes are
    // held until the return, so the first new packet comes after the segment and carries the
    // discontinuity mark.
    pin->DeliverEndFlush();
    pin->DeliverNewSegment(start, stop, 1.0);
    pin->MarkDiscontinuity();
  }
  return S_OK;
}

HRESULT FfmpegSource::GetCapabilities(DWORD* capabilities) {
  if (capabilities == nullptr) return E_POINTER;
  *capabilities = AM_SEEKING_CanGetStopPos | AM_SEEKING_CanGetDuration;
  if (seekable_) {
    *capabilities |=
        AM_SEEKING_CanSeekAbsolute | AM_SEEKING_CanSeekForwards | AM_SEEKING_CanSeekBackwards;
  }
  return S_OK;
}

HRESULT FfmpegSource::CheckCapabilities(DWORD* capabilities) {
  if (capabilities == nullptr) return E_POINTER;
  DWORD have = 0;
  GetCapabilities(&have);
  return CheckCapabilitiesAgainst(have, capabilities);
}

HRESULT FfmpegSource::GetDuration(LONGLONG* duration) {
  if (duration == nullptr) return E_POINTER;
  *duration = duration_;
  // The length is written even when it is 0 and the call fails.
  return duration_ > 0 ? S_OK : E_FAIL;
}

HRESULT FfmpegSource::GetStopPosition(LONGLONG* stop) {
  if (stop == nullptr) return E_POINTER;
  *stop = stop_;
  return S_OK;
}

HRESULT FfmpegSource::GetCurrentPosition(LONGLONG*) { return E_NOTIMPL; }

HRESULT FfmpegSource::GetPositions(LONGLONG* current, LONGLONG* stop) {
  // This is the start last set, not how far playing has come.
  if (current != nullptr) *current = start_;
  if (stop != nullptr) *stop = stop_;
  return S_OK;
}

HRESULT FfmpegSource::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                   DWORD stopFlags) {
  CAutoLock lock(&filterLock_);
  // The mask leaves out modifier flags; a result of 0 means that this position is to stay as it
  // is.
  const bool moveStart = (currentFlags & AM_SEEKING_PositioningBitsMask) != 0;
  const bool moveStop = (stopFlags & AM_SEEKING_PositioningBitsMask) != 0;
  if ((moveStart && current == nullptr) || (moveStop && stop == nullptr)) return E_POINTER;
  if ((moveStart || moveStop) && !seekable_) return E_FAIL;
  // Relative and incremental moves are refused, and nothing has been changed by then.
  if ((moveStart &&
       (currentFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning) ||
      (moveStop &&
       (stopFlags & AM_SEEKING_PositioningBitsMask) != AM_SEEKING_AbsolutePositioning)) {
    return E_INVALIDARG;
  }
  // In a file of 60 s, a start of 70 s becomes 60 s; a stop of 5 s with a start of 10 s becomes 10
  // s. A stop that is not moved is still raised to the new start if it lies before it.
  const REFERENCE_TIME newStart =
      moveStart ? std::clamp<REFERENCE_TIME>(*current, 0, duration_) : REFERENCE_TIME(start_);
  const REFERENCE_TIME newStop = moveStop ? std::clamp<REFERENCE_TIME>(*stop, newStart, duration_)
                                          : std::max<REFERENCE_TIME>(stop_, newStart);
  // Only a moved start needs the flush and the seek. A new stop alone is stored, and PastStop
  // compares the packets read after that against it.
  if (demux_.joinable() && moveStart) return SeekWhileStreaming(newStart, newStop);
  start_ = newStart;
  stop_ = newStop;
  return S_OK;
}
