/*
 * Builds and drives a DirectShow graph that plays one file, and rebuilds parts of it after
 * rendering to catch frames or silence the sound. The usual path is BuildGraph, OpenFile, the
 * window calls, Run and StartPositionThread, then Stop and ReleaseGraph. Besides the owning
 * thread, the position thread reads the graph and posts messages, and the streaming thread enters
 * FrameCounter for each frame. State, Position, Percent, Duration and NotifyWindow are therefore
 * atomic, and the frame data has its own mutex. The free functions at the end find, add and
 * connect filters and pins for the class.
 */
#include "core/KR_GraphGroupClass.h"

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cmath>

#include "platform/dshow/base/MediaType.h"
#include "platform/win32/Messages.h"

namespace {

// This is the pause between two posts; the time a post takes comes on top of it.
constexpr auto kPositionPeriod = std::chrono::milliseconds(40);

// Writes the lowest byte first, as BMP fields need: 54 in four bytes becomes 36 00 00 00 in hex.
// The array must already reach offset + size.
void PutLittleEndian(QByteArray& bytes, int offset, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// ---------------------------------------------------------------------------
// Position thread
// ---------------------------------------------------------------------------

GraphGroup::MyThread::MyThread(GraphGroup* group) : Group(group) {}

// The thread has to end here, while mutex_ and wake_ still exist, because Execute uses both until
// it returns.
GraphGroup::MyThread::~MyThread() {
  RequestEnd();
  EndAndJoin();
}

void GraphGroup::MyThread::RequestEnd() {
  {
    // The flag is set under the mutex so that it cannot change between Execute's test of it and
    // the start of its wait. Otherwise the wake-up could be missed and the thread would sleep out
    // its period.
    std::lock_guard lock(mutex_);
    Terminate();
  }
  wake_.notify_all();
}

void GraphGroup::MyThread::Execute() {
  std::unique_lock lock(mutex_);
  while (!Terminated()) {
    // The wait gives true only when an end was requested; a timeout gives false and leads to a
    // post. The first post thus comes one period after the start.
    if (wake_.wait_for(lock, kPositionPeriod, [this] { return Terminated(); })) break;
    // The mutex is free during the post, so RequestEnd need not wait for a slow position query.
    lock.unlock();
    Group->PostPosition();
    lock.lock();
  }
}

// ---------------------------------------------------------------------------
// Grabbed frames
// ---------------------------------------------------------------------------

// The grabber's callback: owned by the GraphGroup, so its reference count
// means nothing.
class GraphGroup::FrameCounter final : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISampleGrabberCB) {
      *object = static_cast<ISampleGrabberCB*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The fixed counts never reach zero, so a holder's Release does not delete the object; frames_
  // alone does that.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }

  // Runs on the streaming thread. The notice is copied under the lock and called after it, so a
  // notice may itself call Grabbed or SetFrameNotice without blocking on the same mutex.
  HRESULT SampleCB(double sampleTime, IMediaSample*) override {
    std::function<void()> notice;
    {
      std::lock_guard lock(mutex_);
      ++frames_.count;
      // Seconds become 100-ns units: 1.5 s gives 15,000,000. Rounding keeps a time that binary
      // cannot hold exactly from landing one unit low.
      frames_.lastTime = static_cast<REFERENCE_TIME>(std::llround(sampleTime * kUnitsPerSecond));
      notice = notice_;
    }
    if (notice) notice();
    return S_OK;
  }
  HRESULT BufferCB(double, BYTE*, long) override { return S_OK; }

  GrabbedFrames Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  // A SampleCB already under way may still run the old notice from its copy after this returns, so
  // whatever that notice captured must outlive the call.
  void SetNotice(std::function<void()> notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
  }

