// The clip-encoding steps: letterbox margins, the encoder's record per disc
// type, the range rules, the clips' file names, the call order into the
// encoder library, and one clip per disc type through the linked library.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/Burnpubfunction.h"
#include "pipeline/ClipEncoding.h"
#include "platform/win32/FileSystem.h"
#include "tests/outside/OutsideFixtures.h"
#include "tests/pipeline/PipelineFixtures.h"

using pipelinetest::MessageLog;
using testsupport::TempDir;

namespace {

TEST(LetterboxRule, MarginsForEveryKindOfClip) {
  // W and H are the disc's frame, w and h the clip's picture. An aspect of 1 is a 4:3 screen, 2 is
  // 16:9 and 0 means square pixels. The first two margins are rows above and below the picture,
  // the last two are columns at its sides.
  struct Case {
    const char* what;
    int W, H, w, h;
    bool letterbox;
    int aspect;
    LetterboxMargins margins;
  };
  // For 320x240 at 16:9 the picture takes 720 * (4/3) / (16/9) = 540 columns, which leaves (720 -
  // 540) / 2 = 90 on each side. The smallest margin is 4 rows, and a clip without a width gets it
  // even with letterbox off, so the size is judged before that switch. Only a clip of known size
  // with letterbox off gets no margins at all.
  const Case cases[] = {
      {"1080p 16:9 on a PAL DVD", 720, 576, 1920, 1080, true, 2, {4, 4, 0, 0}},
      // Single-precision 4/3 makes the picture 539 rows, not 540.
      {"1080p 4:3 on a PAL DVD", 720, 576, 1920, 1080, true, 1, {71, 71, 0, 0}},
      {"320x240 16:9 on a PAL DVD", 720, 576, 320, 240, true, 2, {4, 4, 90, 90}},
      // The picture keeps its shape on the screen: 360 of 480 rows.
      {"720p 4:3 on an NTSC DVD", 720, 480, 1280, 720, true, 1, {60, 60, 0, 0}},
      {"640x480 16:9 on an NTSC DVD", 720, 480, 640, 480, true, 2, {4, 4, 90, 90}},
      {"upright phone video 16:9 on a PAL DVD", 720, 576, 1080, 1920, true, 2, {4, 4, 246, 246}},
      {"640x480 4:3 on an NTSC DVD", 720, 480, 640, 480, true, 1, {4, 4, 0, 0}},
      {"no width, letterbox off", 720, 576, 0, 576, false, 2, {4, 4, 0, 0}},
      {"no height", 720, 576, 640, 0, true, 1, {4, 4, 0, 0}},
      {"letterbox off", 720, 576, 1920, 1080, false, 2, {0, 0, 0, 0}},
      {"square pixels", 720, 576, 1920, 1080, true, 0, {4, 4, 0, 0}},
  };
  for (const Case& c : cases) {
    const LetterboxMargins m = LetterboxRule(c.W, c.H, c.w, c.h, c.letterbox, c.aspect);
    EXPECT_EQ(m, c.margins) << c.what << ": " << m.VerticalA << " " << m.VerticalB << " "
                            << m.HorizontalA << " " << m.HorizontalB;
  }
}

// The bright area of the second picture of a stream of white pictures, as
// the ffmpeg command decodes it: its columns along the middle row and its
// rows down the middle column.
struct BrightArea {
  int width = 0;  // of the frame
  int height = 0;
  int columns = 0;
  int rows = 0;
};

// Both early returns keep the frame size but leave columns and rows at zero, which is how a caller
// recognises a failed measurement.
BrightArea MeasureBrightArea(const std::string& video, const std::string& raw, int width,
                             int height) {
  BrightArea area{width, height, 0, 0};
  // The select filter counts pictures from 0, so n equal to 1 is the second. The comma is escaped
  // because ffmpeg would otherwise take it as the start of another filter.
  if (!testsupport::RunFfmpeg({"-i", video, "-vf", "select=eq(n\\,1)", "-frames:v", "1", "-f",
                               "rawvideo", "-pix_fmt", "gray", raw})) {
    return area;
  }
  const std::string luma = testsupport::ReadFile(raw);
  // Gray output is one byte per pixel, so a 720x576 frame must give exactly 414720 bytes. Any
  // other size means a different frame, and the indexes below would be wrong or out of range.
  if (luma.size() != static_cast<std::size_t>(width) * height) return area;
  constexpr unsigned char kBright = 128;  // halfway between black (16) and white (235)
  auto at = [&](int x, int y) {
    // Where char is signed, white at 235 would read as a negative number and never pass the
    // threshold, hence the cast.
    return static_cast<unsigned char>(luma[static_cast<std::size_t>(y) * width + x]);
  };
  // Each comparison adds 0 or 1. Counting through the centre is enough because the margins are
  // equal on opposite sides, and a soft edge pixel counts once it is brighter than half.
  for (int x = 0; x < width; ++x) area.columns += at(x, height / 2) > kBright;
  for (int y = 0; y < height; ++y) area.rows += at(width / 2, y) > kBright;
  return area;
}

// Encodes the clip through the linked library for the setup; the bright
// area of its pictures, or nothing when the run failed.
BrightArea EncodeAndMeasure(const MovieClipData& clip, const EncodeSetup& setup,
                            const std::string& raw) {
  EncoderParams params{};
  EncoderAdvValues adv{};
  MessageLog window;
  // An empty result has zero columns and rows, which the calling test catches before it divides by
  // them.
  if (!SetUpClipEncoder(LinkedEncoder(), window.Handle(), clip, setup, params, adv)) return {};
  SetClipRange(LinkedEncoder(), clip);
  LinkedEncoder().Run();
  // The end of the encoding is told by a message to the window, so events must be pumped until one
  // arrives. The first message has to report a whole clip; anything else counts as a failed run.
  // The message is read only if the wait succeeded.
  if (!pipelinetest::WaitForEvents([&] { return !window.messages.empty(); }) ||
      window.messages[0].LParam != ENCODER_DONE_WHOLE) {
    return {};
  }
  // The measurement uses the video stream itself, at the path and frame size that the set-up wrote
  // into the record.
  return MeasureBrightArea(params.VideoPath, raw, params.Width, params.Height);
}

// The frame's pixels are not square: the disc shows the whole frame at
// 4:3 or 16:9, whatever its width and height in pixels. A clip encoded with
// the rule's margins and decoded back shows its own shape on that screen,
// for every disc type, both frame standards and both image ratios, from
// clips with square pixels and from PAL and NTSC recordings whose pixels
// are not square. The shape is measured on the
// picture, not taken from the margins. It may be off by the 8 rows the rule
// always keeps black and by the rounding of each side to even pixels and
// its soft edge.
TEST(LetterboxRule, EncodedPicturesKeepTheClipsShapeOnTheScreen) {
  pipelinetest::EncoderProgramFolder program;
  ASSERT_TRUE(program.Ready());
  TempDir media;
  struct Source {
    int width;
    int height;
    // The width of one pixel divided by its height.
    double pixelAspect;
    std::string file;
  };
  const Source wide{1280, 720, 1.0, media / "wide.avi"};
  const Source standard{640, 480, 1.0, media / "standard.avi"};
  // The recordings' pixel shapes restore the screen ratios: 720 * 64/45 = 1024 and 1024 / 576 is
  // 16:9, 720 * 16/15 = 768 and 768 / 576 is 4:3, and 720 * 32/27 = 853.3 over 480 is 16:9 again.
  const Source palWide{720, 576, 64.0 / 45, media / "palwide.avi"};
  const Source palStandard{720, 576, 16.0 / 15, media / "palstandard.avi"};
  const Source ntscWide{720, 480, 32.0 / 27, media / "ntscwide.avi"};
  for (const Source* source : {&wide, &standard, &palWide, &palStandard, &ntscWide}) {
    const std::string size = std::to_string(source->width) + "x" + std::to_string(source->height);
    // At 25 pictures a second, 0.12 seconds make three pictures, enough to reach the second one
    // that is measured. No pixel shape is given to ffmpeg here; the encoder learns it from the
    // clip's PixelAspect.
    ASSERT_TRUE(testsupport::RunFfmpeg({"-f", "lavfi", "-i",
                                        "color=c=white:s=" + size + ":r=25:d=0.12", "-c:v", "mpeg4",
                                        "-q:v", "2", "-pix_fmt", "yuv420p", source->file}));
  }
  struct Disc {
    DiscType type;
    bool pal;
    const char* name;
  };
  const Disc dvdPal{DiscType::Dvd, true, "DVD PAL"};
  const Disc dvdNtsc{DiscType::Dvd, false, "DVD NTSC"};
  const Disc discs[] = {dvdPal,
                        dvdNtsc,
                        {DiscType::Svcd, true, "SVCD PAL"},
                        {DiscType::Svcd, false, "SVCD NTSC"},
                        {DiscType::Vcd, true, "VCD PAL"},
                        {DiscType::Vcd, false, "VCD NTSC"}};
  struct Case {
    const Source* source;
    const Disc* disc;
    int aspect;
  };
  std::vector<Case> cases;
  // On every disc, a wide clip on a 4:3 screen and a 4:3 clip on a wide
  // one; the recordings fill their own screens and keep their shape on the
  // other.
  for (const Disc& disc : discs) {
    // The case keeps a pointer to the disc, so the loop variable must stay a reference into the
    // array. A copy would be gone before the cases are run.
    cases.push_back({&wide, &disc, 1});
    cases.push_back({&standard, &disc, 2});
  }
  // With the two cases for each of the six discs, these five make 17 encodings.
  cases.insert(cases.end(), {{&palWide, &dvdPal, 2},
                             {&palWide, &dvdPal, 1},
                             {&palStandard, &dvdPal, 1},
                             {&palStandard, &dvdPal, 2},
                             {&ntscWide, &dvdNtsc, 2}});
  for (const Case& c : cases) {
    const Source& source = *c.source;
    SCOPED_TRACE(std::string(c.disc->name) + (c.aspect == 1 ? " 4:3 " : " 16:9 ") + source.file);
    MovieClipData clip;
    clip.FileName = QString::fromStdString(source.file);
    clip.OutputName = IsDvd(c.disc->type) ? "VOB_1.vob" : "VOB_1.mpg";
    clip.VideoWidth = source.width;
    clip.VideoHeight = source.height;
    clip.PixelAspect = source.pixelAspect;
    clip.AspectIndex = c.aspect;
    clip.Letterbox = true;
    const EncodeSetup setup{c.disc->type, c.disc->pal, 1, QString::fromStdString(media.Path())};
    const BrightArea area = EncodeAndMeasure(clip, setup, media / "picture.raw");
    // A failed run gives zero here, and stopping now also prevents the divisions by zero below.
    ASSERT_GT(area.columns * area.rows, 0);
    const double screen = c.aspect == 1 ? 4.0 / 3.0 : 16.0 / 9.0;
    // Each side is taken as its share of the frame, which removes the pixel shape from the sum.
    // For 720p at 4:3 on an NTSC DVD, 720 of 720 columns and 360 of 480 rows give (4/3) / 0.75 =
    // 1.778, and the clip's own 1280 / 720 is the same.
    const double shown = (area.columns * screen / area.width) / (area.rows / double(area.height));
    const double wanted = source.width * source.pixelAspect / source.height;
    // For 720 columns and 360 rows in a 480-row frame this is 8/480 + 3/720 + 3/360, about 0.029.
    // Small pictures get more room, because a pixel is a larger share of them.
    const double tolerance = 8.0 / area.height + 3.0 / area.columns + 3.0 / area.rows;
    EXPECT_NEAR(shown / wanted, 1.0, tolerance)
        << area.columns << " x " << area.rows << " of " << area.width << " x " << area.height;
  }
}

TEST(ClipRange, WholeClipsAndClipsThatCannotSeekAreEncodedWhole) {
  struct Case {
    bool seekable;
    double start, end, videoLength;
    EncoderRange range;
  };
  // A range of 0 to 0 stands for the whole clip. An end of 10 in a clip of 10.4 seconds matches
  // its whole seconds and gives that range, but only from a start of 0: from 2 to 10 stays a cut.
  // A clip that cannot seek loses its times whatever they are.
  const Case cases[] = {
      {true, 0, 10, 10.4, {0, 0}},       // end at the whole seconds of the clip
      {true, 0, 10.4, 10.4, {0, 10.4}},  // end at the unrounded length
      {true, 2, 10, 10.4, {2, 10}},     {true, 0, 6, 10.0, {0, 6}}, {false, 2, 6, 10.0, {0, 0}},
  };
  for (const Case& c : cases) {
    MovieClipData clip;
    clip.Seekable = c.seekable;
    clip.StartTime = c.start;
    clip.EndTime = c.end;
    clip.VideoLength = c.videoLength;
    const EncoderRange range = ClipRange(clip);
    EXPECT_EQ(range.Start, c.range.Start) << c.start << ".." << c.end << " of " << c.videoLength;
    EXPECT_EQ(range.End, c.range.End) << c.start << ".." << c.end << " of " << c.videoLength;
  }
}

TEST(OutputNames, EveryClipIsNumberedFromOneWithItsStreamsBesideIt) {
  // The clip list is shared by the whole program, so it is emptied before and after to keep other
  // tests' clips out of this one and its clips out of theirs.
  MyMovieImage.Clear();
  for (int i = 0; i < 2; ++i) {
    MovieClipData data(i);
    // Both clips begin with the same name, which shows that the new names come from the disc name
    // and the position in the list.
    data.OutputName = "holiday.avi";
    MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, std::move(data)));
  }
  AssignOutputNames("VOB", DiscType::Dvd);
  EXPECT_EQ(MyMovieImage[0]->OutputName, "VOB_1.vob");
  EXPECT_EQ(MyMovieImage[1]->OutputName, "VOB_2.vob");
  // A second call replaces the earlier names, and the extension follows the disc type.
  AssignOutputNames("My Disc", DiscType::Vcd);
  EXPECT_EQ(MyMovieImage[1]->OutputName, "My Disc_2.mpg");
  MyMovieImage.Clear();

  struct Case {
    int discType;
    const char* name;
    ClipFiles files;
  };
  // A DVD clip ends as .vob, which leaves .mpg free for its video stream. On SVCD and VCD the
  // finished clip is itself an .mpg, so the streams take _vid and _aud to avoid overwriting it.
  // Only the last extension is cut off: a.b_1.mpg keeps "a.b_1".
  const Case cases[] = {
      {0, "VOB_1.vob", {"/w/VOB_1.vob", "/w/VOB_1.mpg", "/w/VOB_1.ac3"}},
      {1, "VOB_2.vob", {"/w/VOB_2.vob", "/w/VOB_2.mpg", "/w/VOB_2.ac3"}},
      {2, "VOB_1.mpg", {"/w/VOB_1.mpg", "/w/VOB_1_vid.mpg", "/w/VOB_1_aud.mpa"}},
      {3, "a.b_1.mpg", {"/w/a.b_1.mpg", "/w/a.b_1_vid.mpg", "/w/a.b_1_aud.mpa"}},
  };
  for (const Case& c : cases) {
    const ClipFiles files = ClipFileNames("/w/", c.name, DiscTypeOf(c.discType));
    EXPECT_EQ(files.Output, c.files.Output);
    EXPECT_EQ(files.Video, c.files.Video);
    EXPECT_EQ(files.Audio, c.files.Audio);
  }
}

