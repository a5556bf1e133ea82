// The library through its entry points, as the pipeline windows call them:
// clips made at test time go through the filter graph and the audio and
// video receivers into the disc's streams; the window given to
// D_InitEncoderDLL gets exactly one WM_ENCODER_DONE per run; D_GetInfo
// moves while a run goes on; D_Stop ends a run at once and silently.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "outside/encoder/ClipSource.h"
#include "outside/encoder/EncoderDll.h"
#include "platform/dshow/DShow.h"
#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/EventWait.h"
#include "tests/support/TestSupport.h"

namespace {

using encodertest::Disc;
using testsupport::TempDir;

// The window of the pipeline: keeps every lParam of WM_ENCODER_DONE.
class DoneWindow : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override {
    if (message.Msg == WM_ENCODER_DONE) results.push_back(message.LParam);
  }
  std::vector<LPARAM> results;
};

using testsupport::WaitFor;

// A temporary program folder in which the receivers are registered, as the
// program's start-up registers them.
class EncoderDll : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"audio.dll", "video.dll"}) {
      LoadedLibrary library(file);
      ASSERT_TRUE(library) << file;
      auto reg = library.Proc<HRESULT (*)()>("DllRegisterServer");
      ASSERT_NE(reg, nullptr);
      ASSERT_EQ(reg(), S_OK);
    }
  }
  void TearDown() override { D_Stop(); }

  // Sets the library up for a clip exactly in the pipeline's call order and
  // starts it.
  void Start(const EncoderParams& record, double start, double end, int aspect = Aspect4x3) {
    D_InitEncoderDLL(window_->Handle());
    D_AdvSettings(aspect, 18, 0, 1, 0, 0, 0);
    D_CreateParam(record);
    D_BuildEncoder();
    D_BuildGraph();
    D_InitCPU();
    D_SetStartEndTime(start, end);
    D_Run(0);
  }

  // Waits for the run's message, then makes sure no second one comes: after
  // D_Stop the library posts nothing more, so what is queued is all there is.
  LPARAM Finish() {
    EXPECT_TRUE(WaitFor([&] { return !window_->results.empty(); }));
    D_Stop();
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->results.size(), 1u);
    const LPARAM result = window_->results.empty() ? 0 : window_->results.front();
    window_->results.clear();
    return result;
  }

  testsupport::TempProgramFolder folder_;
  TempDir dir_;
  std::unique_ptr<DoneWindow> window_ = std::make_unique<DoneWindow>();
};

TEST_F(EncoderDll, EachDiscTypeThroughTheReceiversForTheSetRange) {
  const std::string ramp = dir_ / "ramp.avi";
  ASSERT_TRUE(encodertest::MakeRampClip(ramp, 1.6, 30));
  const double start = 0.4;
  const double end = 1.2;
  int clip = 0;
  for (const encodertest::DiscFacts& c : encodertest::kDiscTable) {
    SCOPED_TRACE(c.name);
    const auto out = encodertest::PathsFor(dir_ / ("VOB_" + std::to_string(++clip)), c.disc);
    Start(encodertest::RecordFor(c.disc, ramp, out.audio, out.video), start, end);
    EXPECT_EQ(Finish(), ENCODER_DONE_RANGE);
    // The first picture is the source's at the range's start.
    encodertest::ExpectDiscStreams(c, out, end - start, std::lround(16 + 100 * start));
  }
}

TEST_F(EncoderDll, TheWholeClipWithoutARange) {
  testsupport::ClipSpec spec;
  spec.seconds = 1.0;
  const std::string clip = dir_ / "clip.mkv";
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  Start(encodertest::RecordFor(Disc::DvdPal, clip, dir_ / "a.ac3", dir_ / "v.mpg"), 0.0, 0.0,
        Aspect16x9);
  EXPECT_EQ(Finish(), ENCODER_DONE_WHOLE);
  const auto v = encodertest::ReadVideoFacts(dir_ / "v.mpg");
  EXPECT_NEAR(v.frames, 25, 1);
  EXPECT_NEAR(v.displayAspect, 16.0 / 9.0, 0.01);
  EXPECT_NEAR(encodertest::ReadAudioFacts(dir_ / "a.ac3").Seconds(), v.frames / 25.0, 0.035);
}

