// The probing thread: turns one media file into a clip. It reads the
// file's streams with the media detector, builds the clip's data (names,
// stream counts, lengths, frame rate, picture size), decides whether the
// file is acceptable (at least 0.05 s long, with sound), looks for a
// representative frame with a private snapshot graph, and reports to the
// window that started it. The window takes the clip's data and makes its
// control on the GUI thread.
#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/KR_GraphGroupClass.h"
#include "core/KR_MovieImage.h"
#include "platform/dshow/DShow.h"
#include "platform/vcl/Thread.h"

// Reports, posted with wParam = the clip's index and lParam = the tag.
inline constexpr UINT WM_LOADFILE_FAILED = WM_USER + 201;       // no clip
inline constexpr UINT WM_LOADFILE_NO_SNAPSHOT = WM_USER + 202;  // a clip without its picture
inline constexpr UINT WM_LOADFILE_DONE = WM_USER + 206;         // a clip with its pictures

// Seconds between snapshot attempts: attempt k+1 looks 2 x step k further,
// so the attempts look at 0, 4, 10, 18 and 30 s.
inline constexpr int SnapshotSteps[5] = {2, 3, 4, 6, 10};

// What the snapshot search asks of a graph (GraphGroup in the program).
class SnapshotGraph {
 public:
  virtual ~SnapshotGraph() = default;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Seek(REFERENCE_TIME position) = 0;
  // The frames that reached the grabber so far.
  virtual GrabbedFrames Grabbed() = 0;
  // False when no frame can reach the grabber (a file without pictures).
  virtual bool GrabsPictures() = 0;
  // 0 when the frame was written.
  virtual HRESULT SaveFrameAsBitmap(const QString& path) = 0;
};

struct SnapshotSearch {
  bool seekable = false;
  double endTime = 0;  // seconds
  int tag = 0;
  int index = 0;
  QString folder;  // ends in "/"
  // The result of the graph's last video-window call before the search.
  HRESULT windowResult = S_OK;
};

struct SnapshotOutcome {
  enum class Kind {
    File,         // the search ended on this attempt's file (usable or not)
    NoPicture,    // every step used, no usable picture
    GraphFailed,  // the graph could not run or seek
    Ended,        // the thread was asked to end
  };
  Kind kind = Kind::NoPicture;
  QString file;
  int snapshotTime = 0;  // seconds of the last attempt
};

// Waits until ready() holds (null: never) or the milliseconds have passed;
// false as soon as the thread is asked to end. The grabber's frames wake it.
using SnapshotWait = std::function<bool(int milliseconds, const std::function<bool()>& ready)>;

// The snapshot file of attempt k: folder + "t-" + k + "-" + tag + "-" + index + ".bmp".
QString SnapshotFileName(const QString& folder, int attempt, int tag, int index);

// The search: at most five attempts, each running the graph from its
// position, waiting for a frame at 0.2 s or more into the file to reach the
// grabber (at most 50.5 s; not at all without pictures), saving it (never
// keeping a file of that name that was there before) and waiting 100 ms; a
// usable picture ends it, and so does a file that cannot be sought or whose
// end is near.
SnapshotOutcome SearchSnapshot(SnapshotGraph& graph, const SnapshotSearch& search,
                               const SnapshotWait& wait);

// What a search leaves in the clip, and TakeSnapshot's result (0: the clip
// is reported done). A file ends the search: its picture, or the default
// pictures when it cannot be read, and a clip with sound only then counts
// one video stream as long as its sound. A graph that failed loads no
// picture; the clip is done when the graph stopped (stopped is the stop's
// result). No picture found: the clip keeps its blank pictures.
int ApplySnapshot(MovieClipData& clip, const SnapshotOutcome& outcome, HRESULT stopped);

class TKR_LoadFile final : public TThread {
 public:
  // Stores the values and starts at once unless createSuspended.
  TKR_LoadFile(bool createSuspended, const QString& fileName, int index, int tag, HWND window);
  // Asks the thread to end (its waits end at once) and waits for it.
  ~TKR_LoadFile() override;

  HWND Window;
  QString FileName;
  int Index;
  int Tag;
  // The clip's data, built by the probe; after a successful report the
  // receiving window takes it (TakeClip).
  std::unique_ptr<MovieClipData> Clip;

  std::unique_ptr<MovieClipData> TakeClip() { return std::move(Clip); }
  // Ends the thread's waits at once; the thread then ends without a report.
  void RequestEnd();

  // S_OK for an acceptable file; Clip holds the data built so far.
  HRESULT ProbeMedia();
  // 0 when the clip is reported done (ApplySnapshot), 1 otherwise.
  int TakeSnapshot();

 protected:
  void Execute() override;

 private:
  bool Wait(int milliseconds, const std::function<bool()>& ready);

  std::mutex mutex_;
  std::condition_variable wake_;
};
