// Pictures in the frame: the margins of the record become black bars around
// the scaled source, the image ratio becomes the stream's display aspect,
// and every picture format the receivers hand over arrives upright.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "outside/encoder/PictureScaler.h"
#include "platform/dshow/graph/YuvPictures.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using encodertest::Disc;
using testsupport::TempDir;

// Clips of one colour over the whole picture, with an optional black band
// over the top quarter, and no sound.
std::string MakePlainClip(const TempDir& dir, int width, int height, bool blackTop) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string source = "color=c=white:s=" + size + ":r=25:d=0.2";
  if (blackTop) source += ",drawbox=x=0:y=0:w=iw:h=ih/4:color=black:t=fill";
  const std::string path = dir / (size + (blackTop ? "-top" : "") + ".mkv");
  EXPECT_TRUE(testsupport::RunFfmpeg(
      {"-f", "lavfi", "-i", source, "-c:v", "mpeg4", "-q:v", "2", "-pix_fmt", "yuv420p", path}));
  return path;
}

struct Edges {
  int firstRow = -1;  // first bright row down the middle column
  int lastRow = -1;
  int firstColumn = -1;  // first bright column along the middle row
};

Edges BrightEdges(const encodertest::LumaPicture& p) {
  constexpr int kBright = 128;  // halfway between black (16) and white (235)
  Edges e;
  for (int y = 0; y < p.height; ++y) {
    if (p.At(p.width / 2, y) <= kBright) continue;
    if (e.firstRow < 0) e.firstRow = y;
    e.lastRow = y;
  }
  for (int x = 0; x < p.width && e.firstColumn < 0; ++x) {
    if (p.At(x, p.height / 2) > kBright) e.firstColumn = x;
  }
  return e;
}

bool EncodeVideo(const EncoderParams& record, int aspect, const std::string& clip,
                 AVPixelFormat format) {
  std::string error;
  auto settings = encoder::SettingsFromRecord(record, aspect, &error);
  if (!settings) {
    ADD_FAILURE() << error;
    return false;
  }
  settings->threads = 2;
  encoder::ClipEncoder engine(*settings);
  engine.SetLength(0.2);
  encodertest::FeedOptions feed;
  feed.pictureFormat = format;
  return engine.Open(&error) && encodertest::FeedClip(engine, clip, feed) && engine.Finish();
}

struct LetterboxCase {
  const char* name;
  int sourceWidth;
  int sourceHeight;
  int aspect;
  Disc disc;
  int top, bottom, left, right;  // margins as the record carries them
  double displayAspect;
};

// The margins are those that the pipeline's letterbox rule gives for these
// clips; bars come out rounded down to even lines for the 4:2:0 chroma.
const LetterboxCase kLetterbox[] = {
    {"1920x1080 in 16:9 PAL", 1920, 1080, Aspect16x9, Disc::DvdPal, 4, 4, 0, 0, 16.0 / 9},
    {"1920x1080 in 4:3 PAL", 1920, 1080, Aspect4x3, Disc::DvdPal, 71, 71, 0, 0, 4.0 / 3},
    {"320x240 in 16:9 PAL", 320, 240, Aspect16x9, Disc::DvdPal, 4, 4, 90, 90, 16.0 / 9},
    {"1280x720 in 4:3 NTSC", 1280, 720, Aspect4x3, Disc::DvdNtsc, 60, 60, 0, 0, 4.0 / 3},
    {"640x480 in 4:3 NTSC", 640, 480, Aspect4x3, Disc::DvdNtsc, 4, 4, 0, 0, 4.0 / 3},
    {"1920x1080 in 4:3 VCD", 1920, 1080, Aspect4x3, Disc::Vcd, 35, 35, 0, 0, 4.0 / 3},
    {"letterbox off, 1:1", 1920, 1080, AspectSquare, Disc::DvdPal, 0, 0, 0, 0, 4.0 / 3},
    {"1:1 with letterbox", 320, 240, AspectSquare, Disc::Svcd, 4, 4, 0, 0, 4.0 / 3},
};

TEST(EncoderPicture, MarginsBecomeBarsAndTheRatioTheDisplayAspect) {
  TempDir dir;
  for (const LetterboxCase& c : kLetterbox) {
    SCOPED_TRACE(c.name);
    const std::string clip = MakePlainClip(dir, c.sourceWidth, c.sourceHeight, false);
    EncoderParams record = encodertest::RecordFor(c.disc, clip, dir / "a.mpa", dir / "v.mpg");
    record.VerticalMarginA = c.top;
    record.VerticalMarginB = c.bottom;
    record.HorizontalMarginA = c.left;
    record.HorizontalMarginB = c.right;
    ASSERT_TRUE(EncodeVideo(record, c.aspect, clip, AV_PIX_FMT_YUYV422));

    const auto facts = encodertest::ReadVideoFacts(dir / "v.mpg");
    EXPECT_NEAR(facts.displayAspect, c.displayAspect, 0.01);
    const Edges e = BrightEdges(encodertest::DecodeLuma(dir / "v.mpg", 2));
    EXPECT_NEAR(e.firstRow, c.top & ~1, 1);
    EXPECT_NEAR(e.lastRow, record.Height - (c.bottom & ~1) - 1, 1);
    EXPECT_NEAR(e.firstColumn, c.left & ~1, 1);
  }
}