// The graph tells the size of its pictures before it plays, and the
// coding threads follow it: one for a source larger than the disc's frame,
// whose decoding is the slower part, two for a smaller one (one on a single
// core).
TEST_F(EncoderDll, TheCodingThreadsFollowTheSourcesSize) {
  struct Case {
    int width;
    int height;
    Disc disc;
    int cores;
    int threads;
  };
  const Case kCases[] = {
      {1280, 720, Disc::DvdPal, 8, 1}, {720, 576, Disc::DvdPal, 8, 2},
      {352, 288, Disc::DvdPal, 8, 2},  {352, 288, Disc::DvdPal, 1, 1},
      {720, 576, Disc::Vcd, 8, 1},     {352, 288, Disc::Vcd, 8, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " on " +
                 std::to_string(c.cores) + " cores, disc " + std::to_string(int(c.disc)));
    testsupport::ClipSpec spec;
    spec.seconds = 0.2;
    spec.width = c.width;
    spec.height = c.height;
    const std::string clip = dir_ / (std::to_string(c.width) + ".mkv");
    ASSERT_TRUE(testsupport::MakeClip(clip, spec));
    const auto out = encodertest::PathsFor(dir_ / "clip", c.disc);
    const encoder::EncodeSettings settings = encodertest::SettingsFor(
        encodertest::RecordFor(c.disc, clip, out.audio, out.video), Aspect4x3);
    std::string error;
    const auto source = encoder::OpenGraphSource(clip, settings.sampleRate, &error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(source->PictureWidth(), c.width);
    EXPECT_EQ(source->PictureHeight(), c.height);
    EXPECT_EQ(
        encoder::CodingThreads(settings, c.cores, source->PictureWidth(), source->PictureHeight()),
        c.threads);
  }
}

// Eight bars of known colour: white, then yellow, cyan, green, magenta,
// red, blue and black at 75 %.
struct Bar {
  int r, g, b;
};
constexpr Bar kBars[8] = {{255, 255, 255}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                          {191, 0, 191},   {191, 0, 0},   {0, 0, 191},   {0, 0, 0}};

// A bar's colour as a disc's stream holds it: BT.601, limited range.
std::array<double, 3> Bt601(const Bar& bar) {
  const double y = 0.299 * bar.r + 0.587 * bar.g + 0.114 * bar.b;
  return {16.0 + 219.0 * y / 255.0, 128.0 + 224.0 * (bar.b - y) / (1.772 * 255.0),
          128.0 + 224.0 * (bar.r - y) / (1.402 * 255.0)};
}

// The ffmpeg filter that draws the bars in RGB, width by width.
std::string BarsFilter(int width, int height) {
  auto pick = [](const char* plane, int Bar::*channel) {
    std::string expression = "0";
    for (int i = 7; i >= 0; --i) {
      expression = "if(eq(trunc(X*8/W)," + std::to_string(i) + ")," +
                   std::to_string(kBars[i].*channel) + "," + expression + ")";
    }
    return std::string(plane) + "='" + expression + "'";
  };
  return "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height) +
         ":r=25:d=0.6,format=gbrp,geq=" + pick("r", &Bar::r) + ":" + pick("g", &Bar::g) + ":" +
         pick("b", &Bar::b);
}

// Colour bars come out of every disc type in the colours a player shows
// for them, whatever matrix and range the source was made with: a
// standard-definition clip in BT.601, a high-definition one in BT.709 and
// a full-range JPEG one. A matrix read or written wrong moves the red bar's
// luma by 14 and its chroma by more; a range fault moves white and black.
TEST_F(EncoderDll, ColourBarsKeepTheirColoursOnEveryDiscType) {
  struct Source {
    const char* file;
    int width;
    int height;
    std::vector<std::string> encode;  // ffmpeg arguments after the bars
  };
  const Source sources[] = {
      {"sd.mp4",
       720,
       576,
       {"-vf", "scale=out_color_matrix=bt601:out_range=tv,format=yuv420p", "-colorspace", "bt470bg",
        "-color_range", "tv", "-c:v", "libx264", "-qp", "0"}},
      {"hd.mp4",
       1280,
       720,
       {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-colorspace", "bt709",
        "-color_range", "tv", "-c:v", "libx264", "-qp", "0"}},
      {"full.avi",
       640,
       480,
       {"-vf", "scale=out_color_matrix=bt601:out_range=pc,format=yuvj420p", "-c:v", "mjpeg", "-q:v",
        "1"}},
  };
  int n = 0;
  for (const Source& source : sources) {
    const std::string clip = dir_ / source.file;
    std::vector<std::string> args = {"-f", "lavfi", "-i", BarsFilter(source.width, source.height)};
    args.insert(args.end(), source.encode.begin(), source.encode.end());
    args.push_back(clip);
    ASSERT_TRUE(testsupport::RunFfmpeg(args)) << source.file;
    for (const encodertest::DiscFacts& c : encodertest::kDiscTable) {
      SCOPED_TRACE(std::string(source.file) + " " + c.name);
      const auto out = encodertest::PathsFor(dir_ / ("VOB_" + std::to_string(++n)), c.disc);
      Start(encodertest::RecordFor(c.disc, clip, out.audio, out.video), 0.0, 0.0);
      EXPECT_EQ(Finish(), ENCODER_DONE_WHOLE);
      const encodertest::YuvPicture picture = encodertest::DecodeYuv(out.video, 5);
      ASSERT_EQ(picture.planes[0].width, c.width);
      ASSERT_EQ(picture.planes[2].width, c.width / 2) << "a 4:2:0 picture";
      for (int i = 0; i < 8; ++i) {
        const auto want = Bt601(kBars[i]);
        const auto got = picture.MeanAround((2 * i + 1) * c.width / 16, c.height / 2, 8);
        for (int plane = 0; plane < 3; ++plane) {
          EXPECT_NEAR(got[plane], want[plane], 3.0) << "bar " << i << " plane " << plane;
        }
      }
    }
  }
}

// A clip with one stream ends like any other, whole and as a range, for
// every disc type: the run ends when that stream has, even where the file's
// header promises more than the stream holds, and the missing stream is
// made up (black pictures, silence) for the length of the other.
TEST_F(EncoderDll, OneStreamClipsEndForEveryDiscType) {
  testsupport::ClipSpec sound;
  sound.seconds = 3.0;
  sound.video = false;
  testsupport::ClipSpec pictures;
  pictures.seconds = 1.0;
  pictures.audio = false;
  pictures.width = 160;
  pictures.height = 120;
  const std::string mp3 = dir_ / "sound.mp3";
  const std::string avi = dir_ / "pictures.avi";
  ASSERT_TRUE(testsupport::MakeClip(mp3, sound));
  ASSERT_TRUE(testsupport::MakeClip(avi, pictures));
  struct Clip {
    std::string path;
    double seconds;
  };
  const Clip clips[] = {{mp3, sound.seconds}, {avi, pictures.seconds}};
  int n = 0;
  for (const Clip& clip : clips) {
    for (const encodertest::DiscFacts& c : encodertest::kDiscTable) {
      for (const bool whole : {true, false}) {
        SCOPED_TRACE(clip.path + " " + c.name + (whole ? " whole" : " range"));
        const auto out = encodertest::PathsFor(dir_ / ("VOB_" + std::to_string(++n)), c.disc);
        const double start = whole ? 0.0 : 0.2;
        const double end = whole ? 0.0 : clip.seconds - 0.2;
        Start(encodertest::RecordFor(c.disc, clip.path, out.audio, out.video), start, end);
        EXPECT_EQ(Finish(), whole ? ENCODER_DONE_WHOLE : ENCODER_DONE_RANGE);
        const double seconds = whole ? clip.seconds : end - start;
        EXPECT_NEAR(encodertest::ReadVideoFacts(out.video).frames, seconds * c.fps, 1.5);
        EXPECT_NEAR(encodertest::ReadAudioFacts(out.audio).Seconds(), seconds, 0.1);
      }
    }
  }
}

// The clip's length as the probe reads it: the longest of its streams by
// the media detector.
double ProbedSeconds(const std::string& path) {
  CoInitialize(nullptr);
  double longest = 0.0;
  {
    ComPtr<IMediaDet> detector;
    long streams = 0;
    if (SUCCEEDED(CoCreate(CLSID_MediaDet, &detector)) &&
        SUCCEEDED(detector->put_Filename(Utf8ToUtf16(path).c_str())) &&
        SUCCEEDED(detector->get_OutputStreams(&streams))) {
      for (long i = 0; i < streams; ++i) {
        double length = 0.0;
        detector->put_CurrentStream(i);
        detector->get_StreamLength(&length);
        longest = std::max(longest, length);
      }
    }
  }
  CoUninitialize();
  return longest;
}

// A whole clip, once encoded, lasts what the probe reported for it, to the
// frame, whatever its container counts around the streams (an ASF file's
// lead-in, streams that start late).
TEST_F(EncoderDll, AWholeClipLastsWhatTheProbeReports) {
  struct Container {
    const char* file;
    std::string videoCodec;
    std::string audioCodec;
  };
  const Container containers[] = {
      {"clip.wmv", "wmv2", "wmav2"}, {"clip.asf", "msmpeg4v3", "wmav2"},
      {"clip.mp4", "mpeg4", "aac"},  {"clip.avi", "mpeg4", "mp3"},
      {"clip.mkv", "mpeg4", "mp3"},  {"clip.mpg", "mpeg2video", "mp2"},
      {"clip.flv", "flv", "mp3"},
  };
  int n = 0;
  for (const Container& container : containers) {
    testsupport::ClipSpec spec;
    spec.seconds = 3.0;
    spec.width = 176;
    spec.height = 144;
    spec.sampleRate = 44100;
    spec.videoCodec = container.videoCodec;
    spec.audioCodec = container.audioCodec;
    const std::string clip = dir_ / container.file;
    ASSERT_TRUE(testsupport::MakeClip(clip, spec)) << container.file;
    const double probed = ProbedSeconds(clip);
    ASSERT_GT(probed, 2.9) << container.file;
    for (Disc disc : {Disc::DvdPal, Disc::DvdNtsc}) {
      const encodertest::DiscFacts& facts = encodertest::kDiscTable[disc == Disc::DvdPal ? 0 : 1];
      SCOPED_TRACE(std::string(container.file) + " " + facts.name);
      const auto out = encodertest::PathsFor(dir_ / ("VOB_" + std::to_string(++n)), disc);
      Start(encodertest::RecordFor(disc, clip, out.audio, out.video), 0.0, 0.0);
      EXPECT_EQ(Finish(), ENCODER_DONE_WHOLE);
      const double frames = static_cast<double>(encodertest::ReadVideoFacts(out.video).frames);
      EXPECT_LE(std::abs(frames / facts.fps - probed), 1.0 / facts.fps) << probed;
    }
  }
}

// A file cut short by a download that stopped half way: its header states
// 10 seconds, its data holds 5. The clip ends where its data does, pictures
// and sound alike, instead of running on with a frozen picture and silence;
// so does a range that runs past the data; and D_GetInfo's seconds tell the
// caller where the streams end.
TEST_F(EncoderDll, AClipCutShortEndsWhereItsDataEnds) {
  testsupport::ClipSpec spec;
  spec.seconds = 10;
  spec.width = 160;
  spec.height = 120;
  spec.sampleRate = 44100;
  spec.audioCodec = "aac";
  const std::string cut = dir_ / "cut.mp4";
  ASSERT_TRUE(testsupport::MakeCutClip(cut, spec, 0.5));
  ASSERT_NEAR(encodertest::StatedSeconds(cut), 10.0, 0.1);
  const double dataSeconds = encodertest::ReadVideoFacts(cut).frames / 25.0;
  ASSERT_NEAR(dataSeconds, 5.0, 0.25);
  ASSERT_NEAR(encodertest::ReadAudioFacts(cut).Seconds(), dataSeconds, 0.1);

  struct Case {
    Disc disc;
    double start;
    double end;
    LPARAM done;
  };
  const Case cases[] = {{Disc::DvdPal, 0.0, 0.0, ENCODER_DONE_WHOLE},
                        {Disc::Vcd, 1.0, 8.0, ENCODER_DONE_RANGE}};
  int n = 0;
  for (const Case& c : cases) {
    const encodertest::DiscFacts& facts = encodertest::kDiscTable[static_cast<int>(c.disc)];
    SCOPED_TRACE(std::string(facts.name) + (c.end > 0.0 ? " range" : " whole"));
    const auto out = encodertest::PathsFor(dir_ / ("VOB_" + std::to_string(++n)), c.disc);
    Start(encodertest::RecordFor(c.disc, cut, out.audio, out.video), c.start, c.end);
    EXPECT_EQ(Finish(), c.done);
    const double expected = dataSeconds - c.start;
    EXPECT_NEAR(encodertest::ReadVideoFacts(out.video).frames / facts.fps, expected, 0.1);
    EXPECT_NEAR(encodertest::ReadAudioFacts(out.audio).Seconds(), expected, 0.1);
    EncoderInfo info{};
    ASSERT_EQ(D_GetInfo(&info), 1);
    EXPECT_NEAR(info.Seconds, expected, 0.1);
  }
}

// Nothing that is wrong with the clip or the record crashes or leaves a
// stream behind: the run ends with the failure code, once.
TEST_F(EncoderDll, FailuresEndTheRunWithTheFailureCode) {
  testsupport::ClipSpec spec;
  spec.seconds = 1.0;
  const std::string clip = dir_ / "clip.avi";
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  ASSERT_TRUE(testsupport::WriteFile(dir_ / "notes.avi", "not a video at all"));
  struct Case {
    const char* name;
    std::string source;
    double start;
    double end;
    std::string video;
  };
  const Case cases[] = {
      {"missing clip", dir_ / "gone.avi", 0.0, 0.0, dir_ / "v.mpg"},
      {"unplayable clip", dir_ / "notes.avi", 0.0, 0.0, dir_ / "v.mpg"},
      {"range past the end", clip, 5.0, 6.0, dir_ / "v.mpg"},
      {"end before start", clip, 0.8, 0.2, dir_ / "v.mpg"},
      {"stream in a missing folder", clip, 0.0, 0.0, dir_ / "missing/v.mpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(encodertest::RecordFor(Disc::DvdPal, c.source, dir_ / "a.ac3", c.video), c.start, c.end);
    EXPECT_EQ(Finish(), ENCODER_FAILED);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "a.ac3"));
    EXPECT_FALSE(std::filesystem::exists(c.video));
  }
}

