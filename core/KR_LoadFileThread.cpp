#include "core/KR_LoadFileThread.h"

#include <QFile>
#include <chrono>

#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "core/Kr_pubfunction.h"
#include "platform/dshow/base/MediaType.h"
#include "platform/win32/Messages.h"

namespace {

constexpr double kShortestClip = 0.05;            // seconds
constexpr REFERENCE_TIME kPlayingAt = 2'000'000;  // 0.2 s into playback
constexpr int kPictureWaits = 100;
constexpr int kWaitStep = 500;   // ms
constexpr int kAfterSave = 100;  // ms
constexpr REFERENCE_TIME kUnitsPerSecond = 10'000'000;

// The program's snapshot graph seen through what the search needs of it.
class GraphGroupSnapshot final : public SnapshotGraph {
 public:
  explicit GraphGroupSnapshot(GraphGroup& graph) : graph_(graph) {}
  HRESULT Run() override { return graph_.Run(); }
  HRESULT Pause() override { return graph_.Pause(); }
  HRESULT Seek(REFERENCE_TIME position) override { return graph_.Seek(position); }
  HRESULT GetCurrentPosition(REFERENCE_TIME* position) override {
    return graph_.GetCurrentPosition(position);
  }
  int State() override { return graph_.State; }
  HRESULT SaveFrameAsBitmap(const QString& path) override { return graph_.SaveFrameAsBitmap(path); }

 private:
  GraphGroup& graph_;
};

// Waits until the graph runs at 0.2 s or more, or the rounds are used up;
// false when the thread is asked to end.
bool WaitForPicture(SnapshotGraph& graph, const SnapshotWait& wait) {
  if (!wait(kWaitStep)) return false;
  for (int round = 0; round < kPictureWaits; ++round) {
    if (graph.State() == 0) {
      REFERENCE_TIME position = 0;
      HRESULT hr = graph.GetCurrentPosition(&position);
      if (FAILED(hr)) {
        if (!wait(kWaitStep)) return false;
        hr = graph.GetCurrentPosition(&position);
      }
      if (SUCCEEDED(hr) && position >= kPlayingAt) return true;
    }
    if (!wait(kWaitStep)) return false;
  }
  return true;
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
    const HRESULT ran = graph.Run();
    if (search.seekable) {
      result = graph.Seek(REFERENCE_TIME(position) * kUnitsPerSecond);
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
    if (!WaitForPicture(graph, wait)) return outcome;
    outcome.file = SnapshotFileName(search.folder, attempt, search.tag, search.index);
    graph.SaveFrameAsBitmap(outcome.file);
    if (!wait(kAfterSave)) return outcome;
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

bool TKR_LoadFile::Wait(int milliseconds) {
  std::unique_lock lock(mutex_);
  // Terminate() alone does not wake the wait; it is seen within 10 ms.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!Terminated()) {
    const auto slice =
        std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    wake_.wait_until(lock, slice);
    if (std::chrono::steady_clock::now() >= deadline) break;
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
  GraphGroupSnapshot snapshot(graph);
  const SnapshotOutcome outcome =
      SearchSnapshot(snapshot, search, [this](int milliseconds) { return Wait(milliseconds); });
  graph.Stop();
  graph.ReleaseGraph();
  Clip->SnapshotTime = outcome.snapshotTime;
  switch (outcome.kind) {
    case SnapshotOutcome::Kind::File:
      TakePictures(outcome.file);
      return 0;
    case SnapshotOutcome::Kind::GraphFailed:
      // Reported as it is, with the default pictures rather than none.
      TakePictures(QString());
      return 1;
    case SnapshotOutcome::Kind::NoPicture:
    case SnapshotOutcome::Kind::Ended:
      break;
  }
  return 1;
}

void TKR_LoadFile::TakePictures(const QString& file) {
  const QImage frame = file.isEmpty() ? QImage() : QImage(file);
  if (!frame.isNull()) {
    Clip->Frame = frame;
    // Stretched without smoothing, as the control shows thumbnails.
    Clip->Thumbnail = frame.scaled(kThumbnailWidth, kThumbnailHeight, Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation);
    if ((Clip->VideoWidth < 1 || Clip->VideoHeight < 1) && frame.width() > 1 &&
        frame.height() > 1) {
      Clip->VideoWidth = frame.width();
      Clip->VideoHeight = frame.height();
    }
  } else {
    Clip->Thumbnail = QImage(ProgramFolderPath() + "BMP/Video.bmp");
    Clip->Frame = QImage(ProgramFolderPath() + "BMP/VideoP.bmp");
  }
  if (file.isEmpty()) return;
  if (Clip->VideoStreams < 1) {
    Clip->VideoStreams = 1;
    Clip->VideoLength = Clip->AudioLength;
  }
}
