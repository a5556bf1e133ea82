/*
 * Hands packets from one thread to another under a single mutex, keeping totals of bytes and
 * duration by which the writer can tell when to pause. Put takes ownership, Get passes it on, and
 * ClearLocked frees what is left. The queue begins aborted, so Start has to come before packets
 * can flow.
 */
#include "platform/dshow/graph/PacketQueue.h"

PacketQueue::~PacketQueue() {
  std::lock_guard lock(mutex_);
  ClearLocked();
}

void PacketQueue::ClearLocked() {
  for (Item& item : items_) av_packet_free(&item.packet);
  items_.clear();
  bytes_ = 0;
  duration_ = 0;
  endQueued_ = false;
}

void PacketQueue::Start() {
  std::lock_guard lock(mutex_);
  ClearLocked();
  aborted_ = false;
  ++serial_;
}

void PacketQueue::Abort() {
  {
    std::lock_guard lock(mutex_);
    aborted_ = true;
  }
  available_.notify_all();
}

void PacketQueue::Flush() {
  std::lock_guard lock(mutex_);
  ClearLocked();
  ++serial_;
}

bool PacketQueue::Put(AVPacket* packet) {
  {
    std::lock_guard lock(mutex_);
    if (!aborted_) {
      items_.push_back(Item{packet, serial_});
      if (packet != nullptr) {
        bytes_ += packet->size;
        duration_ += packet->duration;
      } else {
        endQueued_ = true;
      }
      // Clearing the local pointer marks the packet as handed over, so the code below frees only a
      // refused one.
      packet = nullptr;
    }
  }
  if (packet != nullptr) {
    av_packet_free(&packet);
    return false;
  }
  available_.notify_one();
  return true;
}

bool PacketQueue::Get(Item* item) {
  std::unique_lock lock(mutex_);
  available_.wait(lock, [this] { return aborted_ || !items_.empty(); });
  // Abort wins over items still queued; they stay until Start, Flush or the destructor frees them.
  if (aborted_) return false;
  *item = items_.front();
  items_.pop_front();
  if (item->packet != nullptr) {
    bytes_ -= item->packet->size;
    duration_ -= item->packet->duration;
  }
  return true;
}

int PacketQueue::Serial() const {
  std::lock_guard lock(mutex_);
  return serial_;
}

std::int64_t PacketQueue::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

bool PacketQueue::HasEnough() const {
  std::lock_guard lock(mutex_);
  return endQueued_ ||
         (items_.size() > 25 && (enoughDuration_ <= 0 || duration_ > enoughDuration_));
}

void PacketQueue::SetEnoughDuration(std::int64_t duration) {
  std::lock_guard lock(mutex_);
  enoughDuration_ = duration;
}