// A long clip: the progress moves while it is encoded, D_Stop ends the run
// well before its end, removes its streams, and nothing is posted after it.
TEST_F(EncoderDll, ProgressMovesAndStopEndsTheRunSilently) {
  testsupport::ClipSpec spec;
  spec.seconds = 60.0;
  spec.width = 160;
  spec.height = 120;
  const std::string clip = dir_ / "long.avi";
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  EncoderInfo info{};
  ASSERT_EQ(D_GetInfo(&info), 1);  // before any run

  Start(encodertest::RecordFor(Disc::DvdPal, clip, dir_ / "a.ac3", dir_ / "v.mpg"), 0.0, 0.0);
  ASSERT_TRUE(WaitFor([&] { return D_GetInfo(&info) == 1 && info.Frame > 0; }));
  const EncoderInfo first = info;
  ASSERT_TRUE(WaitFor([&] { return D_GetInfo(&info) == 1 && info.Frame > first.Frame + 10; }));
  EXPECT_GT(info.Seconds, first.Seconds);
  EXPECT_NEAR(info.Seconds, info.Frame / 25.0, 0.001);
  EXPECT_GT(info.FramesPerSecond, 0.0f);

  D_Stop();
  D_GetInfo(&info);
  EXPECT_LT(info.Frame, 1500);  // ended well before the clip's end
  QCoreApplication::processEvents();
  EXPECT_TRUE(window_->results.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "v.mpg"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "a.ac3"));
}

