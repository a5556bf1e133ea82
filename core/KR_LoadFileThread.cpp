#include "core/KR_LoadFileThread.h"

#include <QFile>
#include <chrono>

#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "core/Kr_pubfunction.h"
#include "platform/dshow/base/MediaType.h"
#include "platform/dshow/graph/Formats.h"
#include "platform/win32/Messages.h"

namespace {

constexpr double kShortestClip = 0.05;            // seconds
constexpr REFERENCE_TIME kPlayingAt = 2'000'000;  // 0.2 s into the file
// How long a picture may take to reach the grabber: 500 ms and then 100
// rounds of 500 ms. A slow machine decoding a large picture needs a second
// or two; a clip too short to reach 0.2 s uses the whole bound.
constexpr int kPictureBound = 500 + 100 * 500;  // ms
constexpr int kAfterSave = 100;                 // ms

// The program's snapshot graph seen through what the search needs of it.
class GraphGroupSnapshot final : public SnapshotGraph {
 public:
  explicit GraphGroupSnapshot(GraphGroup& graph) : graph_(graph) {}
  HRESULT Run() override { return graph_.Run(); }
  HRESULT Pause() override { return graph_.Pause(); }
  HRESULT Seek(REFERENCE_TIME position) override { return graph_.Seek(position); }
  GrabbedFrames Grabbed() override { return graph_.Grabbed(); }
  bool GrabsPictures() override { return graph_.GrabsPictures(); }
  HRESULT SaveFrameAsBitmap(const QString& path) override { return graph_.SaveFrameAsBitmap(path); }

 private:
  GraphGroup& graph_;
};

// Waits for a frame that reached the grabber after the attempt's seek and
// lies at least 0.2 s into the file (segmentStart: where the seek put the
// stream's time 0). The graph's clock is no proof of a frame: it runs on
// while a large first picture is still being decoded. False when the
// thread is asked to end.
bool WaitForPicture(SnapshotGraph& graph, std::uint64_t before, REFERENCE_TIME segmentStart,
                    const SnapshotWait& wait) {
  if (!graph.GrabsPictures()) return wait(0, nullptr);  // no picture can come
  return wait(kPictureBound, [&] {
    const GrabbedFrames frames = graph.Grabbed();
    return frames.count > before && segmentStart + frames.lastTime >= kPlayingAt;
  });
}

// The shown width over height of one pixel of the upright picture that a
// video stream's type carries; 1 where the file states none.
double PixelAspectOf(const AM_MEDIA_TYPE& type) {
  const CodecParametersPtr parameters = StreamTypeParameters(type);
  if (!parameters) return 1.0;
  const AVRational sar = parameters->sample_aspect_ratio;
  if (sar.num <= 0 || sar.den <= 0) return 1.0;
  // A picture turned a quarter shows its pixels turned too.
  return StreamTypeQuarterTurns(type) % 2 == 0 ? av_q2d(sar) : av_q2d(av_inv_q(sar));
}

// One stream of the detector into the clip's data.
void ReadStream(IMediaDet* detector, long index, MovieClipData* clip) {
  GUID major = GUID_NULL;
  if (FAILED(detector->put_CurrentStream(index)) || FAILED(detector->get_StreamType(&major))) {
    return;
  }
  double length = 0;
  if (major == MEDIATYPE_Video) {
    detector->get_StreamLength(&length);
    clip->VideoLength = length;
    detector->get_FrameRate(&clip->FrameRate);
    clip->VideoStreams += 1;
    clip->VideoStreamIndex = static_cast<int>(index);
    AM_MEDIA_TYPE type{};
    if (SUCCEEDED(detector->get_StreamMediaType(&type)) && type.pbFormat != nullptr &&
        type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
      const bool sized = header->bmiHeader.biWidth >= 1 && header->bmiHeader.biHeight >= 1;
      clip->VideoWidth = sized ? header->bmiHeader.biWidth : 0;
      clip->VideoHeight = sized ? header->bmiHeader.biHeight : 0;
      clip->PixelAspect = PixelAspectOf(type);
    }
    FreeMediaType(type);
  } else if (major == MEDIATYPE_Audio) {
    detector->get_StreamLength(&length);
    clip->AudioLength = length;
    clip->AudioStreams += 1;
  }
}

}  // namespace

