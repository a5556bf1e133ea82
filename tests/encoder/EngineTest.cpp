// The encoding engine fed with pictures and samples decoded from clips made
// at test time, as the receivers hand them over; the written streams are
// read back with libavformat and given to the real disc tools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Process.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using encoder::ClipEncoder;
using encoder::EncodeSettings;
using encodertest::Disc;
using encodertest::FeedOptions;
using testsupport::TempDir;

using encodertest::EncodeClip;
using encodertest::IntraDcBits;
using encodertest::SettingsFor;

// Every disc type: a range of a 30 frames-per-second clip becomes streams of
// the disc's codecs, size, rate and 4:3 shape, exactly as long as the range,
// starting at the range's first moment.
TEST(EncoderEngine, EachDiscTypeGetsItsStreamsForTheSetRange) {
  TempDir dir;
  const std::string clip = dir / "ramp.avi";
  ASSERT_TRUE(encodertest::MakeRampClip(clip, 1.6, 30));
  const double start = 0.5;
  const double end = 1.3;
  for (const encodertest::DiscFacts& c : encodertest::kDiscTable) {
    SCOPED_TRACE(c.name);
    const auto out = encodertest::PathsFor(dir / "clip", c.disc);
    const EncodeSettings settings =
        SettingsFor(encodertest::RecordFor(c.disc, clip, out.audio, out.video), Aspect4x3);
    FeedOptions feed;
    feed.start = start;
    feed.end = end;
    ASSERT_TRUE(EncodeClip(settings, clip, feed, end - start));
    // The ramp's brightness at the range's start.
    encodertest::ExpectDiscStreams(c, out, end - start, std::lround(16 + 100 * start));
  }
}

// A stream is the same whatever number of cores encoded it: MPEG-2 and
// MPEG-1 pictures coded on one thread and on more are the same bytes.
TEST(EncoderEngine, StreamsDoNotDependOnTheCores) {
  TempDir dir;
  const std::string clip = dir / "clip.avi";
  testsupport::ClipSpec spec;
  spec.seconds = 0.8;
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  for (const Disc disc : {Disc::DvdPal, Disc::Vcd}) {
    std::string first;
    for (const int threads : {1, 3, 8}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const auto out = encodertest::PathsFor(dir / "clip", disc);
      EncodeSettings settings =
          SettingsFor(encodertest::RecordFor(disc, clip, out.audio, out.video), Aspect4x3);
      settings.threads = threads;
      ASSERT_TRUE(EncodeClip(settings, clip, FeedOptions{}, spec.seconds));
      const std::string bytes = testsupport::ReadFile(out.video);
      ASSERT_FALSE(bytes.empty());
      if (first.empty()) first = bytes;
      EXPECT_TRUE(bytes == first) << "the stream differs from the one coded on one thread";
    }
  }
}

