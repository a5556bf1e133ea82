// The preview and snapshot graph: one filter graph that plays one media
// file, with an optional sample grabber in its video path (through the
// colour converter when the decoder gives no RGB24), an optional null
// renderer in place of its sound, a video window inside an owner control,
// and a position thread that reports the position to a window every 40 ms.
//
// A GraphGroup is used by one thread (the GUI thread for previews, the
// probing thread for its snapshot graphs); the constructor initialises COM
// on that thread and ReleaseGraph uninitialises it. Users stop, release and
// delete in this order: Stop, ReleaseGraph, delete.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "core/Burnpubfunction.h"
#include "platform/dshow/DShow.h"
#include "platform/vcl/Thread.h"

// The event notice every preview window gives its graph; no window handles it.
inline constexpr UINT WM_GRAPH_NOTIFY = WM_USER + 130;
// Posted by the position thread: wParam = State, lParam 0.
inline constexpr UINT WM_GRAPH_POSITION = WM_USER + 131;

// Seek never goes below this position (0.1 s in 100-ns units).
inline constexpr REFERENCE_TIME kLowestSeekPosition = 1'000'000;

// What the grabber has taken since the file was opened.
struct GrabbedFrames {
  std::uint64_t count = 0;
  REFERENCE_TIME lastTime = 0;  // stream time of the last frame
};

class GraphGroup {
 public:
  // Posts the graph's position every 40 ms until it is asked to end; an end
  // request wakes it at once.
  class MyThread : public TThread {
   public:
    explicit MyThread(GraphGroup* group);
    ~MyThread() override;
    void RequestEnd();
    GraphGroup* Group;

   protected:
    void Execute() override;

   private:
    std::mutex mutex_;
    std::condition_variable wake_;
  };

  GraphGroup();
  // Ends a running position thread and the grabber's calls into this
  // object. The interfaces still held go with the object.
  ~GraphGroup();
  GraphGroup(const GraphGroup&) = delete;
  GraphGroup& operator=(const GraphGroup&) = delete;

  // Written by the owning thread and by the position thread; read by both.
  std::atomic<int> State{2};  // 0 running, 1 paused, 2 stopped
  bool GrabVideo = false;
  std::atomic<double> Position{0};  // seconds
  std::atomic<int> Percent{0};
  bool MuteAudio = false;
  std::atomic<HWND> NotifyWindow{0};
  std::atomic<double> Duration{0};  // seconds, taken by Run
  std::unique_ptr<MyThread> PositionThread;

  ComPtr<IGraphBuilder> GraphBuilder;
  ComPtr<ICaptureGraphBuilder2> CaptureBuilder;
  ComPtr<IMediaSeeking> MediaSeeking;
  ComPtr<IMediaControl> MediaControl;
  ComPtr<IMediaEvent> MediaEvent;
  ComPtr<IMediaEventEx> MediaEventEx;
  ComPtr<IVideoWindow> VideoWindow;
  ComPtr<IBaseFilter> GrabberFilter;
  ComPtr<ISampleGrabber> Grabber;
  ComPtr<IBaseFilter> ColourConverter;     // only when it was needed
  ComPtr<IBaseFilter> NullRendererFilter;  // only in a muted graph