QString SnapshotFileName(const QString& folder, int attempt, int tag, int index) {
  return folder + QString("t-%1-%2-%3.bmp").arg(attempt).arg(tag).arg(index);
}

SnapshotOutcome SearchSnapshot(SnapshotGraph& graph, const SnapshotSearch& search,
                               const SnapshotWait& wait) {
  SnapshotOutcome outcome;
  int position = 0;  // whole seconds
  HRESULT result = search.windowResult;
  for (int attempt = 0;; ++attempt) {
    outcome.snapshotTime = position;
    // Frames counted from here on are this attempt's: an unseekable file
    // plays from the start at once, a seek drops what came before it.
    std::uint64_t before = graph.Grabbed().count;
    const HRESULT ran = graph.Run();
    REFERENCE_TIME segmentStart = 0;
    if (search.seekable) {
      result = graph.Seek(REFERENCE_TIME(position) * kUnitsPerSecond);
      before = graph.Grabbed().count;
      segmentStart = std::max(REFERENCE_TIME(position) * kUnitsPerSecond, kLowestSeekPosition);
    } else {
      position = 0;
      outcome.snapshotTime = 0;
      result |= ran;
    }
    if (FAILED(result)) {
      outcome.kind = SnapshotOutcome::Kind::GraphFailed;
      return outcome;
    }
    outcome.kind = SnapshotOutcome::Kind::Ended;
    if (!WaitForPicture(graph, before, segmentStart, wait)) return outcome;
    outcome.file = SnapshotFileName(search.folder, attempt, search.tag, search.index);
    // A file left under this name (by an earlier clip) is never taken for
    // this one's picture, and a failed save leaves nothing.
    QFile::remove(outcome.file);
    if (graph.SaveFrameAsBitmap(outcome.file) != 0) QFile::remove(outcome.file);
    if (!wait(kAfterSave, nullptr)) return outcome;
    outcome.kind = SnapshotOutcome::Kind::File;
    if (IsUsableSnapshot(outcome.file)) return outcome;
    graph.Pause();
    const int step = SnapshotSteps[attempt];
    if (!search.seekable || search.endTime - 8 <= position + step) return outcome;
    position += 2 * step;
    QFile::remove(outcome.file);
    if (attempt + 1 == static_cast<int>(std::size(SnapshotSteps))) {
      outcome.kind = SnapshotOutcome::Kind::NoPicture;
      outcome.file.clear();
      return outcome;
    }
  }
}

// ---------------------------------------------------------------------------
// TKR_LoadFile
// ---------------------------------------------------------------------------

TKR_LoadFile::TKR_LoadFile(bool createSuspended, const QString& fileName, int index, int tag,
                           HWND window)
    : Window(window), FileName(fileName), Index(index), Tag(tag) {
  if (!createSuspended) Resume();
}

TKR_LoadFile::~TKR_LoadFile() {
  RequestEnd();
  EndAndJoin();
}

void TKR_LoadFile::RequestEnd() {
  {
    std::lock_guard lock(mutex_);
    Terminate();
  }
  wake_.notify_all();
}

bool TKR_LoadFile::Wait(int milliseconds, const std::function<bool()>& ready) {
  std::unique_lock lock(mutex_);
  // Terminate() alone does not wake the wait; it is seen within 10 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Terminated() && !(ready && ready())) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    wake_.wait_until(lock, std::min(deadline, now + std::chrono::milliseconds(10)));
  }
  return !Terminated();
}

void TKR_LoadFile::Execute() {
  if (FAILED(ProbeMedia())) {
    Clip.reset();
    if (!Terminated()) PostMessage(Window, WM_LOADFILE_FAILED, WPARAM(Index), LPARAM(Tag));
    return;
  }
  const int pictures = TakeSnapshot();
  // A creator that asked the thread to end wants no clip any more.
  if (Terminated()) {
    Clip.reset();
    return;
  }
  PostMessage(Window, pictures == 0 ? WM_LOADFILE_DONE : WM_LOADFILE_NO_SNAPSHOT, WPARAM(Index),
              LPARAM(Tag));
}

