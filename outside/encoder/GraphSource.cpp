// The clip source over the filter graph: the file's source filter, a
// decoder per stream, and the audio and video receivers (created by class
// identifier) whose callbacks feed the engine.
#include <atomic>
#include <memory>
#include <vector>

#include "filters/ReceiverControl.h"
#include "outside/encoder/ClipSource.h"
#include "platform/dshow/DShow.h"
#include "platform/dshow/base/MediaType.h"
#include "platform/dshow/graph/Formats.h"

namespace encoder {

namespace {

constexpr long kWaitSliceMs = 50;

// COM for the calling thread while the object lives.
class ComScope {
 public:
  // A thread that already has COM gets S_FALSE, which counts as success and still needs its
  // matching CoUninitialize. On a failure, such as a thread set up for another apartment model,
  // the destructor must not undo what this object did not do.
  ComScope() : ok_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (ok_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool ok_;
};

// REFERENCE_TIME counts units of 100 ns, so a start of 15,000,000 gives 1.5. A sample whose time
// cannot be read counts as 0.0.
double SampleSeconds(IMediaSample* sample) {
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  return SUCCEEDED(sample->GetTime(&start, &stop)) ? static_cast<double>(start) / kUnitsPerSecond
                                                   : 0.0;
}

// What the receivers hand to the engine, shared by both callbacks: the
// engine of the run (none between runs) and whether it refused a sample.
class Delivery {
 public:
  // The flag is cleared before the engine is published: the other way round, a refusal from a
  // callback that already sees the new engine could be wiped out.
  void Attach(ClipEncoder* engine) {
    refused_ = false;
    engine_ = engine;
  }
  // Leaves refused_ as it is, since Play reads it after detaching.
  void Detach() { engine_ = nullptr; }
  ClipEncoder* Engine() const { return engine_; }
  void Refused() { refused_ = true; }
  bool WasRefused() const { return refused_; }

 private:
  std::atomic<ClipEncoder*> engine_{nullptr};
  std::atomic<bool> refused_{false};
};

// Pictures: YUY2 (top-down, BT.601 from the graph's decoder, its range and
// chroma siting as the type tells them) or RGB24 (bottom-up, rows padded to
// 4 bytes).
class VideoSink final : public video_receiver::ReceiverCallback {
 public:
  explicit VideoSink(Delivery* delivery) : delivery_(delivery) {}

  HRESULT OnMediaType(const AM_MEDIA_TYPE* type) override {
    // Cleared first, so that a type that cannot be used makes OnSample refuse the samples that
    // follow; the S_OK returned here does not show the problem.
    format_ = AV_PIX_FMT_NONE;
    RawVideoFormat raw;
    // I420 is turned away because OnSample fills in only the first plane and stride, which is
    // enough for the packed formats alone.
    if (type == nullptr || !ParseRawVideoType(*type, &raw) || raw.kind == RawVideo::I420) {
      return S_OK;
    }
    width_ = raw.width;
    height_ = raw.height;
    format_ = RawVideoPixelFormat(raw.kind);
    stride_ = RawVideoStride(raw.kind, raw.width);
    bottomUp_ = raw.kind == RawVideo::RGB24;
    fullRange_ = raw.fullRange;
    cosited_ = raw.chromaCosited;
    return S_OK;
  }

  HRESULT OnSample(IMediaSample* sample) override {
    // Read once into a local, so a Detach during the call cannot turn the pointer null between the
    // check and its use. Samples that arrive between runs are dropped without counting as refused.
    ClipEncoder* engine = delivery_->Engine();
    if (engine == nullptr || sample == nullptr) return S_OK;
    BYTE* data = nullptr;
    // A 720x480 YUY2 picture with a stride of 1440 needs 691,200 bytes; a shorter sample is
    // refused, as reading its rows would run past its data.
    const long needed = static_cast<long>(stride_) * height_;
    if (FAILED(sample->GetPointer(&data)) || data == nullptr || format_ == AV_PIX_FMT_NONE ||
        sample->GetActualDataLength() < needed) {
      delivery_->Refused();
      return S_OK;
    }
    SourcePicture picture;
    picture.format = format_;
    picture.width = width_;
    picture.height = height_;
    picture.fullRange = fullRange_;
    picture.chromaCosited = cosited_;
    // RGB24 stores the bottom row first, so the picture starts at the last row in memory and steps
    // backwards: 480 rows of 2160 bytes start at offset 1,034,640 with a stride of -2160.
    picture.planes[0] =
        bottomUp_ ? data + static_cast<std::ptrdiff_t>(height_ - 1) * stride_ : data;
    picture.strides[0] = bottomUp_ ? -stride_ : stride_;
    // The engine scales the picture on a thread of its own, after this call
    // has returned: it holds the sample until then, and the decoder fills
    // another one meanwhile.
    sample->AddRef();
    picture.keep =
        std::shared_ptr<IMediaSample>(sample, [](IMediaSample* held) { held->Release(); });
    if (!engine->PushVideo(picture, SampleSeconds(sample))) delivery_->Refused();
    return S_OK;
  }