// A YUY2 picture of one colour, in *memory.
encoder::SourcePicture FlatYuy2(int width, int height, std::uint8_t y, std::uint8_t cb,
                                std::uint8_t cr, std::vector<std::uint8_t>* memory) {
  memory->assign(static_cast<std::size_t>(width) * height * 2, 0);
  for (std::size_t i = 0; i < memory->size(); i += 4) {
    (*memory)[i] = (*memory)[i + 2] = y;
    (*memory)[i + 1] = cb;
    (*memory)[i + 3] = cr;
  }
  encoder::SourcePicture picture;
  picture.format = AV_PIX_FMT_YUYV422;
  picture.width = width;
  picture.height = height;
  picture.planes[0] = memory->data();
  picture.strides[0] = width * 2;
  return picture;
}

// The samples of a scaled frame that are off: inside the picture's area
// those not of the colour (Y, Cb, Cr), around it those not black.
struct OffSamples {
  int inside = 0;
  int outside = 0;
};
OffSamples CountOffSamples(const AVFrame& frame, int width, int height,
                           const encoder::PictureArea& area,
                           const std::array<std::uint8_t, 3>& colour) {
  OffSamples off;
  for (int plane = 0; plane < 3; ++plane) {
    const int shift = plane == 0 ? 0 : 1;
    const std::uint8_t black = plane == 0 ? 16 : 128;
    const int top = area.y >> shift;
    const int bottom = (area.y + area.height) >> shift;
    const int left = area.x >> shift;
    const int right = (area.x + area.width) >> shift;
    for (int y = 0; y < height >> shift; ++y) {
      const std::uint8_t* line = frame.data[plane] + y * frame.linesize[plane];
      for (int x = 0; x < width >> shift; ++x) {
        if (y >= top && y < bottom && x >= left && x < right)
          off.inside += line[x] != colour[static_cast<std::size_t>(plane)];
        else
          off.outside += line[x] != black;
      }
    }
  }
  return off;
}

// Around the picture every sample is black, exactly, whatever the area's
// width: the scaler writes its lines in blocks of several samples and
// painted past the right edge of an area whose width is not a multiple of
// them, a grey stripe four columns wide beside a 4:3 picture on a 16:9 NTSC
// DVD.
TEST(EncoderPicture, BarsStayBlackBesideEveryAreaWidth) {
  struct Case {
    int width, height;
    encoder::PictureArea area;
    bool mpeg1;
  };
  const Case cases[] = {
      {720, 480, {90, 4, 540, 472}, false},  // 4:3 on a 16:9 NTSC DVD
      {720, 576, {90, 4, 540, 568}, false}, {480, 576, {62, 4, 356, 568}, false},
      {352, 288, {22, 0, 308, 288}, true},  {720, 480, {0, 60, 720, 360}, false},
  };
  const std::pair<int, int> sources[] = {{640, 480}, {1280, 720}, {320, 240}};
  for (const Case& c : cases) {
    for (auto [width, height] : sources) {
      SCOPED_TRACE(std::to_string(c.area.width) + " columns from " + std::to_string(width) + "x" +
                   std::to_string(height));
      std::vector<std::uint8_t> yuy2;
      const encoder::SourcePicture picture = FlatYuy2(width, height, 235, 60, 200, &yuy2);
      encoder::PictureScaler scaler(c.width, c.height, c.area, c.mpeg1);
      const encoder::FramePtr frame = scaler.Scale(picture);
      ASSERT_TRUE(frame);
      EXPECT_EQ(CountOffSamples(*frame, c.width, c.height, c.area, {235, 60, 200}).outside, 0)
          << "samples of the bars not black";
    }
  }
}

// YUY2, RGB24 stored bottom-up, and planar 4:2:0 all keep the top on top.
// A flat colour stays exactly that colour however far the scaler shrinks or
// stretches it: a rounding bias in the scaler shows as a tint over the
// whole picture (one level of chroma is a visible cast on greys).
TEST(EncoderPicture, FlatColoursKeepTheirExactValuesAtEveryScale) {
  struct Colour {
    std::uint8_t y, cb, cr;
  };
  const Colour colours[] = {{100, 128, 128}, {40, 128, 128}, {200, 90, 170}};
  const std::pair<int, int> sources[] = {{1920, 1080}, {1280, 720}, {640, 480}, {352, 240}};
  struct Target {
    const char* name;
    int width, height;
    bool mpeg1;
  };
  const Target targets[] = {
      {"DVD", 720, 576, false}, {"SVCD", 480, 576, false}, {"VCD", 352, 288, true}};
  for (const Target& target : targets) {
    for (auto [width, height] : sources) {
      for (const Colour& c : colours) {
        SCOPED_TRACE(std::string(target.name) + " from " + std::to_string(width) + "x" +
                     std::to_string(height) + " Y " + std::to_string(c.y));
        std::vector<std::uint8_t> yuy2;
        const encoder::SourcePicture picture = FlatYuy2(width, height, c.y, c.cb, c.cr, &yuy2);
        const encoder::PictureArea area{0, 8, target.width, target.height - 16};
        encoder::PictureScaler scaler(target.width, target.height, area, target.mpeg1);
        const encoder::FramePtr frame = scaler.Scale(picture);
        ASSERT_TRUE(frame);
        EXPECT_EQ(
            CountOffSamples(*frame, target.width, target.height, area, {c.y, c.cb, c.cr}).inside, 0)
            << "samples off their colour";
      }
    }
  }
}

