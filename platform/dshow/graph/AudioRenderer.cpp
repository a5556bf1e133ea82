/*
 * Plays 16-bit PCM through a Qt sink that pulls its bytes from a bounded buffer on a thread of its
 * own. OnStart builds the output from the format OnType stored, Render pushes sample data into it,
 * and OnStop lets it go. An empty output_ means silent rendering, and the methods that use it then
 * do nothing. It is read and replaced atomically, so a call that has loaded it keeps the object
 * alive even if OnStop runs meanwhile.
 */
#include "platform/dshow/graph/AudioRenderer.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <algorithm>
#include <deque>
#include <mutex>

namespace {

// Sound is handed to the device this far ahead of its time.
constexpr REFERENCE_TIME kLead = kUnitsPerSecond / 10;

// The sound waiting for the device: written by the renderer, read by the
// sink (pull mode) on its own thread.
class PcmRing final : public QIODevice {
 public:
  explicit PcmRing(std::size_t capacity) : capacity_(capacity) { open(QIODevice::ReadOnly); }
  // Takes what fits and drops the rest instead of blocking: with a capacity of 192000 and 190000
  // bytes waiting, a push of 4000 stores 2000.
  void Push(const char* data, std::size_t length) {
    std::lock_guard lock(mutex_);
    const std::size_t room = capacity_ - std::min(capacity_, bytes_.size());
    bytes_.insert(bytes_.end(), data, data + std::min(length, room));
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    bytes_.clear();
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    std::lock_guard lock(mutex_);
    // The base class adds the bytes QIODevice has already moved into its own read buffer.
    return static_cast<qint64>(bytes_.size()) + QIODevice::bytesAvailable();
  }

 protected:
  // An empty buffer gives 0, not -1, which would report an error to the sink; reading can go on
  // once more sound is pushed.
  qint64 readData(char* data, qint64 maximum) override {
    std::lock_guard lock(mutex_);
    const auto count = static_cast<std::size_t>(std::min<qint64>(maximum, qint64(bytes_.size())));
    std::copy_n(bytes_.begin(), count, data);
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    return static_cast<qint64>(count);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  mutable std::mutex mutex_;
  std::deque<char> bytes_;
  std::size_t capacity_;
};

}  // namespace

// A sink on a thread of its own with an event loop, as Qt's sinks need one.
class AudioOutput {
 public:
  // The buffer holds one second: 48000 Hz in stereo gives 48000 * 2 * 2 = 192000 bytes.
  AudioOutput(const QAudioDevice& device, const PcmFormat& format)
      : ring_(std::size_t(format.sampleRate) * format.channels * 2) {
    QAudioFormat audio;
    audio.setSampleRate(format.sampleRate);
    audio.setChannelCount(format.channels);
    audio.setSampleFormat(QAudioFormat::Int16);
    thread_.start();
    // An object can be moved only from the thread it lives in, so this happens here, before the
    // sink uses the ring.
    ring_.moveToThread(&thread_);
    // With ring_ as context the sink is created on thread_. Blocking keeps the captured this valid
    // and has sink_ set before the constructor returns.
    QMetaObject::invokeMethod(
        &ring_,
        [this, device, audio] {
          sink_ = new QAudioSink(device, audio);
          sink_->start(&ring_);
          // Stays suspended until SetRunning(true), so sound can be queued beforehand.
          sink_->suspend();
        },
        Qt::BlockingQueuedConnection);
  }
  // The sink must go on its own thread while the event loop still runs, so this comes before
  // quit(). The ring returns to the calling thread, which destroys it. Calling this from thread_
  // itself would deadlock.
  ~AudioOutput() {
    QThread* owner = QThread::currentThread();
    QMetaObject::invokeMethod(
        &ring_,
        [this, owner] {
          if (sink_ != nullptr) sink_->stop();
          delete sink_;
          ring_.moveToThread(owner);
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  void Write(const BYTE* data, long length) {
    ring_.Push(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  }
  void Clear() { ring_.Clear(); }
  // From another thread this is queued and returns before the sink has changed; the destructor's
  // blocking call runs after those already queued.
  void SetRunning(bool running) {
    QMetaObject::invokeMethod(&ring_, [this, running] {
      if (sink_ == nullptr) return;
      if (running) {
        sink_->resume();
      } else {
        sink_->suspend();
      }
    });
  }

 private:
  QThread thread_;
  PcmRing ring_;
  QAudioSink* sink_ = nullptr;  // lives on thread_
};

AudioRenderer::AudioRenderer()
    : RendererBase("AudioRenderer", CLSID_DSoundRender, u"Audio Input pin (rendered)") {}

AudioRenderer::~AudioRenderer() { output_.reset(); }

HRESULT AudioRenderer::CheckType(const CMediaType* type) {
  PcmFormat format;
  return ParsePcmType(*type, &format) ? S_OK : S_FALSE;
}

HRESULT AudioRenderer::OnType(const CMediaType* type) {
  return ParsePcmType(*type, &format_) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

bool AudioRenderer::Audible() const { return std::atomic_load(&output_) != nullptr; }

REFERENCE_TIME AudioRenderer::RenderLead() const { return Audible() ? kLead : 0; }

// Without an application object or a device output_ stays empty, which also makes RenderLead 0.
void AudioRenderer::OnStart() {
  if (QCoreApplication::instance() == nullptr) return;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  std::atomic_store(&output_, std::make_shared<AudioOutput>(device, format_));
}

void AudioRenderer::OnStop() { std::atomic_store(&output_, std::shared_ptr<AudioOutput>()); }

void AudioRenderer::OnRunning(bool running) {
  if (auto output = std::atomic_load(&output_)) output->SetRunning(running);
}

// Drops sound still waiting, so that none from before a seek is played after it.
void AudioRenderer::OnFlush() {
  if (auto output = std::atomic_load(&output_)) output->Clear();
}

void AudioRenderer::Render(IMediaSample* sample, bool) {
  auto output = std::atomic_load(&output_);
  if (!output) return;
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  output->Write(data, sample->GetActualDataLength());
}