 private:
  mutable std::mutex mutex_;
  GrabbedFrames frames_;
  std::function<void()> notice_;
};

GrabbedFrames GraphGroup::Grabbed() const { return frames_->Frames(); }

void GraphGroup::SetFrameNotice(std::function<void()> notice) {
  frames_->SetNotice(std::move(notice));
}

// A grabber that is in the graph but not linked has no peer pin, so ConnectedTo fails and the
// answer is false. It is also false after PutGrabberInVideoPath has given the grabber up.
bool GraphGroup::GrabsPictures() {
  if (!GrabberFilter) return false;
  ComPtr<IPin> input;
  ComPtr<IPin> peer;
  return SUCCEEDED(GetNthInputPin(GrabberFilter.Get(), 0, input.ReleaseAndGetAddressOf())) &&
         SUCCEEDED(input->ConnectedTo(peer.ReleaseAndGetAddressOf()));
}

// ---------------------------------------------------------------------------
// GraphGroup
// ---------------------------------------------------------------------------

GraphGroup::GraphGroup() : frames_(std::make_unique<FrameCounter>()) { CoInitialize(nullptr); }

// The position thread goes first because it calls into this object. The grabber holds a plain
// pointer to frames_, so the callback is taken out before the counter is destroyed.
GraphGroup::~GraphGroup() {
  EndPositionThread();
  if (Grabber) Grabber->SetCallback(nullptr, 0);
}

// Does nothing without a thread. It must not be called on the position thread, which would then
// wait for itself.
void GraphGroup::EndPositionThread() {
  if (!PositionThread) return;
  PositionThread->RequestEnd();
  PositionThread->WaitFor();
  PositionThread.reset();
}

HRESULT GraphGroup::BuildGraph() {
  HRESULT hr = CoCreate(CLSID_FilterGraph, &GraphBuilder);
  if (FAILED(hr)) return hr;
  hr = CoCreate(CLSID_CaptureGraphBuilder2, &CaptureBuilder);
  if (FAILED(hr)) return hr;
  // Ties the capture builder to this graph; RenderStream in PutNullRendererInSoundPath relies on
  // it to build here.
  hr = CaptureBuilder->SetFiltergraph(GraphBuilder.Get());
  if (FAILED(hr)) return hr;
  // These are further interfaces of the same graph object. If one is not available, those already
  // taken stay in their members until ReleaseGraph or the destructor.
  if (FAILED(hr = GraphBuilder.As(&MediaEvent))) return hr;
  if (FAILED(hr = GraphBuilder.As(&MediaEventEx))) return hr;
  if (FAILED(hr = GraphBuilder.As(&MediaControl))) return hr;
  if (FAILED(hr = GraphBuilder.As(&VideoWindow))) return hr;
  return GraphBuilder.As(&MediaSeeking);
}

// The file is first rendered into a complete playing graph, and the grabber and null renderer are
// then put in place of the renderers found there. The grabber filter must be in the graph before
// PutGrabberInVideoPath can connect it.
HRESULT GraphGroup::OpenFile(const QString& path) {
  if (!GraphBuilder) return E_POINTER;
  HRESULT hr = GraphBuilder->RenderFile(reinterpret_cast<LPCWSTR>(path.utf16()), nullptr);
  if (FAILED(hr)) return hr;
  if (GrabVideo) {
    hr = AddSampleGrabber();
    if (FAILED(hr)) return hr;
    ComPtr<IBaseFilter> renderer;
    // A file without video fails here, before its sound is muted.
    hr = FindVideoRendererFilter(GraphBuilder.Get(), renderer.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    const GrabberStep step = PutGrabberInVideoPath(renderer.Get());
    // A converter that cannot be added ends the opening there, as a failed
    // renderer search does: the sound is not muted.
    if (step.endsOpening) return step.result;
    hr = step.result;
  }
  // With MuteAudio the sound step's result replaces the grabber's. A file without sound then
  // returns a failure, since no audio renderer is found.
  if (MuteAudio) hr = PutNullRendererInSoundPath();
  return hr;
}

// Takes the renderer off the pin that feeds it and tries three ways in turn: the grabber directly,
// the grabber behind the colour converter, and last the plain path without a grabber.
GraphGroup::GrabberStep GraphGroup::PutGrabberInVideoPath(IBaseFilter* renderer) {
  ComPtr<IPin> rendererInput;
  ComPtr<IPin> upstream;
  GetNthInputPin(renderer, 0, rendererInput.ReleaseAndGetAddressOf());
  rendererInput->ConnectedTo(upstream.ReleaseAndGetAddressOf());
  // Disconnect frees only the pin it is given; the renderer's own side goes with RemoveFilter. The
  // upstream pin must be free before it can be connected again.
  GraphBuilder->Disconnect(upstream.Get());
  GraphBuilder->RemoveFilter(renderer);

  // The grabber was told to take only RGB24, so this fails when the upstream pin cannot be brought
  // to that format.
  if (FAILED(ConnectPinToFilter(GraphBuilder.Get(), upstream.Get(), GrabberFilter.Get()))) {
    const HRESULT added = AddFilterFromClsid(GraphBuilder.Get(), CLSID_MyYuv2Rgb, u"My YUV2RGB",
                                             ColourConverter.ReleaseAndGetAddressOf());
    if (FAILED(added)) return {added, true};
    const HRESULT in =
        ConnectPinToFilter(GraphBuilder.Get(), upstream.Get(), ColourConverter.Get());
    // The second link is tried only after the first has succeeded; otherwise the first failure is
    // carried over.
    const HRESULT out = SUCCEEDED(in) ? ConnectFilterPair(GraphBuilder.Get(), ColourConverter.Get(),
                                                          GrabberFilter.Get())
                                      : in;
    if (FAILED(in) || FAILED(out)) {
      // The file plays as it did, without a grabber.
      const HRESULT removed = GraphBuilder->RemoveFilter(ColourConverter.Get()) |
                              GraphBuilder->RemoveFilter(GrabberFilter.Get());
      ColourConverter = nullptr;
      Grabber->SetCallback(nullptr, 0);
      GrabberFilter = nullptr;
      Grabber = nullptr;
      // The old renderer has left the graph, so Render picks a new one for the bare upstream pin.
      GraphBuilder->Render(upstream.Get());
      return {removed, false};
    }
  }
  ComPtr<IPin> grabberOutput;
  const HRESULT hr =
      GetNthOutputPin(GrabberFilter.Get(), 0, grabberOutput.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return {hr, false};
  // Completes the path behind the grabber with a new renderer in place of the one removed above.
  return {GraphBuilder->Render(grabberOutput.Get()), false};
}

// Swaps the audio renderer for one that takes the samples and discards them, so the sound stream
// still has an end but is not heard.
HRESULT GraphGroup::PutNullRendererInSoundPath() {
  ComPtr<IBaseFilter> renderer;
  HRESULT hr = FindAudioRendererFilter(GraphBuilder.Get(), renderer.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  ComPtr<IPin> rendererInput;
  ComPtr<IPin> upstream;
  GetNthInputPin(renderer.Get(), 0, rendererInput.ReleaseAndGetAddressOf());
  rendererInput->ConnectedTo(upstream.ReleaseAndGetAddressOf());
  GraphBuilder->Disconnect(upstream.Get());
  GraphBuilder->RemoveFilter(renderer.Get());
  renderer = nullptr;
  AddFilterFromClsid(GraphBuilder.Get(), CLSID_NullRenderer, u"NullRenderer",
                     NullRendererFilter.ReleaseAndGetAddressOf());
  // The source is the pin that fed the old renderer, so only the last stretch of the sound path is
  // built anew.
  return CaptureBuilder->RenderStream(nullptr, &MEDIATYPE_Audio, upstream.Get(), nullptr,
                                      NullRendererFilter.Get());
}

// A repeated call first detaches the callback from the earlier grabber and drops it. The media
// type is set before any connection is made, because it decides which connections the grabber
// accepts.
HRESULT GraphGroup::AddSampleGrabber() {
  if (!GraphBuilder) return E_POINTER;
  if (Grabber) Grabber->SetCallback(nullptr, 0);
  GrabberFilter = nullptr;
  Grabber = nullptr;
  HRESULT hr = AddFilterFromClsid(GraphBuilder.Get(), CLSID_SampleGrabber, u"Image Grabber",
                                  GrabberFilter.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  hr = GrabberFilter.As(&Grabber);
  if (FAILED(hr)) return hr;
  AM_MEDIA_TYPE type{};
  type.majortype = MEDIATYPE_Video;
  type.subtype = MEDIASUBTYPE_RGB24;
  if (FAILED(hr = Grabber->SetMediaType(&type))) return hr;
  // One-shot mode would stop the graph after the first frame; buffering keeps a copy of the latest
  // one, which SaveFrameAsBitmap reads with GetCurrentBuffer.
  if (FAILED(hr = Grabber->SetOneShot(FALSE))) return hr;
  if (FAILED(hr = Grabber->SetBufferSamples(TRUE))) return hr;
  // The 0 selects SampleCB, so BufferCB is only there to complete the interface.
  return Grabber->SetCallback(frames_.get(), 0);
}

HRESULT GraphGroup::SetVideoWindow(HWND owner, int left, int top, int width, int height) {
  if (!MediaSeeking || owner == 0 || !VideoWindow) return E_POINTER;
  // With an owner set, the position counts from the owner's client area. The window is shown last,
  // once its style and place are right.
  HRESULT hr = VideoWindow->put_Owner(owner);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = VideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS))) return hr;
  if (FAILED(hr = VideoWindow->SetWindowPosition(left, top, width, height))) return hr;
  return VideoWindow->put_Visible(OATRUE);
}

HRESULT GraphGroup::SetVideoVisible(bool visible) {
  if (!VideoWindow) return E_POINTER;
  // OATRUE is -1, not 1, so the bool cannot be passed on directly.
  return VideoWindow->put_Visible(visible ? OATRUE : OAFALSE);
}

HRESULT GraphGroup::SetNotifyWindow(HWND window, UINT message, LPARAM lParam) {
  // Kept even when there is no event interface: PostPosition sends its own message to this window,
  // while the message given here is for the graph's events only.
  NotifyWindow = window;
  if (!MediaEventEx) return E_POINTER;
  return MediaEventEx->SetNotifyWindow(window, static_cast<long>(message), lParam);
}

// Duration is read once here, and UpdatePosition measures against it; while it is 0 the percentage
// comes out as 100. If running fails, Stop sets State to 2 and ends the position thread, but the
// caller gets the failure of Run.
HRESULT GraphGroup::Run() {
  if (!MediaControl) return E_POINTER;
  const HRESULT hr = MediaControl->Run();
  State = 0;
  double duration = 0;
  GetDurationSeconds(&duration);
  Duration = duration;
  Percent = 0;
  if (FAILED(hr)) Stop();
  return hr;
}

// The position thread keeps running while paused, and its messages then carry State 1.
HRESULT GraphGroup::Pause() {
  if (!MediaControl) return E_POINTER;
  const HRESULT hr = MediaControl->Pause();
  State = 1;
  if (FAILED(hr)) Stop();
  return hr;
}

// Must come before ReleaseGraph: without MediaControl it returns before it reaches the position
// thread. Once it has ended that thread, no further position message is posted from it, though
// earlier ones may still wait in the window's queue.
HRESULT GraphGroup::Stop() {
  if (!MediaControl) return E_POINTER;
  const HRESULT hr = MediaControl->Stop();
  State = 2;
  EndPositionThread();
  return hr;
}

HRESULT GraphGroup::Seek(REFERENCE_TIME position) {
  if (!MediaSeeking) return E_POINTER;
  // A request for 0 becomes 1,000,000. The stop position is left as it is.
  LONGLONG target = std::max(position, kLowestSeekPosition);
  return MediaSeeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr,
                                    AM_SEEKING_NoPositioning);
}

HRESULT GraphGroup::GetCurrentPosition(REFERENCE_TIME* position) {
  if (!MediaSeeking) return E_POINTER;
  return MediaSeeking->GetCurrentPosition(position);
}

// The result is set even on failure, to 0. A position of 15,000,000 gives 1.5.
HRESULT GraphGroup::GetPositionSeconds(double* seconds) {
  *seconds = 0;
  REFERENCE_TIME position = 0;
  const HRESULT hr = GetCurrentPosition(&position);
  if (SUCCEEDED(hr)) *seconds = static_cast<double>(position) / kUnitsPerSecond;
  return hr;
}

HRESULT GraphGroup::GetDurationSeconds(double* seconds) {
  *seconds = 0;
  if (!MediaSeeking) return E_POINTER;
  LONGLONG duration = 0;
  const HRESULT hr = MediaSeeking->GetDuration(&duration);
  if (SUCCEEDED(hr)) *seconds = static_cast<double>(duration) / kUnitsPerSecond;
  return hr;
}

// Position 30 of 120 gives 25 percent, and 119.9 of 120 gives 99, as the fraction is cut off.
// Position 121 of 120, a negative position or a duration of 0 gives 100 and the duration.
PositionPercent ComputePositionPercent(double position, double duration) {
  if (position >= 0 && duration > 0 && position <= duration) {
    return {static_cast<int>(position * 100 / duration), position};
  }
  return {100, duration};
}

// A failed position query counts as position 0. Percent and Position are stored one after the
// other, so another thread may briefly see the new one beside the old.
HRESULT GraphGroup::UpdatePosition() {
  if (!MediaEvent) return E_POINTER;
  double position = 0;
  GetPositionSeconds(&position);
  const PositionPercent now = ComputePositionPercent(position, Duration);
  Percent = now.percent;
  Position = now.position;
  return S_OK;
}

HRESULT GraphGroup::PostPosition() {
  if (!MediaEvent) return E_POINTER;
  UpdatePosition();
  // Posted, not sent: the window's thread may be waiting in EndPositionThread for this very
  // thread, and a sent message would then block both.
  PostMessage(NotifyWindow, WM_GRAPH_POSITION, static_cast<WPARAM>(State.load()), 0);
  return S_OK;
}

HRESULT GraphGroup::StartPositionThread() {
  // An earlier thread is ended first, so two never report for one graph.
  EndPositionThread();
  PositionThread = std::make_unique<MyThread>(this);
  PositionThread->Resume();
  return 0;
}

HRESULT GraphGroup::CheckCapabilities(DWORD capabilities) {
  if (!MediaSeeking) return E_POINTER;
  // The call writes the capabilities it found back into its argument, here the local copy. It
  // returns S_FALSE when only some are there, which SUCCEEDED accepts, so compare with S_OK.
  return MediaSeeking->CheckCapabilities(&capabilities);
}

QByteArray FrameToBitmap(const VIDEOINFOHEADER& header, const QByteArray& pixels) {
  QByteArray file(54, '\0');
  file[0] = 'B';
  file[1] = 'M';
  // A 720 x 576 frame of 24 bits has 1,244,160 pixel bytes, which makes a file size of 1,244,214.
  PutLittleEndian(file, 2, static_cast<std::uint32_t>(pixels.size() + 54), 4);
  PutLittleEndian(file, 10, 54, 4);
  PutLittleEndian(file, 14, 40, 4);
  PutLittleEndian(file, 18, static_cast<std::uint32_t>(header.bmiHeader.biWidth), 4);
  // A negative height keeps its bit pattern through the cast, and a BMP reader takes it as rows
  // stored from the top down.
  PutLittleEndian(file, 22, static_cast<std::uint32_t>(header.bmiHeader.biHeight), 4);
  PutLittleEndian(file, 26, header.bmiHeader.biPlanes, 2);
  PutLittleEndian(file, 28, header.bmiHeader.biBitCount, 2);
  return file + pixels;
}

HRESULT GraphGroup::SaveFrameAsBitmap(const QString& path) {
  if (!Grabber) return E_POINTER;
  // Only a frame that has arrived is written: never an empty picture.
  long size = 0;
  // The first call, without a buffer, only asks for the size; the second one copies the frame.
  HRESULT hr = Grabber->GetCurrentBuffer(&size, nullptr);
  if (FAILED(hr)) return hr;
  if (size < 1) return VFW_E_WRONG_STATE;
  QByteArray pixels(static_cast<qsizetype>(size), '\0');
  hr = Grabber->GetCurrentBuffer(&size, reinterpret_cast<long*>(pixels.data()));
  if (FAILED(hr)) return hr;
  pixels.truncate(size);
  AM_MEDIA_TYPE type{};
  // On success the type owns a format block that FreeMediaType releases at the end, so no return
  // may be put in between.
  if (FAILED(Grabber->GetConnectedMediaType(&type))) return 1;
  HRESULT result = VFW_E_INVALIDMEDIATYPE;
  // The format kind and length are checked before the block is read as a VIDEOINFOHEADER.
  if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER) &&
      type.pbFormat != nullptr) {
    const auto& header = *reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    const BITMAPINFOHEADER& bitmap = header.bmiHeader;
    // Each BMP row is padded to a multiple of four bytes: 5 pixels of 24 bits are 120 bits, (120 +
    // 31) / 32 * 4 = 16 bytes. The 64-bit product keeps large sizes from overflowing.
    const long long stride =
        (static_cast<long long>(bitmap.biWidth) * bitmap.biBitCount + 31) / 32 * 4;
    // The sizes in the file are the frame's own: a buffer too small for them
    // is not written.
    if (bitmap.biWidth > 0 && bitmap.biHeight != 0 &&
        stride * std::llabs(bitmap.biHeight) <= static_cast<long long>(pixels.size())) {
      QFile file(path);
      // Success needs the whole file written, header included; a short write gives 1 just as a
      // failed open does.
      result = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                       file.write(FrameToBitmap(header, pixels)) == pixels.size() + 54
                   ? 0
                   : 1;
    }
  }
  FreeMediaType(type);
  return result;
}

