// Media samples and the pool their buffers come from. An output pin takes a
// sample from its pool, fills it and delivers it; the buffer goes back to the
// pool when the last reference to the sample is released, on whatever thread
// that happens, also after the pool's owner is gone.
#pragma once

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/DShow.h"

class SampleAllocator : public std::enable_shared_from_this<SampleAllocator> {
 public:
  static std::shared_ptr<SampleAllocator> Create();
  // A sample with room for at least size bytes, no times, length 0; the
  // caller holds its one reference. E_OUTOFMEMORY when it cannot be had.
  HRESULT GetSample(long size, IMediaSample** sample);

  struct Buffer {
    struct Free {
      void operator()(BYTE* p) const { std::free(p); }
    };
    std::unique_ptr<BYTE[], Free> data;
    long capacity = 0;
  };
  // Takes a buffer back for reuse (a few are kept).
  void Recycle(Buffer buffer);

 private:
  SampleAllocator() = default;
  std::mutex mutex_;
  std::vector<Buffer> free_;
};

class CMediaSample final : public IMediaSample {
 public:
  CMediaSample(std::weak_ptr<SampleAllocator> pool, SampleAllocator::Buffer buffer);
  CMediaSample(const CMediaSample&) = delete;
  CMediaSample& operator=(const CMediaSample&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetPointer(BYTE** buffer) override;
  long GetSize() override;
  HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT IsSyncPoint() override;
  HRESULT SetSyncPoint(BOOL sync) override;
  HRESULT IsPreroll() override;
  HRESULT SetPreroll(BOOL preroll) override;
  long GetActualDataLength() override;
  HRESULT SetActualDataLength(long length) override;
  HRESULT IsDiscontinuity() override;
  HRESULT SetDiscontinuity(BOOL discontinuity) override;
  HRESULT GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

 private:
  ~CMediaSample();

  std::atomic<long> refs_{1};
  std::weak_ptr<SampleAllocator> pool_;
  SampleAllocator::Buffer buffer_;
  long length_ = 0;
  bool hasStart_ = false;
  bool hasStop_ = false;
  REFERENCE_TIME start_ = 0;
  REFERENCE_TIME stop_ = 0;
  bool hasMediaTime_ = false;
  LONGLONG mediaStart_ = 0;
  LONGLONG mediaStop_ = 0;
  bool sync_ = false;
  bool preroll_ = false;
  bool discontinuity_ = false;
};