// The receivers hand over YUY2 that the decoder interpolated from 4:2:0
// rows. A picture whose size needs no scaling keeps its luma exactly and
// gets its 4:2:0 chroma back, within the one step the rounding of the
// interpolated lines leaves open and mostly exact, even where every sample
// differs from its neighbours (heavy grain), where a second low-pass
// filter would have taken the chroma detail away.
TEST(EncoderPicture, FourTwoZeroChromaComesBackThroughYuy2) {
  struct Case {
    const char* name;
    int width, height;
    bool mpeg1;  // chroma between the luma samples of a line, else with the even ones
  };
  const Case cases[] = {{"DVD", 720, 576, false}, {"VCD", 352, 288, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    encoder::FramePtr source(av_frame_alloc());
    source->format = AV_PIX_FMT_YUV420P;
    source->width = c.width;
    source->height = c.height;
    ASSERT_GE(av_frame_get_buffer(source.get(), 0), 0);
    std::mt19937 random(7);
    for (int plane = 0; plane < 3; ++plane) {
      std::uniform_int_distribution<int> value(16, plane == 0 ? 235 : 240);
      for (int y = 0; y < c.height >> (plane ? 1 : 0); ++y) {
        for (int x = 0; x < c.width >> (plane ? 1 : 0); ++x) {
          source->data[plane][y * source->linesize[plane] + x] =
              static_cast<std::uint8_t>(value(random));
        }
      }
    }
    RawVideoFormat yuy2Format;
    yuy2Format.kind = RawVideo::YUY2;
    yuy2Format.width = c.width;
    yuy2Format.height = c.height;
    std::vector<std::uint8_t> yuy2(static_cast<std::size_t>(c.width) * c.height * 2);
    std::uint8_t* planes[4] = {yuy2.data()};
    const int strides[4] = {c.width * 2};
    Yuv420Converter converter(YuvMatrix::Bt601, !c.mpeg1);
    ASSERT_TRUE(converter.Convert(*source, yuy2Format, planes, strides));

    encoder::SourcePicture picture;
    picture.format = AV_PIX_FMT_YUYV422;
    picture.width = c.width;
    picture.height = c.height;
    picture.chromaCosited = !c.mpeg1;
    picture.planes[0] = yuy2.data();
    picture.strides[0] = strides[0];
    encoder::PictureScaler scaler(c.width, c.height, {0, 0, c.width, c.height}, c.mpeg1);
    const encoder::FramePtr frame = scaler.Scale(picture);
    ASSERT_TRUE(frame);
    long long samples = 0, exact = 0, far = 0, lumaWrong = 0;
    for (int plane = 0; plane < 3; ++plane) {
      for (int y = 0; y < c.height >> (plane ? 1 : 0); ++y) {
        for (int x = 0; x < c.width >> (plane ? 1 : 0); ++x) {
          const int want = source->data[plane][y * source->linesize[plane] + x];
          const int got = frame->data[plane][y * frame->linesize[plane] + x];
          if (plane == 0) {
            lumaWrong += got != want;
            continue;
          }
          ++samples;
          exact += got == want;
          far += std::abs(got - want) > 1;
        }
      }
    }
    EXPECT_EQ(lumaWrong, 0);
    EXPECT_EQ(far, 0) << "chroma samples more than one step off";
    EXPECT_GT(exact, samples * 9 / 10) << "of " << samples << " chroma samples";
  }
}

TEST(EncoderPicture, EveryReceiverFormatArrivesUpright) {
  TempDir dir;
  const std::string clip = MakePlainClip(dir, 320, 240, true);
  for (AVPixelFormat format : {AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGR24, AV_PIX_FMT_YUV420P}) {
    SCOPED_TRACE(format);
    const EncoderParams record =
        encodertest::RecordFor(Disc::DvdPal, clip, dir / "a.ac3", dir / "v.mpg");
    ASSERT_TRUE(EncodeVideo(record, Aspect4x3, clip, format));
    const auto picture = encodertest::DecodeLuma(dir / "v.mpg", 2);
    ASSERT_EQ(picture.height, 576);
    EXPECT_LT(picture.At(360, 40), 40);    // the black band at the top
    EXPECT_GT(picture.At(360, 500), 200);  // white below
  }
}

}  // namespace
