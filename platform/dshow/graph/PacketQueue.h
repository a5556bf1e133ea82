// A bounded-by-its-reader packet queue between the demux thread and one
// stream's delivery thread, in the manner of ffplay: one abort flag that
// wakes every waiter, and a serial number raised by each flush so that a
// packet taken out before a seek is recognised as stale and dropped.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
}

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

class PacketQueue {
 public:
  struct Item {
    AVPacket* packet = nullptr;  // null: end of stream
    int serial = 0;
  };

  PacketQueue() = default;
  ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Empties the queue, clears the abort flag and starts a new serial.
  void Start();
  // Wakes and releases every waiter; Get returns false until Start.
  void Abort();
  // Drops every packet and starts a new serial.
  void Flush();
  // Takes over the packet (null: end of stream), tagged with the current
  // serial. Frees it and returns false while aborted.
  bool Put(AVPacket* packet);
  // Waits for an item; false when the queue is aborted. The caller owns
  // item->packet.
  bool Get(Item* item);

  int Serial() const;
  std::int64_t Bytes() const;
  // True when the queue holds enough to play on for a while (more than 25
  // packets covering over a second) or ends with the end of the stream.
  bool HasEnough() const;
  // The duration that counts as "a while", in the packets' time base.
  void SetEnoughDuration(std::int64_t duration);

 private:
  void ClearLocked();

  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::deque<Item> items_;
  std::int64_t bytes_ = 0;
  std::int64_t duration_ = 0;  // in the packets' own time base
  std::int64_t enoughDuration_ = 0;
  bool endQueued_ = false;
  int serial_ = 0;
  bool aborted_ = true;
};
