// The probing thread: the snapshot search against a scripted graph (the
// attempts, their positions and waits, the end request), and the whole
// thread on real files made at test time.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <map>

#include "core/Burnpubfunction.h"
#include "core/KR_LoadFileThread.h"
#include "core/Kr_pubfunction.h"
#include "platform/win32/Messages.h"
#include "tests/dshow/MediaFixtures.h"

namespace {

using testsupport::TempDir;
using testsupport::TempProgramFolder;

// A graph that plays as the test says: frames reach its grabber while the
// search waits for one, and its saves write pictures that load, or not.
class ScriptedGraph final : public SnapshotGraph {
 public:
  HRESULT runResult = S_OK;
  HRESULT seekResult = S_OK;
  bool pictures = true;      // a grabber in a connected video path
  bool staleOnSeek = false;  // a frame from before the seek lands during it
  // Stream times of the frames that arrive, one after another, while a
  // picture is awaited; past the list, frames at 0.3 s keep coming unless
  // the list is all there is.
  std::vector<REFERENCE_TIME> frameTimes;
  bool moreFrames = true;
  int usableAttempt = -1;     // the save that writes a picture that loads
  bool savesNothing = false;  // every save fails without a file
  std::vector<REFERENCE_TIME> seeks;
  std::vector<QString> saved;
  std::vector<std::uint64_t> framesAtSave;

  HRESULT Run() override { return runResult; }
  HRESULT Pause() override { return S_OK; }
  HRESULT Seek(REFERENCE_TIME position) override {
    seeks.push_back(position);
    if (staleOnSeek) Arrive(50'000'000);
    return seekResult;
  }
  GrabbedFrames Grabbed() override { return frames_; }
  bool GrabsPictures() override { return pictures; }
  HRESULT SaveFrameAsBitmap(const QString& path) override {
    framesAtSave.push_back(frames_.count);
    saved.push_back(path);
    if (savesNothing) return VFW_E_WRONG_STATE;
    if (static_cast<int>(saved.size()) - 1 == usableAttempt) {
      QImage picture(4, 3, QImage::Format_RGB32);
      picture.fill(Qt::red);
      picture.save(path, "BMP");
    } else {
      QFile file(path);
      file.open(QIODevice::WriteOnly);
      file.write("not a picture");
    }
    return S_OK;
  }

  // Frames arrive until the waiter is satisfied or none are left.
  void DeliverUntil(const std::function<bool()>& ready) {
    while (!ready()) {
      if (next_ < frameTimes.size()) {
        Arrive(frameTimes[next_++]);
      } else if (moreFrames && pictures) {
        Arrive(3'000'000);
      } else {
        return;
      }
    }
  }