// The streams pass the tools that build the discs: mplex in the disc's
// format, then dvdauthor for a DVD title, vcdimager for an SVCD or VCD. In
// the quality mode MPEG-2 pictures keep their blocks' means at 10 bits.
TEST(EncoderEngine, StreamsPassTheMultiplexerAndTheDiscBuilders) {
  TempDir dir;
  const std::string clip = dir / "clip.avi";
  testsupport::ClipSpec spec;
  spec.seconds = 1.2;
  ASSERT_TRUE(testsupport::MakeClip(clip, spec));
  struct Tool {
    Disc disc;
    const char* mplexFormat;
    std::vector<std::string> builder;  // the multiplexed file is appended
  };
  for (const int mode : {2, 3}) {
    const std::filesystem::path at = dir / ("mode" + std::to_string(mode));
    std::filesystem::create_directory(at);
    const Tool tools[] = {
        {Disc::DvdPal, "8", {"dvdauthor", "-o", at / "dvd", "-t"}},
        {Disc::DvdNtsc, "8", {"dvdauthor", "-o", at / "dvdn", "-t"}},
        {Disc::Svcd, "4", {"vcdimager", "-t", "svcd", "-c", at / "s.cue", "-b", at / "s.bin"}},
        {Disc::Vcd, "1", {"vcdimager", "-t", "vcd2", "-c", at / "v.cue", "-b", at / "v.bin"}},
    };
    for (const Tool& tool : tools) {
      SCOPED_TRACE(std::string(tool.mplexFormat) + " mode " + std::to_string(mode));
      const auto out = encodertest::PathsFor(dir / "clip", tool.disc);
      EncoderParams record = encodertest::RecordFor(tool.disc, clip, out.audio, out.video);
      record.EngineMode = mode;
      ASSERT_TRUE(EncodeClip(SettingsFor(record, Aspect4x3), clip, FeedOptions{}, spec.seconds));
      EXPECT_EQ(IntraDcBits(out.video), mode == 2 && tool.disc != Disc::Vcd ? 10 : 8);
      const std::string muxed = dir / "muxed.mpg";
      ChildProcess mplex;
      ASSERT_TRUE(
          mplex.Start("mplex", {"-f", tool.mplexFormat, "-o", muxed, out.video, out.audio}));
      EXPECT_EQ(mplex.Wait(), 0);
      std::vector<std::string> args(tool.builder.begin() + 1, tool.builder.end());
      args.push_back(muxed);
      ChildProcess builder;
      ASSERT_TRUE(builder.Start(tool.builder.front(), args));
      EXPECT_EQ(builder.Wait(), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(at / "dvd/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_TRUE(std::filesystem::exists(at / "dvdn/VIDEO_TS/VTS_01_1.VOB"));
    EXPECT_GT(std::filesystem::file_size(at / "s.bin"), 0u);
    EXPECT_GT(std::filesystem::file_size(at / "v.bin"), 0u);
  }
}

// The lengths of the groups of pictures in a stream's picture types (I, P,
// B in coded order): each group runs from an I picture to the next.
std::vector<std::size_t> GroupLengths(const std::string& types) {
  std::vector<std::size_t> groups;
  for (std::size_t at = 0; at < types.size();) {
    std::size_t next = types.find('I', at + 1);
    if (next == std::string::npos) next = types.size();
    groups.push_back(next - at);
    at = next;
  }
  return groups;
}

// Every group of pictures is as long as the disc allows (15 pictures at 25
// frames per second, 18 at 29.97), B pictures or not: each group is closed,
// and a group cut short by the B pictures' pattern starts an I picture,
// the dearest kind, more often than needed. Only the last group may be
// shorter.
TEST(EncoderEngine, GroupsOfPicturesAreAsLongAsTheDiscAllows) {
  TempDir dir;
  const double seconds = 2.0;
  for (const int fps : {25, 30}) {
    const std::size_t length = fps == 25 ? 15 : 18;
    const std::string clip = dir / ("ramp" + std::to_string(fps) + ".avi");
    ASSERT_TRUE(encodertest::MakeRampClip(clip, seconds, fps));
    for (const encodertest::DiscFacts& c : encodertest::kDiscTable) {
      if ((c.fps < 26) != (fps == 25)) continue;
      for (const int mode : {2, 3}) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
        const auto out = encodertest::PathsFor(dir / "clip", c.disc);
        EncoderParams record = encodertest::RecordFor(c.disc, clip, out.audio, out.video);
        record.EngineMode = mode;
        ASSERT_TRUE(EncodeClip(SettingsFor(record, Aspect4x3), clip, FeedOptions{}, seconds));
        const std::string types = encodertest::ReadVideoFacts(out.video).pictureTypes;
        ASSERT_GT(types.size(), 2 * length);
        EXPECT_EQ(types.front(), 'I');
        const std::vector<std::size_t> groups = GroupLengths(types);
        for (std::size_t i = 0; i < groups.size(); ++i) {
          if (i + 1 < groups.size())
            EXPECT_EQ(groups[i], length) << types;
          else
            EXPECT_LE(groups[i], length) << types;
        }
      }
    }
  }
}

// A clip without pictures gets a black picture for as long as its sound
// runs; one without sound gets silence for as long as its pictures run.
TEST(EncoderEngine, AMissingStreamIsFilledForTheLengthOfTheOther) {
  TempDir dir;
  ASSERT_TRUE(testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=0.8", dir / "sound.wav"}));
  testsupport::ClipSpec pictures;
  pictures.seconds = 0.6;
  pictures.audio = false;
  ASSERT_TRUE(testsupport::MakeClip(dir / "pictures.avi", pictures));

  const auto out = encodertest::PathsFor(dir / "clip", Disc::DvdPal);
  const EncodeSettings settings = SettingsFor(
      encodertest::RecordFor(Disc::DvdPal, dir / "sound.wav", out.audio, out.video), Aspect4x3);
  ASSERT_TRUE(EncodeClip(settings, dir / "sound.wav", FeedOptions{}, -1.0, false));
  EXPECT_EQ(encodertest::ReadVideoFacts(out.video).frames, 20);
  EXPECT_NEAR(encodertest::ReadAudioFacts(out.audio).Seconds(), 0.8, 0.033);
  EXPECT_NEAR(encodertest::MeanLuma(encodertest::DecodeLuma(out.video, 10)), 16, 2);

  ASSERT_TRUE(EncodeClip(settings, dir / "pictures.avi", FeedOptions{}, -1.0));
  EXPECT_EQ(encodertest::ReadVideoFacts(out.video).frames, 15);
  EXPECT_NEAR(encodertest::ReadAudioFacts(out.audio).Seconds(), 0.6, 0.033);
}

// Whatever goes wrong, no stream is left behind as if it were complete.
TEST(EncoderEngine, FailuresLeaveNoStreams) {
  TempDir dir;
  const auto out = encodertest::PathsFor(dir / "clip", Disc::DvdPal);
  const EncodeSettings settings = SettingsFor(
      encodertest::RecordFor(Disc::DvdPal, dir / "in.avi", out.audio, out.video), Aspect4x3);
  auto nothingLeft = [&] {
    return !std::filesystem::exists(out.audio) && !std::filesystem::exists(out.video);
  };
  {
    SCOPED_TRACE("sound file in a missing folder, after the video file was made");
    EncodeSettings bad = settings;
    bad.audioPath = dir / "missing/clip.ac3";
    ClipEncoder engine(bad);
    std::string error;
    EXPECT_FALSE(engine.Open(&error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(nothingLeft());
  }
  {
    SCOPED_TRACE("neither pictures nor sound");
    ClipEncoder engine(settings);
    std::string error;
    ASSERT_TRUE(engine.Open(&error));
    EXPECT_FALSE(engine.Finish());
    EXPECT_TRUE(nothingLeft());
  }
  const std::vector<std::uint8_t> gray(64 * 48 * 2, 128);
  encoder::SourcePicture picture;
  picture.planes[0] = gray.data();
  picture.strides[0] = 64 * 2;
  picture.format = AV_PIX_FMT_YUYV422;
  picture.width = 64;
  picture.height = 48;
  {
    SCOPED_TRACE("a picture that cannot be converted");
    ClipEncoder engine(settings);
    std::string error;
    ASSERT_TRUE(engine.Open(&error));
    ASSERT_TRUE(engine.PushVideo(picture, 0.0));
    encoder::SourcePicture broken = picture;
    broken.format = AV_PIX_FMT_NONE;
    EXPECT_FALSE(engine.PushVideo(broken, 0.04));
    EXPECT_TRUE(engine.Failed());
    EXPECT_FALSE(engine.Finish());
    EXPECT_TRUE(nothingLeft());
  }
  {
    SCOPED_TRACE("cancelled");
    ClipEncoder engine(settings);
    std::string error;
    ASSERT_TRUE(engine.Open(&error));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(engine.PushVideo(picture, i * 0.04));
    engine.Cancel();
    EXPECT_FALSE(engine.PushVideo(picture, 0.2));
    engine.Abandon();
    EXPECT_TRUE(nothingLeft());
  }
}

}  // namespace