HRESULT TKR_LoadFile::ProbeMedia() {
  CoInitialize(nullptr);
  HRESULT hr;
  {
    ComPtr<IMediaDet> detector;
    hr = CoCreate(CLSID_MediaDet, &detector);
    // The whole path as UTF-16, whatever its length and characters.
    if (SUCCEEDED(hr)) hr = detector->put_Filename(reinterpret_cast<LPCWSTR>(FileName.utf16()));
    if (SUCCEEDED(hr)) {
      Clip = std::make_unique<MovieClipData>(Index);
      Clip->FileName = FileName;
      Clip->ClipName = FileNamePart(FileName);
      Clip->WideFileName = FileName;
      long streams = 0;
      detector->get_OutputStreams(&streams);
      for (long i = 0; i < streams; ++i) ReadStream(detector.Get(), i, Clip.get());
      Clip->TotalLength = std::max(Clip->AudioLength, Clip->VideoLength);
      Clip->EndTime = Clip->TotalLength;
      // A file without sound is refused.
      hr = Clip->TotalLength >= kShortestClip && Clip->AudioStreams >= 1 ? S_OK : E_FAIL;
    }
  }
  CoUninitialize();
  return hr;
}

int TKR_LoadFile::TakeSnapshot() {
  GraphGroup graph;
  graph.GrabVideo = true;
  graph.MuteAudio = true;
  graph.BuildGraph();
  graph.OpenFile(Clip->WideFileName);
  Clip->Seekable = graph.CheckCapabilities(AM_SEEKING_CanSeekAbsolute) == S_OK;
  graph.SetVideoVisible(false);
  graph.SetVideoWindow(Window, 0, 0, 0, 0);
  SnapshotSearch search;
  search.windowResult = graph.SetVideoVisible(false);
  search.seekable = Clip->Seekable;
  search.endTime = Clip->EndTime;
  search.tag = Tag;
  search.index = Index;
  search.folder = SnapshotFolder();
  // Each grabbed frame wakes the search's wait.
  graph.SetFrameNotice([this] {
    { std::lock_guard lock(mutex_); }
    wake_.notify_all();
  });
  GraphGroupSnapshot snapshot(graph);
  const SnapshotOutcome outcome = SearchSnapshot(
      snapshot, search, [this](int milliseconds, const std::function<bool()>& ready) {
        return Wait(milliseconds, ready);
      });
  const HRESULT stopped = graph.Stop();
  graph.ReleaseGraph();
  return ApplySnapshot(*Clip, outcome, stopped);
}

namespace {

// The found picture, or the default pictures when it cannot be read.
void TakePictures(MovieClipData& clip, const QString& file) {
  const QImage frame = file.isEmpty() ? QImage() : QImage(file);
  if (frame.isNull()) {
    clip.Thumbnail = QImage(ProgramFolderPath() + "BMP/Video.bmp");
    clip.Frame = QImage(ProgramFolderPath() + "BMP/VideoP.bmp");
    return;
  }
  clip.Frame = frame;
  // Stretched without smoothing, as the control shows thumbnails.
  clip.Thumbnail = frame.scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio,
                                Qt::FastTransformation);
  if ((clip.VideoWidth < 1 || clip.VideoHeight < 1) && frame.width() > 1 && frame.height() > 1) {
    clip.VideoWidth = frame.width();
    clip.VideoHeight = frame.height();
  }
}

}  // namespace

int ApplySnapshot(MovieClipData& clip, const SnapshotOutcome& outcome, HRESULT stopped) {
  clip.SnapshotTime = outcome.snapshotTime;
  switch (outcome.kind) {
    case SnapshotOutcome::Kind::File:
      TakePictures(clip, outcome.file);
      // A clip with sound only counts as one video as long as its sound.
      if (clip.VideoStreams < 1) {
        clip.VideoStreams = 1;
        clip.VideoLength = clip.AudioLength;
      }
      return 0;
    case SnapshotOutcome::Kind::GraphFailed:
      // No picture is loaded; the clip is reported as the stop went.
      return stopped == S_OK ? 0 : 1;
    case SnapshotOutcome::Kind::NoPicture:
    case SnapshotOutcome::Kind::Ended:
      break;
  }
  return 1;
}