// Setting up the next clip while one still runs (the convert window skips a
// clip that stalls) gives up the old run: only the new one reports.
TEST_F(EncoderDll, SettingUpAgainSilencesTheRunningClip) {
  testsupport::ClipSpec spec;
  spec.seconds = 60.0;
  spec.width = 160;
  spec.height = 120;
  ASSERT_TRUE(testsupport::MakeClip(dir_ / "long.avi", spec));
  spec.seconds = 0.6;
  ASSERT_TRUE(testsupport::MakeClip(dir_ / "short.avi", spec));

  Start(encodertest::RecordFor(Disc::DvdPal, dir_ / "long.avi", dir_ / "1.ac3", dir_ / "1.mpg"),
        0.0, 0.0);
  EncoderInfo info{};
  ASSERT_TRUE(WaitFor([&] { return D_GetInfo(&info) == 1 && info.Frame > 0; }));
  Start(encodertest::RecordFor(Disc::DvdPal, dir_ / "short.avi", dir_ / "2.ac3", dir_ / "2.mpg"),
        0.0, 0.0);
  EXPECT_EQ(Finish(), ENCODER_DONE_WHOLE);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "1.mpg"));
  EXPECT_TRUE(std::filesystem::exists(dir_ / "2.mpg"));
}

}  // namespace