// The order matters: the callback goes first, the added filters are removed while GraphBuilder is
// still held, and then the interfaces are released. The position thread is not ended here, so Stop
// must come before.
void GraphGroup::ReleaseGraph() {
  if (Grabber) Grabber->SetCallback(nullptr, 0);
  if (GraphBuilder) {
    for (IBaseFilter* filter :
         {GrabberFilter.Get(), ColourConverter.Get(), NullRendererFilter.Get()}) {
      if (filter != nullptr) GraphBuilder->RemoveFilter(filter);
    }
  }
  GraphBuilder = nullptr;
  CaptureBuilder = nullptr;
  MediaSeeking = nullptr;
  MediaControl = nullptr;
  MediaEvent = nullptr;
  MediaEventEx = nullptr;
  VideoWindow = nullptr;
  GrabberFilter = nullptr;
  Grabber = nullptr;
  ColourConverter = nullptr;
  NullRendererFilter = nullptr;
  // Comes after the releases, since COM objects must not be used once COM is shut down. It
  // balances the constructor's single CoInitialize, so ReleaseGraph is to be called once, on the
  // same thread.
  CoUninitialize();
}

// ---------------------------------------------------------------------------
// Graph helpers
// ---------------------------------------------------------------------------

HRESULT AddFilterFromClsid(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name,
                           IBaseFilter** filter) {
  if (graph == nullptr || filter == nullptr) return E_POINTER;
  *filter = nullptr;
  // Held locally until the graph has accepted the filter, so a failure on the way releases it and
  // leaves the caller's pointer null.
  ComPtr<IBaseFilter> created;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                created.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = graph->AddFilter(created.Get(), name);
  if (FAILED(hr)) return hr;
  *filter = created.Detach();
  return hr;
}

