// The read-ahead cache of a CD burn: a thread that reads the write queue's
// files ahead into a list of memory blocks, from which the writer thread
// takes its data. It reports ready once the list is full to its capacity
// less one block, or the whole queue is read.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "burn/scsi/ScsiSleeper.h"
#include "burn/scsi/mbCueBurner.h"
#include "platform/vcl/Thread.h"

struct TCacheBlock {
  static constexpr std::int32_t kReadBytes = 63504;  // 27 raw sectors
  // One more sector of room than a read, for the writer's sector conversion.
  std::array<std::uint8_t, 65856> Data;
  std::int32_t Length = 0;
  TFileType Kind = ftWave;
  TTrackType Type = ttAudio;
  bool EndOfTrack = false;
};

class TCueCacheThread : public TThread {
 public:
  // Starts reading at once. The third value is kept but not used.
  TCueCacheThread(std::int64_t cacheSize, std::vector<TFilesQue> queue, std::int64_t unused,
                  std::int64_t totalBytes, std::shared_ptr<TScsiSleeper> sleeper);
  ~TCueCacheThread() override { EndAndJoin(); }

  // Takes the oldest block: its length, 0 at the end, -1 when none is
  // there yet (try again).
  std::int32_t GetFirst(std::unique_ptr<TCacheBlock>& block);
  void Abort() { abort_ = true; }
  // Stops the cache with a reason (the writer's failure or abort).
  void AbortWith(const std::string& errorText);
  void Lock() { mutex_.lock(); }
  void unLock() { mutex_.unlock(); }

  bool Ready() const { return ready_; }
  bool IsFinished() const { return finished_; }
  std::string ErrorText() const;
  std::string CurrentFile() const;
  std::int64_t BufferedBytes() const { return buffered_; }
  std::int64_t EmptyTakes() const { return emptyTakes_; }
  int Capacity() const { return capacity_; }
  int PriorityCode() const { return priority_; }

 protected:
  void Execute() override;

 private:
  bool ReadEntry(const TFilesQue& entry);
  bool ReadChunk(int file, const TFilesQue& entry, std::int64_t position, std::int32_t chunk,
                 bool lastChunk, TCacheBlock& block);
  void Fail(const std::string& errorText);
  void StopOnAbort();
  void WaitForRoom(std::size_t count);
  void SetPriority(int code);
  void AfterLastEntry();

  mutable std::mutex mutex_;
  std::deque<std::unique_ptr<TCacheBlock>> blocks_;
  int capacity_;
  std::vector<TFilesQue> queue_;
  std::atomic<std::int64_t> buffered_{0};
  std::atomic<std::int64_t> remaining_;
  std::atomic<int> priority_{2};
  std::atomic<bool> ready_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> abort_{false};
  std::atomic<bool> allRead_{false};
  std::atomic<std::int64_t> emptyTakes_{0};
  bool firstTaken_ = false;
  std::string currentFile_;
  std::string errorText_;
  std::shared_ptr<TScsiSleeper> sleeper_;
};