  HRESULT OnClose() override { return S_OK; }

  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  Delivery* delivery_;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int width_ = 0;
  int height_ = 0;
  int stride_ = 0;
  bool bottomUp_ = false;
  bool fullRange_ = false;
  bool cosited_ = true;
};

// Sound: 16-bit PCM, one or two channels.
class AudioSink final : public audio_receiver::ReceiverCallback {
 public:
  explicit AudioSink(Delivery* delivery) : delivery_(delivery) {}

  HRESULT OnSample(IMediaSample* sample) override {
    ClipEncoder* engine = delivery_->Engine();
    if (engine == nullptr || sample == nullptr) return S_OK;
    BYTE* data = nullptr;
    // channels_ is 0 when there is no usable type, and the division below could not take that.
    if (FAILED(sample->GetPointer(&data)) || data == nullptr || channels_ <= 0) {
      delivery_->Refused();
      return S_OK;
    }
    AudioBlock block;
    // Unlike a picture, the block holds no reference to the sample, so this pointer can be relied
    // on only until OnSample returns.
    block.samples = reinterpret_cast<const std::int16_t*>(data);
    block.channels = channels_;
    block.rate = rate_;
    // Counts samples per channel: 17,640 bytes of stereo give 17,640 / 4 = 4410. Bytes short of a
    // whole set of channels are dropped.
    block.count = sample->GetActualDataLength() / (2 * channels_);
    block.time = SampleSeconds(sample);
    if (!engine->PushAudio(block)) delivery_->Refused();
    return S_OK;
  }

  HRESULT OnMediaType(const AM_MEDIA_TYPE* type) override {
    // As with pictures, this makes OnSample refuse until a usable type comes. The size and format
    // checks precede the cast, since only they show that the block holds a WAVEFORMATEX.
    channels_ = 0;
    if (type == nullptr || type->pbFormat == nullptr || type->cbFormat < sizeof(WAVEFORMATEX) ||
        type->formattype != FORMAT_WaveFormatEx) {
      return S_OK;
    }
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    if (wave->wBitsPerSample != 16) return S_OK;
    channels_ = wave->nChannels;
    rate_ = static_cast<int>(wave->nSamplesPerSec);
    return S_OK;
  }

  HRESULT OnClose() override { return S_OK; }

 private:
  Delivery* delivery_;
  int channels_ = 0;
  int rate_ = 0;
};

// Judges a pin by the first media type it offers. The result is GUID_NULL when there is none, and
// ConnectStreams passes over such a pin.
GUID MajorTypeOf(IPin* pin) {
  ComPtr<IEnumMediaTypes> types;
  AM_MEDIA_TYPE* type = nullptr;
  ULONG fetched = 0;
  GUID major = GUID_NULL;
  if (SUCCEEDED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf())) &&
      types->Next(1, &type, &fetched) == S_OK && fetched == 1) {
    major = type->majortype;
    DeleteMediaType(type);
  }
  return major;
}

std::vector<ComPtr<IPin>> PinsOf(IBaseFilter* filter, PIN_DIRECTION direction) {
  std::vector<ComPtr<IPin>> pins;
  ComPtr<IEnumPins> all;
  if (FAILED(filter->EnumPins(all.ReleaseAndGetAddressOf()))) return pins;
  IPin* pin = nullptr;
  ULONG fetched = 0;
  while (all->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
    ComPtr<IPin> held;
    // Next hands over a reference of its own; Attach takes it without adding another, so nothing
    // is left to release by hand.
    held.Attach(pin);
    PIN_DIRECTION d = PINDIR_INPUT;
    if (SUCCEEDED(held->QueryDirection(&d)) && d == direction) pins.push_back(held);
  }
  return pins;
}

// Build comes once, before Play, which blocks until the run ends; Stop only sets an atomic flag,
// so another thread can call it meanwhile. The flag is never cleared, so a stop makes later calls
// of Play fail too. The sinks reach the engine only through delivery_.
class GraphSource final : public ClipSource {
 public:
  GraphSource() : video_(&delivery_), audio_(&delivery_) {}
  ~GraphSource() override;