 private:
  void Arrive(REFERENCE_TIME time) {
    ++frames_.count;
    frames_.lastTime = time;
  }
  GrabbedFrames frames_;
  std::size_t next_ = 0;
};

struct Waits {
  std::vector<int> asked;
  int endAt = -1;  // the wait (from 0) at which the end is requested
  ScriptedGraph* graph = nullptr;
  SnapshotWait Function() {
    return [this](int milliseconds, const std::function<bool()>& ready) {
      asked.push_back(milliseconds);
      if (ready && graph != nullptr) graph->DeliverUntil(ready);
      return static_cast<int>(asked.size()) - 1 != endAt;
    };
  }
};

std::vector<REFERENCE_TIME> Seconds(std::initializer_list<int> values) {
  std::vector<REFERENCE_TIME> result;
  for (int v : values) result.push_back(REFERENCE_TIME(v) * 10'000'000);
  return result;
}

// The wait for a picture: 500 ms and then 100 rounds of 500 ms at most.
constexpr int kPictureBound = 50500;

class SnapshotSearchTest : public ::testing::Test {
 protected:
  SnapshotSearch Search(bool seekable, double endTime) {
    SnapshotSearch search;
    search.seekable = seekable;
    search.endTime = endTime;
    search.tag = 0;
    search.index = 3;
    search.folder = QString::fromStdString(dir_.Path());
    return search;
  }
  TempDir dir_;
};

TEST_F(SnapshotSearchTest, AttemptsLookAtTheStepsSecondsAndEndWithTheRightFile) {
  struct Case {
    bool seekable;
    double endTime;
    int usable;
    std::vector<REFERENCE_TIME> seeks;
    SnapshotOutcome::Kind kind;
    int lastAttempt;  // the file the search ends with, -1 for none
    int snapshotTime;
  };
  using Kind = SnapshotOutcome::Kind;
  const std::vector<Case> cases = {
      {true, 60, -1, Seconds({0, 4, 10, 18, 30}), Kind::NoPicture, -1, 30},
      {true, 20, -1, Seconds({0, 4, 10}), Kind::File, 2, 10},
      {true, 60, 0, Seconds({0}), Kind::File, 0, 0},
      {true, 60, 2, Seconds({0, 4, 10}), Kind::File, 2, 10},
      {false, 60, -1, {}, Kind::File, 0, 0},
      {true, 5, -1, Seconds({0}), Kind::File, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.seekable << " " << c.endTime << " " << c.usable);
    ScriptedGraph graph;
    graph.usableAttempt = c.usable;
    Waits waits;
    waits.graph = &graph;
    const SnapshotOutcome outcome =
        SearchSnapshot(graph, Search(c.seekable, c.endTime), waits.Function());
    EXPECT_EQ(graph.seeks, c.seeks);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.snapshotTime, c.snapshotTime);
    const std::size_t attempts = c.seeks.empty() ? 1 : c.seeks.size();
    ASSERT_EQ(graph.saved.size(), attempts);
    // Each attempt: the wait for a frame, then 100 ms after saving.
    std::vector<int> expected;
    for (std::size_t i = 0; i < attempts; ++i)
      expected.insert(expected.end(), {kPictureBound, 100});
    EXPECT_EQ(waits.asked, expected);
    for (std::size_t i = 0; i < attempts; ++i) {
      EXPECT_EQ(graph.saved[i],
                SnapshotFileName(QString::fromStdString(dir_.Path()), int(i), 0, 3));
      // Each save follows a frame of its own attempt.
      EXPECT_EQ(graph.framesAtSave[i], i + 1);
      // Rejected files of earlier attempts are deleted; the last one stays.
      const bool kept = int(i) == c.lastAttempt;
      EXPECT_EQ(QFile::exists(graph.saved[i]), kept) << i;
    }
    if (c.lastAttempt >= 0) {
      EXPECT_EQ(outcome.file, graph.saved.back());
    }
  }
  EXPECT_EQ(SnapshotFileName("/p/Snapshot/", 0, 0, 3), "/p/Snapshot/t-0-0-3.bmp");
}