// Counts from 0 among the pins of one direction. The caller owns the pin it gets; too large or
// negative an n ends in E_FAIL.
HRESULT GetNthPin(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin) {
  if (filter == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  ComPtr<IEnumPins> pins;
  HRESULT hr = filter->EnumPins(pins.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  IPin* next = nullptr;
  while (pins->Next(1, &next, nullptr) == S_OK) {
    ComPtr<IPin> held;
    // Next hands over a reference, and Attach takes it without adding another, so a pin that does
    // not match is released at the end of its round.
    held.Attach(next);
    PIN_DIRECTION found;
    // The countdown stands last in the test, so only pins of the right direction use it up. With n
    // = 1 and pins in, out, in, the first lowers n to 0, the second is skipped and the third is
    // returned.
    if (SUCCEEDED(held->QueryDirection(&found)) && found == direction && n-- == 0) {
      *pin = held.Detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT GetNthInputPin(IBaseFilter* filter, int n, IPin** pin) {
  return GetNthPin(filter, PINDIR_INPUT, n, pin);
}

HRESULT GetNthOutputPin(IBaseFilter* filter, int n, IPin** pin) {
  return GetNthPin(filter, PINDIR_OUTPUT, n, pin);
}

HRESULT FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin) {
  if (filter == nullptr || pin == nullptr) return E_POINTER;
  *pin = nullptr;
  for (int n = 0;; ++n) {
    ComPtr<IPin> candidate;
    if (FAILED(GetNthPin(filter, direction, n, candidate.ReleaseAndGetAddressOf()))) return E_FAIL;
    ComPtr<IPin> peer;
    // Only this exact code marks a free pin; one that fails in another way is passed over. The
    // loop ends when GetNthPin runs out of pins.
    if (candidate->ConnectedTo(peer.ReleaseAndGetAddressOf()) == VFW_E_NOT_CONNECTED) {
      *pin = candidate.Detach();
      return S_OK;
    }
  }
}

HRESULT ConnectPinToFilter(IGraphBuilder* graph, IPin* output, IBaseFilter* filter) {
  if (graph == nullptr || output == nullptr || filter == nullptr) return E_POINTER;
  ComPtr<IPin> input;
  const HRESULT hr = FindUnconnectedPin(filter, PINDIR_INPUT, input.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // Connect may put further filters between the two pins when they do not agree on a format
  // directly.
  return graph->Connect(output, input.Get());
}

HRESULT ConnectFilterPair(IGraphBuilder* graph, IBaseFilter* first, IBaseFilter* second) {
  if (graph == nullptr || first == nullptr || second == nullptr) return E_POINTER;
  ComPtr<IPin> output;
  const HRESULT hr = FindUnconnectedPin(first, PINDIR_OUTPUT, output.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return ConnectPinToFilter(graph, output.Get(), second);
}

void CountPins(IBaseFilter* filter, int* inputs, int* outputs) {
  *inputs = 0;
  *outputs = 0;
  ComPtr<IEnumPins> pins;
  if (filter == nullptr || FAILED(filter->EnumPins(pins.ReleaseAndGetAddressOf()))) return;
  IPin* next = nullptr;
  while (pins->Next(1, &next, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    const bool input = SUCCEEDED(next->QueryDirection(&direction)) && direction == PINDIR_INPUT;
    ++*(input ? inputs : outputs);
    // No ComPtr holds this pin, so the reference from Next is given back by hand.
    next->Release();
  }
}

// Knows a renderer by its shape, one input and no output, and by the major type on its connected
// input. An unconnected one has no type and is skipped. The first match is returned with its own
// reference, so it stays valid for the caller after being removed from the graph.
HRESULT FindRendererFilter(IGraphBuilder* graph, const GUID* majorType, IBaseFilter** filter) {
  if (graph == nullptr) return E_NOINTERFACE;
  if (majorType == nullptr || filter == nullptr) return E_POINTER;
  *filter = nullptr;
  ComPtr<IEnumFilters> filters;
  HRESULT hr = graph->EnumFilters(filters.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  IBaseFilter* next = nullptr;
  while (filters->Next(1, &next, nullptr) == S_OK) {
    ComPtr<IBaseFilter> candidate;
    candidate.Attach(next);
    int inputs = 0;
    int outputs = 0;
    CountPins(candidate.Get(), &inputs, &outputs);
    if (inputs != 1 || outputs != 0) continue;
    ComPtr<IPin> input;
    AM_MEDIA_TYPE type{};
    if (FAILED(GetNthInputPin(candidate.Get(), 0, input.ReleaseAndGetAddressOf())) ||
        FAILED(input->ConnectionMediaType(&type))) {
      continue;
    }
    const bool matches = type.majortype == *majorType;
    // The format block is freed on a mismatch too, before the search goes on.
    FreeMediaType(type);
    if (matches) {
      *filter = candidate.Detach();
      return S_OK;
    }
  }
  return E_FAIL;
}

HRESULT FindAudioRendererFilter(IGraphBuilder* graph, IBaseFilter** filter) {
  return FindRendererFilter(graph, &MEDIATYPE_Audio, filter);
}

HRESULT FindVideoRendererFilter(IGraphBuilder* graph, IBaseFilter** filter) {
  return FindRendererFilter(graph, &MEDIATYPE_Video, filter);
}