  bool Build(const std::string& path, int sampleRate, std::string* error);

  bool HasVideo() const override { return hasVideo_; }
  bool HasAudio() const override { return hasAudio_; }
  double Duration() const override { return duration_; }
  int PictureWidth() const override { return video_.Width(); }
  int PictureHeight() const override { return video_.Height(); }
  bool Play(ClipEncoder& engine, double start, double end) override;
  void Stop() override { stopRequested_ = true; }

 private:
  bool AddReceiver(const CLSID& clsid, LPCWSTR name, ComPtr<IBaseFilter>* filter,
                   std::string* error);
  bool ConnectStreams(IBaseFilter* source, std::string* error);
  bool Seek(double start, double end);
  bool WaitForEnd(ClipEncoder& engine);

  // Declared before the sinks, which keep its address, so it is built before them and destroyed
  // after them.
  Delivery delivery_;
  VideoSink video_;
  AudioSink audio_;
  ComPtr<IGraphBuilder> graph_;
  ComPtr<IBaseFilter> videoReceiver_;
  ComPtr<IBaseFilter> audioReceiver_;
  bool hasVideo_ = false;
  bool hasAudio_ = false;
  double duration_ = 0.0;
  std::atomic<bool> stopRequested_{false};
};

// The graph is stopped first because its threads call into the sinks, which are members. The
// pointers are then released by hand: members are destroyed after the local com, and so after
// CoUninitialize.
GraphSource::~GraphSource() {
  ComScope com;
  if (ComPtr<IMediaControl> control; graph_ && SUCCEEDED(graph_.As(&control))) control->Stop();
  videoReceiver_ = nullptr;
  audioReceiver_ = nullptr;
  graph_ = nullptr;
}

bool GraphSource::AddReceiver(const CLSID& clsid, LPCWSTR name, ComPtr<IBaseFilter>* filter,
                              std::string* error) {
  if (FAILED(CoCreate(clsid, filter)) || FAILED(graph_->AddFilter(filter->Get(), name))) {
    *error = "a receiver filter is not registered";
    return false;
  }
  return true;
}

// Connects the source's video and audio pins to the receivers, through
// decoders. A stream that is there but cannot be decoded makes the clip
// unplayable: encoding it without that stream would not be the clip.
bool GraphSource::ConnectStreams(IBaseFilter* source, std::string* error) {
  for (const ComPtr<IPin>& pin : PinsOf(source, PINDIR_OUTPUT)) {
    const GUID major = MajorTypeOf(pin.Get());
    const bool video = major == MEDIATYPE_Video;
    if (!video && major != MEDIATYPE_Audio) continue;
    // Only the first pin of each kind is connected; a second sound track, for example, is passed
    // over.
    if ((video && hasVideo_) || (!video && hasAudio_)) continue;
    IBaseFilter* receiver = video ? videoReceiver_.Get() : audioReceiver_.Get();
    const std::vector<ComPtr<IPin>> inputs = PinsOf(receiver, PINDIR_INPUT);
    if (inputs.empty() || FAILED(graph_->Connect(pin.Get(), inputs.front().Get()))) {
      *error = video ? "the pictures cannot be decoded" : "the sound cannot be decoded";
      return false;
    }
    (video ? hasVideo_ : hasAudio_) = true;
  }
  if (!hasVideo_ && !hasAudio_) {
    *error = "the file has neither pictures nor sound";
    return false;
  }
  return true;
}

bool GraphSource::Build(const std::string& path, int sampleRate, std::string* error) {
  ComScope com;
  if (FAILED(CoCreate(CLSID_FilterGraph, &graph_))) {
    *error = "no filter graph";
    return false;
  }
  ComPtr<audio_receiver::IReceiverControl> audioControl;
  ComPtr<video_receiver::IReceiverControl> videoControl;
  if (!AddReceiver(video_receiver::CLSID_Receiver, u"Video Receiver", &videoReceiver_, error) ||
      !AddReceiver(audio_receiver::CLSID_Receiver, u"Audio Receiver", &audioReceiver_, error) ||
      FAILED(videoReceiver_.As(&videoControl)) || FAILED(audioReceiver_.As(&audioControl))) {
    // A failed AddReceiver has already given its reason, so this one is only for a missing
    // interface. The test relies on *error being empty on entry.
    if (error->empty()) *error = "a receiver lacks its control interface";
    return false;
  }
  // The callbacks are in place before the pins connect: connecting tells
  // them the agreed media type.
  videoControl->SetCallback(&video_);
  audioControl->SetCallback(&audio_);
  audioControl->SetSampleRateMode(sampleRate == 48000 ? 1 : 0);

  ComPtr<IBaseFilter> source;
  const std::u16string file = Utf8ToUtf16(path);
  if (FAILED(graph_->AddSourceFilter(file.c_str(), u"Source", source.ReleaseAndGetAddressOf()))) {
    *error = "the file cannot be opened";
    return false;
  }
  if (!ConnectStreams(source.Get(), error)) return false;
  ComPtr<IMediaSeeking> seeking;
  LONGLONG duration = 0;
  // A file whose length cannot be told still opens, with duration_ left at 0.0.
  if (SUCCEEDED(graph_.As(&seeking)) && SUCCEEDED(seeking->GetDuration(&duration))) {
    duration_ = static_cast<double>(duration) / kUnitsPerSecond;
  }
  return true;
}

bool GraphSource::Seek(double start, double end) {
  // With neither bound set there is nothing to seek, so a graph without seeking support can still
  // play.
  if (start <= 0.0 && end <= 0.0) return true;
  ComPtr<IMediaSeeking> seeking;
  if (FAILED(graph_.As(&seeking))) return false;
  LONGLONG current = static_cast<LONGLONG>(start * kUnitsPerSecond);
  LONGLONG stop = static_cast<LONGLONG>(end * kUnitsPerSecond);
  // For a start of 2.5 and an end of 0 the graph moves to 25,000,000 and its stop position is left
  // alone.
  return SUCCEEDED(
      seeking->SetPositions(&current, AM_SEEKING_AbsolutePositioning, &stop,
                            end > 0.0 ? AM_SEEKING_AbsolutePositioning : AM_SEEKING_NoPositioning));
}

// Waits for the graph's end in short slices so that a stop request, a
// refusing engine or an engine that has all it needs ends the wait soon.
bool GraphSource::WaitForEnd(ClipEncoder& engine) {
  ComPtr<IMediaEvent> events;
  if (FAILED(graph_.As(&events))) return false;
  for (;;) {
    long code = 0;
    const HRESULT hr = events->WaitForCompletion(kWaitSliceMs, &code);
    // S_OK also comes when the graph gave up on an error, so the code has to tell the two apart.
    // E_ABORT only means that the slice ran out.
    if (hr == S_OK) return code == EC_COMPLETE;
    if (hr != E_ABORT) return false;
    if (stopRequested_ || delivery_.WasRefused()) return false;
    if (engine.VideoComplete() && (engine.AudioComplete() || !hasAudio_)) return true;
  }
}

bool GraphSource::Play(ClipEncoder& engine, double start, double end) {
  ComScope com;
  ComPtr<IMediaControl> control;
  if (stopRequested_ || FAILED(graph_.As(&control)) || !Seek(start, end)) return false;
  // Attached before Run, as the first samples would otherwise find no engine and be dropped.
  delivery_.Attach(&engine);
  bool ended = SUCCEEDED(control->Run()) && WaitForEnd(engine);
  // Stop returns once the streaming threads are out of the callbacks.
  control->Stop();
  delivery_.Detach();
  // Both flags are read again because a stop or a refusal may have come after WaitForEnd last
  // looked, for instance in the slice in which the graph completed.
  return ended && !stopRequested_ && !delivery_.WasRefused();
}

}  // namespace

// On failure the result is null, with the reason in *error, and the destructor takes down the
// partly built graph. error must not be null: Build writes through it unchecked.
std::unique_ptr<ClipSource> OpenGraphSource(const std::string& path, int sampleRate,
                                            std::string* error) {
  auto source = std::make_unique<GraphSource>();
  if (!source->Build(path, sampleRate, error)) return nullptr;
  return source;
}

}  // namespace encoder