// The frame is saved only once one has reached the grabber at 0.2 s or more
// into the file, whatever the graph's clock says: a first picture that is
// slow to decode is waited for, within the bound.
TEST_F(SnapshotSearchTest, TheSaveWaitsForAFrameOfTheAttempt) {
  struct Case {
    const char* name;
    bool seekable;
    bool pictures;
    bool staleOnSeek;
    std::vector<REFERENCE_TIME> frames;
    bool moreFrames;
    std::uint64_t framesAtSave;
  };
  const Case cases[] = {
      // After the seek to 0.1 s, the frame at 0.1 s of stream time is the first at 0.2 s.
      {"seek to the start", true, true, false, {0, 500'000, 1'000'000}, true, 3},
      {"from the start without seeking", false, true, false, {1'000'000, 2'000'000}, true, 2},
      // A frame that lands during the seek belongs to the old position.
      {"a frame from before the seek", true, true, true, {0, 1'500'000}, true, 3},
      // A clip too short to reach 0.2 s: the whole bound, then the last frame.
      {"never far enough", true, true, false, {0}, false, 1},
      // Without pictures there is nothing to wait for.
      {"no pictures", true, false, false, {}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedGraph graph;
    graph.pictures = c.pictures;
    graph.staleOnSeek = c.staleOnSeek;
    graph.frameTimes = c.frames;
    graph.moreFrames = c.moreFrames;
    graph.usableAttempt = 0;
    Waits waits;
    waits.graph = &graph;
    SearchSnapshot(graph, Search(c.seekable, 60), waits.Function());
    ASSERT_EQ(graph.framesAtSave.size(), 1u);
    EXPECT_EQ(graph.framesAtSave[0], c.framesAtSave);
    EXPECT_EQ(waits.asked, (std::vector<int>{c.pictures ? kPictureBound : 0, 100}));
  }
}

// A picture left under the attempt's name by an earlier clip is never taken
// for this clip's: a save that writes nothing leaves no file to load.
TEST_F(SnapshotSearchTest, AFileLeftByAnEarlierClipIsNeverTaken) {
  const QString earlier = SnapshotFileName(QString::fromStdString(dir_.Path()), 0, 0, 3);
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(Qt::green);
  ASSERT_TRUE(picture.save(earlier, "BMP"));
  ASSERT_TRUE(IsUsableSnapshot(earlier));
  ScriptedGraph graph;
  graph.savesNothing = true;
  Waits waits;
  waits.graph = &graph;
  const SnapshotOutcome outcome = SearchSnapshot(graph, Search(true, 5), waits.Function());
  EXPECT_EQ(outcome.kind, SnapshotOutcome::Kind::File);
  EXPECT_EQ(outcome.file, earlier);
  EXPECT_FALSE(QFile::exists(earlier));
}

TEST_F(SnapshotSearchTest, GraphFailuresAndEndRequestsStopTheSearchAtOnce) {
  ScriptedGraph seekFails;
  seekFails.seekResult = E_FAIL;
  Waits none;
  EXPECT_EQ(SearchSnapshot(seekFails, Search(true, 60), none.Function()).kind,
            SnapshotOutcome::Kind::GraphFailed);
  EXPECT_TRUE(none.asked.empty());
  EXPECT_TRUE(seekFails.saved.empty());

  // Without seeking, the video window's failure and the run's count.
  ScriptedGraph unseekable;
  SnapshotSearch search = Search(false, 60);
  search.windowResult = E_NOINTERFACE;
  EXPECT_EQ(SearchSnapshot(unseekable, search, none.Function()).kind,
            SnapshotOutcome::Kind::GraphFailed);

  for (int endAt : {0, 1, 3}) {
    ScriptedGraph graph;
    Waits waits;
    waits.endAt = endAt;
    const SnapshotOutcome outcome = SearchSnapshot(graph, Search(true, 60), waits.Function());
    EXPECT_EQ(outcome.kind, SnapshotOutcome::Kind::Ended) << endAt;
    EXPECT_EQ(waits.asked.size(), std::size_t(endAt + 1)) << endAt;
  }
}

// What each end of the search leaves in the clip and which report follows.
// A graph that failed loads no picture at all, and is done once it stopped.
TEST_F(SnapshotSearchTest, TheSearchsEndDecidesThePicturesAndTheReport) {
  TempProgramFolder program;
  const QString picture = QString::fromStdString(dir_ / "found.bmp");
  QImage found(64, 48, QImage::Format_RGB32);
  found.fill(Qt::blue);
  ASSERT_TRUE(found.save(picture, "BMP"));
  const QString unreadable = QString::fromStdString(dir_ / "gone.bmp");
  using Kind = SnapshotOutcome::Kind;
  enum Pictures { Found, Defaults, Blank };
  struct Case {
    const char* name;
    Kind kind;
    QString file;
    HRESULT stopped;
    int result;
    Pictures pictures;
    int videoStreams;  // of a clip with sound only
  };
  const Case cases[] = {
      {"a picture", Kind::File, picture, S_OK, 0, Found, 1},
      {"a file that cannot be read", Kind::File, unreadable, S_OK, 0, Defaults, 1},
      {"no picture in five steps", Kind::NoPicture, {}, S_OK, 1, Blank, 0},
      {"graph failed, stopped", Kind::GraphFailed, {}, S_OK, 0, Blank, 0},
      {"graph failed, not stopped", Kind::GraphFailed, {}, E_FAIL, 1, Blank, 0},
      {"asked to end", Kind::Ended, {}, S_OK, 1, Blank, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieClipData clip(2);
    clip.AudioLength = clip.TotalLength = clip.EndTime = 5;
    clip.AudioStreams = 1;
    SnapshotOutcome outcome;
    outcome.kind = c.kind;
    outcome.file = c.file;
    outcome.snapshotTime = 4;
    EXPECT_EQ(ApplySnapshot(clip, outcome, c.stopped), c.result);
    EXPECT_EQ(clip.SnapshotTime, 4);
    EXPECT_EQ(clip.VideoStreams, c.videoStreams);
    EXPECT_EQ(clip.VideoLength, c.videoStreams == 1 ? 5.0 : 0.0);
    switch (c.pictures) {
      case Found:
        EXPECT_EQ(clip.Frame.pixel(0, 0), QColor(Qt::blue).rgb());
        EXPECT_EQ(clip.Thumbnail.size(), QSize(kThumbnailWidth, kThumbnailHeight));
        EXPECT_EQ(QSize(clip.VideoWidth, clip.VideoHeight), QSize(64, 48));
        break;
      case Defaults:
        EXPECT_EQ(clip.Thumbnail, QImage(ProgramFolderPath() + "BMP/Video.bmp"));
        EXPECT_EQ(clip.Frame, QImage(ProgramFolderPath() + "BMP/VideoP.bmp"));
        EXPECT_FALSE(clip.Frame.isNull());
        break;
      case Blank:
        EXPECT_EQ(clip.Thumbnail, MovieClipData().Thumbnail);
        EXPECT_TRUE(clip.Frame.isNull());
        break;
    }
  }
}

// A window that keeps the reports and takes the clips, as the clip list does.
class ClipWindow final : public MessageTarget {
 public:
  struct Report {
    UINT message;
    int index;
    int tag;
    std::unique_ptr<MovieClipData> clip;
  };
  void Dispatch(TMessage& message) override {
    Report report{message.Msg, int(message.WParam), int(message.LParam), nullptr};
    if (message.Msg != WM_LOADFILE_FAILED) report.clip = threads.at(report.index)->TakeClip();
    reports[report.index] = std::move(report);
  }
  std::map<int, TKR_LoadFile*> threads;
  std::map<int, Report> reports;
};

class LoadFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateSystemFolders()); }
  TempProgramFolder program_;
  TempDir dir_;
};

TEST_F(LoadFileTest, ProbeTableOverFixtures) {
  using testsupport::ClipSpec;
  using testsupport::MakeClip;
  const std::string both = dir_ / "both.avi";
  const std::string video = dir_ / "video.mp4";
  const std::string audio = dir_ / "audio.mp3";
  const std::string longAudio = dir_ / "long.mp3";
  const std::string cover = dir_ / "cover.mp3";
  const std::string tiny = dir_ / "tiny.avi";
  const std::string hd = dir_ / "hd.mp4";
  const std::string cutAvi = dir_ / "cut.avi";
  const std::string cutMp4 = dir_ / "cut.mp4";
  const std::string text = dir_ / "text.avi";
  const std::string wideSd = dir_ / "wide.mpg";
  ClipSpec spec;
  ASSERT_TRUE(MakeClip(both, spec));
  ClipSpec silent = spec;
  silent.audio = false;
  ASSERT_TRUE(MakeClip(video, silent));
  ClipSpec sound = spec;
  sound.video = false;
  ASSERT_TRUE(MakeClip(audio, sound));
  // Long enough for all five snapshot steps, none of which finds a picture.
  ClipSpec longSound = sound;
  longSound.seconds = 50;
  ASSERT_TRUE(MakeClip(longAudio, longSound));
  // Sound with a cover picture, which is not a video stream.
  ASSERT_TRUE(testsupport::RunFfmpeg({"-i", audio, "-f", "lavfi", "-i", "color=red:s=64x64:d=1",
                                      "-map", "0", "-map", "1", "-c:a", "copy", "-c:v", "mjpeg",
                                      "-frames:v", "1", "-disposition:v", "attached_pic", cover}));
  // Codecs without delay or padding, so that the file really lasts 0.04 s.
  ClipSpec short04 = spec;
  short04.seconds = 0.04;
  short04.videoCodec = "mjpeg";
  short04.audioCodec = "pcm_s16le";
  ASSERT_TRUE(MakeClip(tiny, short04));
  ClipSpec full = spec;
  full.width = 1920;
  full.height = 1080;
  full.videoCodec = "libx264";
  full.audioCodec = "aac";
  ASSERT_TRUE(MakeClip(hd, full));
  ClipSpec twoSeconds = spec;
  twoSeconds.seconds = 2;
  for (const std::string& cut : {cutAvi, cutMp4}) {
    ASSERT_TRUE(MakeClip(cut + ".full" + cut.substr(cut.size() - 4), twoSeconds));
    const std::string whole = testsupport::ReadFile(cut + ".full" + cut.substr(cut.size() - 4));
    ASSERT_TRUE(testsupport::WriteFile(cut, whole.substr(0, whole.size() * 6 / 10)));
  }
  ASSERT_TRUE(testsupport::WriteFile(text, "Not a film at all.\n"));
  // A 16:9 PAL recording: 720 x 576 pixels that show 64/45 as wide as tall.
  ASSERT_TRUE(
      testsupport::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=s=720x576:r=25:d=1", "-f", "lavfi",
                              "-i", "sine=sample_rate=48000:d=1", "-vf", "setsar=64/45", "-c:v",
                              "mpeg2video", "-c:a", "mp2", wideSd}));

  struct Case {
    std::string path;
    UINT report;
    int videoStreams = 0, audioStreams = 0;
    double videoLength = 0, audioLength = 0;
    int width = 0, height = 0;
    bool seekable = false;
    enum { Found, Defaults, Blank } pictures = Found;
    double pixelAspect = 1.0;
    int snapshotTime = 0;
  };
  constexpr auto kDefaults = Case::Defaults;
  const std::vector<Case> cases = {
      {both, WM_LOADFILE_DONE, 1, 1, 1.0, 1.0, 320, 240, true},
      {video, WM_LOADFILE_FAILED},
      // Sound only: one attempt writes nothing; the default pictures, and
      // one video stream as long as the sound.
      {audio, WM_LOADFILE_DONE, 1, 1, 1.0, 1.0, 0, 0, true, kDefaults},
      {cover, WM_LOADFILE_DONE, 1, 1, 1.0, 1.0, 0, 0, true, kDefaults},
      // Every step used without a picture: the clip as probed, blank.
      {longAudio, WM_LOADFILE_NO_SNAPSHOT, 0, 1, 0.0, 50.0, 0, 0, true, Case::Blank, 1.0, 30},
      {tiny, WM_LOADFILE_FAILED},
      {hd, WM_LOADFILE_DONE, 1, 1, 1.0, 1.0, 1920, 1080, true},
      {cutAvi, WM_LOADFILE_DONE, 1, 1, 1.2, 1.2, 320, 240, true},
      {cutMp4, WM_LOADFILE_FAILED},
      {text, WM_LOADFILE_FAILED},
      {wideSd, WM_LOADFILE_DONE, 1, 1, 1.0, 1.0, 720, 576, true, Case::Found, 64.0 / 45},
  };
  ClipWindow window;
  std::vector<std::unique_ptr<TKR_LoadFile>> threads;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    threads.push_back(std::make_unique<TKR_LoadFile>(true, QString::fromStdString(cases[i].path),
                                                     int(i), 0, window.Handle()));
    window.threads[int(i)] = threads.back().get();
  }
  for (auto& thread : threads) thread->Resume();
  // Eight probes at once on a busy machine: a generous bound.
  ASSERT_TRUE(fixtures::WaitFor([&] { return window.reports.size() == cases.size(); }, 120000));

  const QImage defaultThumbnail(ProgramFolderPath() + "BMP/Video.bmp");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.path);
    const ClipWindow::Report& report = window.reports.at(int(i));
    EXPECT_EQ(report.message, c.report);
    EXPECT_EQ(report.tag, 0);
    if (c.report == WM_LOADFILE_FAILED) {
      EXPECT_FALSE(report.clip);
      continue;
    }
    ASSERT_TRUE(report.clip);
    const MovieClipData& clip = *report.clip;
    EXPECT_EQ(clip.ListIndex, int(i));
    EXPECT_EQ(clip.FileName.toStdString(), c.path);
    EXPECT_EQ(clip.ClipName, QFileInfo(QString::fromStdString(c.path)).fileName());
    EXPECT_EQ(clip.VideoStreams, c.videoStreams);
    EXPECT_EQ(clip.AudioStreams, c.audioStreams);
    EXPECT_NEAR(clip.VideoLength, c.videoLength, 0.1);
    EXPECT_NEAR(clip.AudioLength, c.audioLength, 0.1);
    EXPECT_DOUBLE_EQ(clip.TotalLength, std::max(clip.VideoLength, clip.AudioLength));
    EXPECT_DOUBLE_EQ(clip.EndTime, clip.TotalLength);
    EXPECT_EQ(clip.StartTime, 0);
    EXPECT_EQ(clip.VideoWidth, c.width);
    EXPECT_EQ(clip.VideoHeight, c.height);
    EXPECT_NEAR(clip.PixelAspect, c.pixelAspect, 1e-9);
    EXPECT_EQ(clip.Seekable, c.seekable);
    EXPECT_EQ(clip.SnapshotTime, c.snapshotTime);
    if (c.pictures == Case::Defaults) {
      EXPECT_EQ(clip.Thumbnail, defaultThumbnail);
      EXPECT_FALSE(clip.Frame.isNull());
    } else if (c.pictures == Case::Blank) {
      EXPECT_EQ(clip.Thumbnail, MovieClipData().Thumbnail);
      EXPECT_TRUE(clip.Frame.isNull());
    } else {
      EXPECT_EQ(clip.Frame.size(), QSize(c.width, c.height));
      EXPECT_EQ(clip.Thumbnail.size(), QSize(kThumbnailWidth, kThumbnailHeight));
      EXPECT_TRUE(QFile::exists(SnapshotFolder() + QString("t-0-0-%1.bmp").arg(i)));
      // The control made on the GUI thread shows the picture.
      TKR_MovieImage control(nullptr, clip);
      EXPECT_EQ(control.Picture().pixelColor(50, 38), clip.Thumbnail.pixelColor(50, 38));
    }
  }
}

TEST_F(LoadFileTest, DeletingTheThreadEndsItsWaitsAtOnce) {
  // A clip too short to play 0.2 s: its search waits for a long while.
  const std::string clip = dir_ / "short.avi";
  testsupport::ClipSpec spec;
  spec.seconds = 0.1;
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  ClipWindow window;
  auto thread =
      std::make_unique<TKR_LoadFile>(false, QString::fromStdString(clip), 0, 0, window.Handle());
  window.threads[0] = thread.get();
  // Long enough to be well inside the search's waits.
  EXPECT_FALSE(fixtures::WaitFor([&] { return !window.reports.empty(); }, 1500));
  const auto start = std::chrono::steady_clock::now();
  thread.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  QCoreApplication::processEvents();
  EXPECT_TRUE(window.reports.empty());
}

}  // namespace
