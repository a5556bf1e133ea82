// The decoder's buffer on every disc type. The clips that cost an MPEG
// encoder most (heavy film grain, a still that cuts to full-strength noise)
// become streams that the real multiplexer carries without a late picture,
// in both engine modes; and a buffer model of the test's own, fed with the
// picture sizes read back from each stream, finds every picture in the
// buffer by its decoding time, within the peak rate and buffer size that
// the stream's sequence header states.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Process.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using encodertest::Disc;
using testsupport::TempDir;

// What a video elementary stream declares and holds: the rates of its
// sequence header and, in coding order, each picture with the headers
// before it.
struct Picture {
  std::int64_t bits = 0;
  int vbvDelay = 0;                  // 90 kHz ticks; 0xFFFF at a variable rate
  std::int64_t bitsBeforeDelay = 0;  // from the picture's first header to its vbv_delay
};
struct Stream {
  std::int64_t rate = 0;  // bit/s
  std::int64_t bufferBits = 0;
  double fps = 0.0;
  std::vector<Picture> pictures;
};

Stream ReadStream(const std::string& path) {
  const std::string file = testsupport::ReadFile(path);
  const std::vector<unsigned char> d(file.begin(), file.end());
  Stream stream;
  std::size_t unitStart = 0;    // where the picture being read began
  std::size_t headerStart = 0;  // the first header since that picture, or 0
  bool inPicture = false;
  auto close = [&](std::size_t end) {
    if (inPicture) stream.pictures.back().bits = 8 * static_cast<std::int64_t>(end - unitStart);
  };
  for (std::size_t i = 0; i + 8 < d.size(); ++i) {
    if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1) continue;
    const unsigned code = d[i + 3];
    if (code == 0xB3 && stream.rate == 0) {
      // Sequence header: sizes (24 bits), aspect and rate code, bit rate in
      // 400 bit/s (18 bits), marker, buffer size in 16 kbit (10 bits).
      const unsigned rateCode = d[i + 7] & 0x0F;
      stream.fps = rateCode == 3 ? 25.0 : rateCode == 4 ? 30000.0 / 1001 : 0.0;
      const std::uint32_t value = (d[i + 8] << 10) | (d[i + 9] << 2) | (d[i + 10] >> 6);
      stream.rate = std::int64_t{value} * 400;
      const unsigned vbv = ((d[i + 10] & 0x1F) << 5) | (d[i + 11] >> 3);
      stream.bufferBits = std::int64_t{vbv} * 16384;
    }
    if ((code == 0xB3 || code == 0xB8) && headerStart == 0) headerStart = i;
    if (code == 0x00) {
      const std::size_t start = headerStart != 0 ? headerStart : i;
      close(start);
      Picture picture;
      picture.vbvDelay = ((d[i + 5] & 0x07) << 13) | (d[i + 6] << 5) | (d[i + 7] >> 3);
      picture.bitsBeforeDelay = 8 * static_cast<std::int64_t>(i + 4 - start);
      stream.pictures.push_back(picture);
      unitStart = start;
      headerStart = 0;
      inPicture = true;
    }
    if (code == 0xB7) {
      close(i);
      inPicture = false;
    }
  }
  if (inPicture) close(d.size());
  return stream;
}

// Runs the stream through the buffer from `start` bits at the first
// decoding: no picture may be missing any of its bits when it is decoded;
// at a constant rate the buffer may not overflow either, and every
// picture's vbv_delay tells how long its header waited. The first picture
// that breaks the model, or -1.
int FirstBreak(const Stream& s, double start, bool constantRate) {
  const double arriving = static_cast<double>(s.rate) / s.fps;
  double held = start;
  for (std::size_t n = 0; n < s.pictures.size(); ++n) {
    const Picture& p = s.pictures[n];
    if (p.bits > held + 1) return static_cast<int>(n);
    if (constantRate) {
      const double waited = (held - p.bitsBeforeDelay) * 90000.0 / s.rate;
      if (p.vbvDelay > waited + 2 || p.vbvDelay < waited - 2) return static_cast<int>(n);
    }
    held = held - p.bits + arriving;
    if (constantRate && held > s.bufferBits + 1) return static_cast<int>(n);
    held = std::min(held, static_cast<double>(s.bufferBits));
  }
  return -1;
}

struct Case {
  Disc disc;
  const char* mplexFormat;
  // When the multiplexer lets the decoder start: about half its video
  // buffer after it began sending (seconds).
  double runIn;
};
constexpr Case kCases[] = {
    {Disc::DvdPal, "8", 0.12},
    {Disc::DvdNtsc, "8", 0.1},
    {Disc::Svcd, "4", 0.33},
    {Disc::Vcd, "1", 0.2},
};

// The multiplexer's output, and whether it ran without a late picture.
bool MultiplexesCleanly(const std::string& format, const encodertest::StreamPaths& streams,
                        const std::string& output, std::string* log) {
  ChildProcess mplex;
  if (!mplex.Start("mplex", {"-f", format, "-o", output, streams.video, streams.audio})) {
    return false;
  }
  bool late = false;
  const int status = mplex.Wait([&](std::string_view line, bool) {
    if (line.find("Frame data under-runs") != std::string_view::npos ||
        line.find("too late") != std::string_view::npos) {
      late = true;
    }
    log->append(line).append("\n");
  });
  return status == 0 && !late;
}

