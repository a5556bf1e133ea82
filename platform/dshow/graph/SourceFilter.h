// The file source: opens a file with libavformat and offers one output pin
// for its main video stream and one for its main audio stream, each carrying
// the stream's compressed packets.
//
// Threads, in the manner of ffplay: while the filter is paused or running, a
// demux thread reads packets into one queue per connected pin, and a delivery
// thread per pin takes them out and pushes them downstream (through the
// decoder, which decodes on that thread). The queues bound the reading; the
// renderers, which wait for their samples' time, bound the delivery. All
// threads are started by Pause from stopped and joined by Stop.
//
// Seeking while streaming flushes downstream, has the demux thread seek the
// file and drop every queued packet (a new serial), then starts a new segment
// at the target; sample times are relative to the segment start.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/base/BaseFilter.h"
#include "platform/dshow/graph/Formats.h"
#include "platform/dshow/graph/PacketQueue.h"

class FfmpegSource;

class SourcePin final : public CBaseOutputPin {
 public:
  SourcePin(FfmpegSource* source, CCritSec* lock, const AVStream* stream, const CMediaType& type,
            LPCWSTR name);
  ~SourcePin() override;

  // IMediaSeeking is the source's.
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;

  int StreamIndex() const { return streamIndex_; }
  PacketQueue& Queue() { return queue_; }
  // Held while a packet is delivered; the seek holds it to keep stale
  // packets from going downstream.
  std::mutex& DeliverMutex() { return deliver_; }
  void StartThread(REFERENCE_TIME start, REFERENCE_TIME stop);
  void JoinThread();
  // The next sample delivered starts a new run of data.
  void MarkDiscontinuity() { discontinuity_ = true; }

 private:
  void ThreadLoop(REFERENCE_TIME start, REFERENCE_TIME stop);
  HRESULT DeliverPacket(const AVPacket& packet);

  FfmpegSource* source_;
  int streamIndex_;
  AVRational timeBase_;
  CMediaType type_;
  PacketQueue queue_;
  std::mutex deliver_;
  std::thread thread_;
  bool discontinuity_ = true;
  int failedSerial_ = -1;
};

class FfmpegSource final : public CBaseFilter, public IMediaSeeking {
 public:
  // Opens the file. HRESULT_FILE_NOT_FOUND, VFW_E_UNKNOWN_FILE_TYPE for data
  // no demuxer recognises, VFW_E_INVALID_FILE_FORMAT for a file that cannot be
  // read, VFW_E_UNSUPPORTED_STREAM when it has no audio or video stream.
  // *source carries one reference.
  static HRESULT Create(const std::string& path, FfmpegSource** source);
  ~FfmpegSource() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID iid, void** object) override;
  int GetPinCount() override;
  CBasePin* GetPin(int index) override;
  HRESULT Stop() override;
  HRESULT Pause() override;

  HRESULT GetCapabilities(DWORD* capabilities) override;
  HRESULT CheckCapabilities(DWORD* capabilities) override;
  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetStopPosition(LONGLONG* stop) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                       DWORD stopFlags) override;
  HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) override;

  // For the pins: the file time of stream time 0.
  REFERENCE_TIME SegmentBase() const { return fileStart_ + start_; }
  void WakeReader();

 private:
  FfmpegSource();
  HRESULT Open(const std::string& path);
  void AddPin(int streamIndex, const char16_t* name);
  std::vector<SourcePin*> ConnectedPins();
  void StartStreaming();
  void StopStreaming();
  HRESULT SeekWhileStreaming(REFERENCE_TIME start, REFERENCE_TIME stop);
  void DemuxLoop(bool seekFirst);
  bool QueuesFull();
  void EndAllStreams();
  bool PastStop(const AVPacket& packet) const;
  void SeekFile(REFERENCE_TIME target);
  static int Interrupted(void* source);

  CCritSec filterLock_;
  AVFormatContext* format_ = nullptr;
  std::vector<std::unique_ptr<SourcePin>> pins_;
  REFERENCE_TIME duration_ = 0;
  REFERENCE_TIME fileStart_ = 0;
  bool seekable_ = false;
  std::atomic<REFERENCE_TIME> start_{0};
  std::atomic<REFERENCE_TIME> stop_{0};
  bool streamedBefore_ = false;

  std::thread demux_;
  std::atomic<bool> abort_{true};
  std::mutex readMutex_;
  std::condition_variable readWake_;
  std::condition_variable seekDone_;
  bool seekPending_ = false;
  REFERENCE_TIME seekTarget_ = 0;
};
