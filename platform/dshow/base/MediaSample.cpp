/*
 * Hands out reference-counted samples whose buffers are reused between samples. GetSample moves a
 * kept or new buffer into a sample; the last Release deletes the sample, and its destructor moves
 * the buffer back through Recycle. A sample refers to its pool weakly, so it does not keep the
 * pool alive and may outlive it. The mutex guards just the free list; a sample's times, flags and
 * length have no lock of their own.
 */
#include "platform/dshow/base/MediaSample.h"

#include <algorithm>

namespace {
constexpr std::size_t kKeptBuffers = 8;
constexpr long kAlignment = 64;
}  // namespace

std::shared_ptr<SampleAllocator> SampleAllocator::Create() {
  return std::shared_ptr<SampleAllocator>(new SampleAllocator());
}

HRESULT SampleAllocator::GetSample(long size, IMediaSample** sample) {
  if (sample == nullptr) return E_POINTER;
  *sample = nullptr;
  if (size < 0) return E_INVALIDARG;
  Buffer buffer;
  {
    // Held for the search alone, so an allocation below does not block a thread that is returning
    // its buffer.
    std::lock_guard lock(mutex_);
    // Takes the first buffer that is large enough, not the closest fit, so GetSize may report far
    // more than was asked for. Old bytes stay in a reused buffer.
    auto fit = std::find_if(free_.begin(), free_.end(),
                            [size](const Buffer& b) { return b.capacity >= size; });
    if (fit != free_.end()) {
      buffer = std::move(*fit);
      free_.erase(fit);
    }
  }
  if (!buffer.data) {
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 gives 163 / 64 * 64
    // = 128. Size 0 would round to 0, so the maximum makes it 64.
    const long capacity = std::max(kAlignment, (size + kAlignment - 1) / kAlignment * kAlignment);
    buffer.data.reset(static_cast<BYTE*>(std::aligned_alloc(kAlignment, capacity)));
    if (!buffer.data) return E_OUTOFMEMORY;
    buffer.capacity = capacity;
  }
  *sample = new CMediaSample(weak_from_this(), std::move(buffer));
  return S_OK;
}

void SampleAllocator::Recycle(Buffer buffer) {
  std::lock_guard lock(mutex_);
  // With eight buffers already kept, this one is freed when the parameter is destroyed.
  if (free_.size() < kKeptBuffers) free_.push_back(std::move(buffer));
}

CMediaSample::CMediaSample(std::weak_ptr<SampleAllocator> pool, SampleAllocator::Buffer buffer)
    : pool_(std::move(pool)), buffer_(std::move(buffer)) {}

CMediaSample::~CMediaSample() {
  // When the pool is gone, lock() gives null and the deleter of buffer_ frees the memory instead.
  if (auto pool = pool_.lock()) pool->Recycle(std::move(buffer_));
}

HRESULT CMediaSample::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IMediaSample) {
    *object = static_cast<IMediaSample*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG CMediaSample::Release() {
  const long count = --refs_;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}

HRESULT CMediaSample::GetPointer(BYTE** buffer) {
  if (buffer == nullptr) return E_POINTER;
  *buffer = buffer_.data.get();
  return S_OK;
}

long CMediaSample::GetSize() { return buffer_.capacity; }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  if (!hasStart_) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = start_;
  // A missing stop time still succeeds, with a stop one unit after the start: start 1000 gives
  // stop 1001.
  if (!hasStop_) {
    *stop = start_ + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stop = stop_;
  return S_OK;
}

HRESULT CMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // A null start clears both times, so a stop without a start is ignored; a null stop alone keeps
  // the start.
  hasStart_ = start != nullptr;
  hasStop_ = hasStart_ && stop != nullptr;
  if (hasStart_) start_ = *start;
  if (hasStop_) stop_ = *stop;
  return S_OK;
}

HRESULT CMediaSample::IsSyncPoint() { return sync_ ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetSyncPoint(BOOL sync) {
  sync_ = sync != FALSE;
  return S_OK;
}

HRESULT CMediaSample::IsPreroll() { return preroll_ ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetPreroll(BOOL preroll) {
  preroll_ = preroll != FALSE;
  return S_OK;
}

long CMediaSample::GetActualDataLength() { return length_; }

HRESULT CMediaSample::SetActualDataLength(long length) {
  // The limit is the real capacity, not the size requested: after asking for 100 bytes, 128 is
  // accepted and 129 is refused.
  if (length < 0 || length > buffer_.capacity) return E_INVALIDARG;
  length_ = length;
  return S_OK;
}

HRESULT CMediaSample::IsDiscontinuity() { return discontinuity_ ? S_OK : S_FALSE; }

HRESULT CMediaSample::SetDiscontinuity(BOOL discontinuity) {
  discontinuity_ = discontinuity != FALSE;
  return S_OK;
}

HRESULT CMediaSample::GetMediaTime(LONGLONG* start, LONGLONG* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  if (!hasMediaTime_) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = mediaStart_;
  *stop = mediaStop_;
  return S_OK;
}

HRESULT CMediaSample::SetMediaTime(LONGLONG* start, LONGLONG* stop) {
  // Media times are set as a pair; if either pointer is null, both count as unset.
  hasMediaTime_ = start != nullptr && stop != nullptr;
  if (hasMediaTime_) {
    mediaStart_ = *start;
    mediaStop_ = *stop;
  }
  return S_OK;
}