class DecoderBuffer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    // Film grain as the bug report made it: the test pattern under strong
    // noise, finely coded.
    ASSERT_TRUE(testsupport::RunFfmpeg({"-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc2=size=720x576:rate=25,noise=alls=60:allf=t+u",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "sine=sample_rate=48000",
                                        "-t",
                                        "1.2",
                                        "-c:v",
                                        "libx264",
                                        "-preset",
                                        "ultrafast",
                                        "-crf",
                                        "16",
                                        "-pix_fmt",
                                        "yuv420p",
                                        "-c:a",
                                        "aac",
                                        "-ac",
                                        "2",
                                        *dir_ / "grain.mp4"}));
    // Still colour bars that cut to noise of full strength, kept losslessly:
    // the encoder meets the noise with the buffer left full by the still.
    // The noise is drawn at half size so that it keeps its strength when the
    // picture shrinks to a Video CD's.
    ASSERT_TRUE(testsupport::RunFfmpeg(
        {"-f", "lavfi", "-i",
         "smptebars=s=360x288:r=25:d=1.2,noise=alls=100:allf=t+u:enable='gte(t,0.4)',"
         "noise=alls=100:allf=t+u:enable='gte(t,0.4)',scale=720:576:flags=neighbor",
         "-f", "lavfi", "-i", "sine=sample_rate=48000:d=1.2", "-c:v", "ffv1", "-pix_fmt", "yuv420p",
         "-c:a", "pcm_s16le", *dir_ / "cut.mkv"}));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // Every disc type in both engine modes: the clip's streams through the
  // test's buffer model and the real multiplexer.
  void ExpectStreamsWithinTheBuffer(const std::string& clip) {
    for (const int mode : {2, 3}) {
      for (const Case& c : kCases) {
        const encodertest::DiscFacts& facts = encodertest::kDiscTable[static_cast<int>(c.disc)];
        SCOPED_TRACE(std::string(facts.name) + " mode " + std::to_string(mode));
        const auto out = encodertest::PathsFor(*dir_ / "clip", c.disc);
        EncoderParams record = encodertest::RecordFor(c.disc, clip, out.audio, out.video);
        record.EngineMode = mode;
        ASSERT_TRUE(encodertest::EncodeClip(encodertest::SettingsFor(record, Aspect4x3), clip,
                                            encodertest::FeedOptions{}, 1.2));
        const Stream stream = ReadStream(out.video);
        ASSERT_EQ(stream.pictures.size(), static_cast<std::size_t>(std::lround(1.2 * facts.fps)));
        ASSERT_GT(stream.rate, 0);
        const bool constantRate = c.disc == Disc::Vcd;
        // At a variable rate the buffer holds what arrived during the
        // multiplexer's run-in; at a constant rate the first vbv_delay says
        // what it holds, which may not be more.
        const Picture& first = stream.pictures.front();
        const double start =
            constantRate
                ? first.vbvDelay * static_cast<double>(stream.rate) / 90000 + first.bitsBeforeDelay
                : c.runIn * static_cast<double>(stream.rate);
        if (constantRate) {
          EXPECT_LE(start, c.runIn * static_cast<double>(stream.rate));
        }
        EXPECT_EQ(FirstBreak(stream, start, constantRate), -1);
        std::string log;
        EXPECT_TRUE(MultiplexesCleanly(c.mplexFormat, out, *dir_ / "muxed.mpg", &log)) << log;
      }
    }
  }

  static TempDir* dir_;
};

TempDir* DecoderBuffer::dir_ = nullptr;

TEST_F(DecoderBuffer, HeavyFilmGrainStaysWithinEveryDiscsBuffer) {
  ExpectStreamsWithinTheBuffer(*dir_ / "grain.mp4");
}

TEST_F(DecoderBuffer, AStillThatCutsToNoiseStaysWithinEveryDiscsBuffer) {
  ExpectStreamsWithinTheBuffer(*dir_ / "cut.mkv");
}

// Where quality comes first a DVD stream keeps its blocks' means at 10 bits,
// but a clip too hard for its rate spends those bits better on the cosine
// coefficients: its stream is coded at 8 bits throughout, the same bytes as
// a stream coded at 8 bits from the start, so that the first group coded at
// 10 bits and put aside leaves nothing behind.
TEST_F(DecoderBuffer, AClipTooHardForItsRateKeepsItsMeansAt8Bits) {
  const std::string clip = *dir_ / "grain.mp4";
  const auto out = encodertest::PathsFor(*dir_ / "hard", Disc::DvdPal);
  EncoderParams record = encodertest::RecordFor(Disc::DvdPal, clip, out.audio, out.video);
  record.EngineMode = 2;
  encoder::EncodeSettings settings = encodertest::SettingsFor(record, Aspect4x3);
  ASSERT_EQ(settings.intraDcBits, 10);
  ASSERT_TRUE(encodertest::EncodeClip(settings, clip, encodertest::FeedOptions{}, 1.2));
  EXPECT_EQ(encodertest::IntraDcBits(out.video), 8);
  const std::string chosen = testsupport::ReadFile(out.video);

  settings.intraDcBits = 8;
  ASSERT_TRUE(encodertest::EncodeClip(settings, clip, encodertest::FeedOptions{}, 1.2));
  EXPECT_TRUE(testsupport::ReadFile(out.video) == chosen)
      << "the stream differs from one coded at 8 bits from the start";
}

}  // namespace
