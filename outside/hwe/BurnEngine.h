// One engine instance: its writers, the selected writer's claimed drive,
// the callback, and the worker that writes discs and moves trays.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/hwe/Drives.h"
#include "outside/hwe/HweEngine.h"
#include "outside/hwe/WriteJob.h"

namespace hwe {

class BurnEngine {
 public:
  explicit BurnEngine(int handle);
  ~BurnEngine();
  BurnEngine(const BurnEngine&) = delete;
  BurnEngine& operator=(const BurnEngine&) = delete;

  // False when libburn could not be started.
  bool Ok() const { return session_.Ok(); }
  // True on the worker's own thread (inside the callback): the engine cannot
  // be shut down from there.
  bool OnWorkerThread() const;

  void SetCallback(HweCallback callback, std::intptr_t userData);
  int WriterCount() const { return static_cast<int>(writers_.size()); }
  bool WriterName(int index, char* buffer, int size) const;
  // Claims the writer's drive (letting go of the one claimed before).
  // False for a bad index, a drive that cannot be claimed, or while the
  // worker uses the drive.
  bool SelectWriter(int index);
  // The speeds, type and status of the selected writer's medium. While the
  // worker uses the drive they are the last ones read.
  std::vector<int> WriteSpeeds();
  int MediaType();
  int MediaStatus();
  void SetWriteSpeed(int kilobytesPerSecond);
  // Queues the write; false while another write is queued or runs.
  bool StartWriting(std::string folder, std::string label);
  void OpenTray();
  void CloseTray();
  // True when a write was queued or running.
  bool AbortWrite();
  // Aborts the write, runs the tray jobs still queued, joins the worker and
  // releases the drive. No callback runs afterwards.
  void Shutdown();

 private:
  struct Medium {
    int type = 0;
    int status = HWE_MEDIA_NO_WRITER;
    std::vector<int> speeds;
  };

  // Reads the medium of the claimed drive into the cache; needs driveMutex_.
  Medium ReadMediumLocked();
  Medium CachedMedium() const;
  // The cache, refreshed first when the drive is free.
  Medium CurrentMedium();
  // Claims the selected writer's drive when it is not claimed; needs driveMutex_.
  bool EnsureClaimedLocked(bool load);

  // False once shutting down.
  bool Enqueue(std::function<void()> job);
  void Run();
  void Emit(int event, int value);
  void WriteJob(const WriteRequest& request);
  void OpenTrayJob();
  void CloseTrayJob();

  const int handle_;
  LibburnSession session_;
  const std::vector<WriterInfo> writers_;

  std::mutex callbackMutex_;  // held while the callback runs: one at a time
  HweCallback callback_ = nullptr;
  std::intptr_t userData_ = 0;

  // The drive belongs to whoever holds driveMutex_: the worker for a whole
  // job, callers on the program's thread only when it is free at once.
  std::mutex driveMutex_;
  int selected_ = -1;
  std::unique_ptr<Drive> drive_;
  bool closed_ = false;  // shut down: no drive is claimed again

  mutable std::mutex stateMutex_;
  Medium medium_;
  int speed_ = 0;
  bool writeQueued_ = false;

  AbortSignal abort_;

  std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace hwe