  // The graph and its interfaces; the first failure is returned.
  HRESULT BuildGraph();
  // Renders the file, then puts in the grabber (GrabVideo) and the null
  // renderer (MuteAudio). With GrabVideo, a file without video, or one whose
  // pictures need the colour converter when it cannot be added, fails at the
  // grabber step and is not muted.
  HRESULT OpenFile(const QString& path);
  HRESULT AddSampleGrabber();
  // E_POINTER without a graph or an owner.
  HRESULT SetVideoWindow(HWND owner, int left, int top, int width, int height);
  HRESULT SetVideoVisible(bool visible);
  HRESULT SetNotifyWindow(HWND window, UINT message, LPARAM lParam);
  // Run and Pause stop the graph when they fail.
  HRESULT Run();
  HRESULT Pause();
  // Ends the position thread too (asks it to end and waits for it).
  HRESULT Stop();
  // To an absolute position in 100-ns units, never below 0.1 s.
  HRESULT Seek(REFERENCE_TIME position);
  HRESULT GetCurrentPosition(REFERENCE_TIME* position);
  HRESULT GetPositionSeconds(double* seconds);
  HRESULT GetDurationSeconds(double* seconds);
  // Takes Position and Percent from the graph.
  HRESULT UpdatePosition();
  // UpdatePosition, then WM_GRAPH_POSITION to NotifyWindow.
  HRESULT PostPosition();
  // Always 0.
  HRESULT StartPositionThread();
  // S_OK when all the capabilities are there.
  HRESULT CheckCapabilities(DWORD capabilities);
  // Writes the grabber's last frame as a .bmp file: 0 when written; 1 when
  // the file cannot be written or the grabber's type cannot be read;
  // VFW_E_INVALIDMEDIATYPE for a type that is not a picture of that size;
  // the grabber's failure (no file) before any frame has arrived;
  // E_POINTER without a grabber.
  HRESULT SaveFrameAsBitmap(const QString& path);
  // Removes the added filters, releases every interface and uninitialises COM.
  void ReleaseGraph();

  // The frames that reached the grabber, counted as they arrive, so that a
  // waiter knows a picture is there rather than guessing from the clock.
  GrabbedFrames Grabbed() const;
  // Called on the streaming thread after each grabbed frame; set it before
  // the graph runs.
  void SetFrameNotice(std::function<void()> notice);
  // True when the grabber sits in a connected video path: only then can
  // frames arrive.
  bool GrabsPictures();

 private:
  class FrameCounter;
  std::unique_ptr<FrameCounter> frames_;

  void EndPositionThread();
  // What putting the grabber in gave, and whether that ends OpenFile: a
  // converter that cannot be added leaves nothing more to build.
  struct GrabberStep {
    HRESULT result;
    bool endsOpening;
  };
  // Puts the grabber (and the converter when needed) before the renderer.
  GrabberStep PutGrabberInVideoPath(IBaseFilter* renderer);
  HRESULT PutNullRendererInSoundPath();
};

// The one preview shown in a window (GRAPH) is part of the project state.

// Percent and position from a position and a duration in seconds: the
// whole-number percentage while the position lies within 0..duration,
// otherwise 100 and the duration.
struct PositionPercent {
  int percent;
  double position;
};
PositionPercent ComputePositionPercent(double position, double duration);

// The BMP file of a frame as the grabber delivers it: a 54-byte header
// (file size = pixels + 54, pixel offset 54, header size 40, width, height,
// planes and bits from the frame's VIDEOINFOHEADER, the rest 0) followed by
// the pixels as they are.
QByteArray FrameToBitmap(const VIDEOINFOHEADER& header, const QByteArray& pixels);

// Graph helpers.
HRESULT AddFilterFromClsid(IGraphBuilder* graph, REFCLSID clsid, LPCWSTR name,
                           IBaseFilter** filter);
HRESULT FindUnconnectedPin(IBaseFilter* filter, PIN_DIRECTION direction, IPin** pin);
HRESULT ConnectPinToFilter(IGraphBuilder* graph, IPin* output, IBaseFilter* filter);
HRESULT ConnectFilterPair(IGraphBuilder* graph, IBaseFilter* first, IBaseFilter* second);
HRESULT GetNthPin(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin);
HRESULT GetNthInputPin(IBaseFilter* filter, int n, IPin** pin);
HRESULT GetNthOutputPin(IBaseFilter* filter, int n, IPin** pin);
// A pin whose direction cannot be read counts as an output.
void CountPins(IBaseFilter* filter, int* inputs, int* outputs);
HRESULT FindRendererFilter(IGraphBuilder* graph, const GUID* majorType, IBaseFilter** filter);
HRESULT FindAudioRendererFilter(IGraphBuilder* graph, IBaseFilter** filter);
HRESULT FindVideoRendererFilter(IGraphBuilder* graph, IBaseFilter** filter);