// A 16:9 picture on a 4:3 screen with letterbox on, so that the margins are more than the smallest
// ones. The .vob name serves for other disc types too, as the stream names use only its stem.
MovieClipData WideClip(const QString& source) {
  MovieClipData clip;
  clip.FileName = source;
  clip.OutputName = "VOB_1.vob";
  clip.VideoWidth = 1920;
  clip.VideoHeight = 1080;
  clip.AspectIndex = 1;
  clip.Letterbox = true;
  return clip;
}

TEST(FillEncoderParams, TakesTheDiscTypesValuesTheRatioAndTheMargins) {
  TempDir work;
  struct Case {
    int discType;
    bool pal;
    int engine;
    std::int32_t width, height, videoRate, audioRate, mpeg, audioFormat, sampleRate;
    float frameRate;
    const char *audio, *video;
  };
  const Case cases[] = {
      {0, true, 0, 720, 576, 6000000, 192, 2, 3, 48000, 25.0f, "VOB_1.ac3", "VOB_1.mpg"},
      {1, false, 1, 720, 480, 6000000, 192, 2, 3, 48000, 29.97f, "VOB_1.ac3", "VOB_1.mpg"},
      {2, true, 0, 480, 576, 2040000, 224, 2, 1, 44100, 25.0f, "VOB_1_aud.mpa", "VOB_1_vid.mpg"},
      {3, true, 1, 352, 288, 1150000, 224, 1, 1, 44100, 25.0f, "VOB_1_aud.mpa", "VOB_1_vid.mpg"},
      {3, false, 0, 352, 240, 1150000, 224, 1, 1, 44100, 29.97f, "VOB_1_aud.mpa", "VOB_1_vid.mpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("disc type " + std::to_string(c.discType) + (c.pal ? " PAL" : " NTSC"));
    EncoderParams params;
    // The record starts full of a non-zero pattern, so a field that the function forgets to set
    // fails its check and cannot pass as a lucky zero.
    std::memset(&params, 0xAB, sizeof params);
    EncoderAdvValues adv{};
    const EncodeSetup setup{DiscTypeOf(c.discType), c.pal, c.engine,
                            QString::fromStdString(work.Path())};
    ASSERT_TRUE(FillEncoderParams(WideClip("/clips/wide.mkv"), setup, params, adv));
    EXPECT_STREQ(params.AudioPath, (work / c.audio).c_str());
    EXPECT_STREQ(params.VideoPath, (work / c.video).c_str());
    EXPECT_STREQ(params.SourcePath, "/clips/wide.mkv");
    EXPECT_EQ(params.Width, c.width);
    EXPECT_EQ(params.Height, c.height);
    EXPECT_EQ(params.VideoBitRate, c.videoRate);
    EXPECT_EQ(params.AudioBitRate, c.audioRate);
    EXPECT_EQ(params.MpegVersion, c.mpeg);
    EXPECT_EQ(params.AudioFormat, c.audioFormat);
    EXPECT_EQ(params.SampleRate, c.sampleRate);
    // An exact comparison works because both sides are single precision; a double 29.97 would not
    // equal 29.97f.
    EXPECT_EQ(params.FrameRate, c.frameRate);
    EXPECT_EQ(params.EngineMode, c.engine + 2);
    // These values do not depend on the disc type. Two elements stand for each reserved array, in
    // the same order as the expected list.
    const std::int32_t constants[] = {
        params.Reserved776, params.Reserved804[0], params.Reserved804[3],
        params.Constant836, params.Constant840,    params.Constant844,
        params.Constant852, params.Reserved856[0], params.Reserved856[2]};
    EXPECT_EQ(std::vector<std::int32_t>(std::begin(constants), std::end(constants)),
              (std::vector<std::int32_t>{0, 0, 0, 16, 128, 128, 1, 0, 0}));
    // The first value follows the clip's AspectIndex, here 1; a 16:9 clip gives 2 in its place, as
    // the call-order test shows.
    EXPECT_EQ(adv, (EncoderAdvValues{1, 18, 0, 1, 0, 0, 0}));
    // The expected margins come from the rule itself, so this checks that the function hands it
    // the right sizes and stores the result, not the rule's arithmetic.
    const LetterboxMargins expected = LetterboxRule(c.width, c.height, 1920, 1080, true, 1);
    EXPECT_EQ(params.VerticalMarginA, expected.VerticalA);
    EXPECT_EQ(params.HorizontalMarginB, expected.HorizontalB);
    // The text fields end in NULs up to their ends.
    EXPECT_EQ(params.AudioPath[255], '\0');
  }
}

TEST(FillEncoderParams, DeletesLeftoverStreamsAndRefusesPathsThatDoNotFit) {
  TempDir work;
  for (const char* name : {"VOB_1.mpg", "VOB_1.ac3", "VOB_1.vob", "VOB_2.mpg"})
    ASSERT_TRUE(testsupport::WriteFile(work / name, "old"));
  EncoderParams params{};
  EncoderAdvValues adv{};
  const EncodeSetup setup{DiscType::Dvd, true, 0, QString::fromStdString(work.Path())};
  ASSERT_TRUE(FillEncoderParams(WideClip("/clips/a.avi"), setup, params, adv));
  // Only the two streams of this clip are removed. Its finished VOB_1.vob and the second clip's
  // stream stay.
  EXPECT_EQ(outsidetest::NamesIn(work.Path()),
            (std::vector<std::string>{"VOB_1.vob", "VOB_2.mpg"}));

  // 256 bytes with the NUL do not fit; 255 do.
  const std::string folder = work.Path();
  const auto sourceOf = [](std::size_t bytes) {
    std::string path(bytes, 's');
    path[0] = '/';
    return QString::fromStdString(path);
  };
  const EncoderParams before = params;
  // The successful call above deleted this file, so it is written again to show that a refusal
  // happens before any deletion.
  ASSERT_TRUE(testsupport::WriteFile(work / "VOB_1.mpg", "old"));
  EXPECT_FALSE(FillEncoderParams(WideClip(sourceOf(256)), setup, params, adv));
  EXPECT_EQ(std::memcmp(&before, &params, sizeof params), 0) << "the record stays as it was";
  EXPECT_TRUE(FileExists(work / "VOB_1.mpg")) << "nothing is deleted for a refused clip";
  EXPECT_TRUE(FillEncoderParams(WideClip(sourceOf(255)), setup, params, adv));
  EXPECT_EQ(std::strlen(params.SourcePath), 255u);

  // The source path is short here, so only the stream paths can be too long: 240 letters, a slash
  // and the 13 of VOB_1_aud.mpa make 254 before the work folder is counted.
  MovieClipData deep = WideClip("/clips/a.avi");
  const EncodeSetup deepSetup{DiscType::Svcd, true, 0,
                              QString::fromStdString(folder + std::string(240, 'd') + "/")};
  EXPECT_FALSE(FillEncoderParams(deep, deepSetup, params, adv)) << "the audio path is too long";
}

// Keeps every call the windows make into the library, in order.
class RecordingEncoder : public EncoderLibrary {
 public:
  std::vector<std::string> calls;
  void InitEncoderDLL(HWND window) override { Add("InitEncoderDLL", window); }
  // Each value is written with a space before it, so the entry reads like "AdvSettings 2 18 0 1 0
  // 0 0".
  void AdvSettings(const EncoderAdvValues& v) override {
    std::ostringstream text;
    for (std::int32_t value : v) text << " " << value;
    calls.push_back("AdvSettings" + text.str());
  }
  // Only the video path is kept from the record, enough to show that it was filled before it was
  // handed over.
  void CreateParam(const EncoderParams& params) override {
    calls.push_back(std::string("CreateParam ") + params.VideoPath);
  }
  void BuildEncoder() override { calls.push_back("BuildEncoder"); }
  void BuildGraph() override { calls.push_back("BuildGraph"); }
  void InitCPU() override { calls.push_back("InitCPU"); }
  void SetStartEndTime(double start, double end) override {
    std::ostringstream text;
    text << "SetStartEndTime " << start << " " << end;
    calls.push_back(text.str());
  }
  void Run() override { calls.push_back("Run"); }
  void GetInfo(EncoderInfo*) override { calls.push_back("GetInfo"); }
  void Stop() override { calls.push_back("Stop"); }

 private:
  // The handle is a plain number on this platform layer, so a test can pass 77 without making a
  // window.
  void Add(const char* name, HWND window) {
    calls.push_back(std::string(name) + " " + std::to_string(window));
  }
};

TEST(SetUpClipEncoder, CallsTheLibraryInItsOrderAndNothingForARefusedClip) {
  RecordingEncoder encoder;
  EncoderParams params{};
  EncoderAdvValues adv{};
  MovieClipData clip = WideClip("/clips/a.avi");
  clip.AspectIndex = 2;
  clip.VideoLength = 20;
  clip.StartTime = 3;
  clip.EndTime = 9.5;
  const EncodeSetup setup{DiscType::Vcd, true, 0, "/w/"};
  ASSERT_TRUE(SetUpClipEncoder(encoder, 77, clip, setup, params, adv));
  // The range is a separate step after the set-up, and the expected list places it behind InitCPU,
  // when the graph has been built.
  SetClipRange(encoder, clip);
  EXPECT_EQ(encoder.calls,
            (std::vector<std::string>{"InitEncoderDLL 77", "AdvSettings 2 18 0 1 0 0 0",
                                      "CreateParam /w/VOB_1_vid.mpg", "BuildEncoder", "BuildGraph",
                                      "InitCPU", "SetStartEndTime 3 9.5"}));

  // The list is emptied so that the check below sees only calls made for the refused clip. Its
  // 300-character path does not fit, and the refusal must come before even InitEncoderDLL.
  encoder.calls.clear();
  clip.FileName = QString(300, 'x');
  EXPECT_FALSE(SetUpClipEncoder(encoder, 77, clip, setup, params, adv));
  EXPECT_TRUE(encoder.calls.empty());
}

TEST(SetUpClipEncoder, TheLinkedLibraryEncodesAClipIntoTheDiscTypesStreams) {
  pipelinetest::EncoderProgramFolder program;
  ASSERT_TRUE(program.Ready());
  TempDir media;
  testsupport::ClipSpec spec;
  spec.seconds = 1.5;
  ASSERT_TRUE(testsupport::MakeClip(media / "clip.avi", spec));

  struct Case {
    int discType;
    bool pal;
    double end;  // 0: the whole clip
    LPARAM done;
    std::vector<std::string> audio, video;
  };
  const Case cases[] = {
      {1, true, 0, ENCODER_DONE_WHOLE, {"ac3"}, {"mpeg2video"}},
      {3, false, 0.8, ENCODER_DONE_RANGE, {"mp2"}, {"mpeg1video"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("disc type " + std::to_string(c.discType));
    MessageLog window;
    MovieClipData clip;
    clip.FileName = QString::fromStdString(media / "clip.avi");
    clip.OutputName = IsDvd(DiscTypeOf(c.discType)) ? "VOB_1.vob" : "VOB_1.mpg";
    clip.VideoWidth = 320;
    clip.VideoHeight = 240;
    clip.VideoLength = clip.AudioLength = 1.5;
    // The clip lasts 1.5 seconds, so an end of 1.0 matches its whole seconds and the clip is
    // encoded whole. An end of 0.8 does not, which makes it a range and changes the value of the
    // done message.
    clip.EndTime = c.end > 0 ? c.end : 1.0;
    EncoderParams params{};
    EncoderAdvValues adv{};
    const EncodeSetup setup{DiscTypeOf(c.discType), c.pal, 1, QString::fromStdString(media.Path())};
    ASSERT_TRUE(SetUpClipEncoder(LinkedEncoder(), window.Handle(), clip, setup, params, adv));
    SetClipRange(LinkedEncoder(), clip);
    LinkedEncoder().Run();
    ASSERT_TRUE(pipelinetest::WaitForEvents([&] { return !window.messages.empty(); }));
    // The encoder must report its end exactly once; a second done message would look like the end
    // of another clip.
    ASSERT_EQ(window.Of(WM_ENCODER_DONE).size(), 1u);
    EXPECT_EQ(window.messages[0].LParam, c.done);
    EXPECT_EQ(outsidetest::StreamCodecs(params.AudioPath), c.audio);
    EXPECT_EQ(outsidetest::StreamCodecs(params.VideoPath), c.video);
  }
}

}  // namespace
