// The parameter record decides the disc's stream layout; a record that
// cannot make a compliant stream is refused before anything is written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "outside/encoder/EncodeSettings.h"
#include "tests/encoder/EncoderTestSupport.h"

namespace {

using encodertest::Disc;

// The refusal table starts from a record that would suit one disc and spoils one or two fields, so
// a refusal can be put down to that change. Both tests pass records to SettingsFromRecord: the
// first expects no value and a filled error text, the second reads rates, buffer size and aspect
// from the settings it gets back. Dvd() and Svcd() return a new record by value, so no change
// carries over into another case.
EncoderParams Dvd() { return encodertest::RecordFor(Disc::DvdPal, "/in.avi", "/a.ac3", "/v.mpg"); }
EncoderParams Svcd() {
  return encodertest::RecordFor(Disc::Svcd, "/in.avi", "/a_aud.mpa", "/v_vid.mpg");
}

struct Refusal {
  const char* name;
  // A function, not a stored record: it runs inside the test loop rather than during static
  // initialization.
  std::function<EncoderParams()> record;
};

const Refusal kRefused[] = {
    {"source path fills its field without an end",
     [] {
       EncoderParams p = Dvd();
       // Every byte is overwritten, the terminator included, so the end of the path can't be found
       // within the field.
       std::memset(p.SourcePath, 'x', sizeof p.SourcePath);
       return p;
     }},
    {"no audio path",
     [] {
       EncoderParams p = Dvd();
       p.AudioPath[0] = '\0';
       return p;
     }},
    {"MPEG-2 at VCD width",
     [] {
       EncoderParams p = Dvd();
       p.Width = 352;
       return p;
     }},
    {"PAL rate with NTSC lines",
     [] {
       EncoderParams p = Dvd();
       p.Height = 480;
       return p;
     }},
    {"a frame rate of no disc",
     [] {
       EncoderParams p = Dvd();
       p.FrameRate = 24.0f;
       return p;
     }},
    {"AC-3 at 44.1 kHz",
     [] {
       EncoderParams p = Dvd();
       p.SampleRate = 44100;
       return p;
     }},
    {"layer II on a DVD",
     [] {
       EncoderParams p = Dvd();
       p.AudioFormat = 1;
       p.SampleRate = 44100;
       return p;
     }},
    {"AC-3 on an SVCD",
     [] {
       EncoderParams p = Svcd();
       p.AudioFormat = 3;
       return p;
     }},
    {"no audio bit rate",
     [] {
       EncoderParams p = Svcd();
       p.AudioBitRate = 0;
       return p;
     }},
};

TEST(EncoderSettings, RecordsThatCannotMakeACompliantStreamAreRefused) {
  for (const Refusal& r : kRefused) {
    SCOPED_TRACE(r.name);
    // Declared anew for each case, so a text left by an earlier refusal can't satisfy the check
    // below.
    std::string error;
    EXPECT_FALSE(encoder::SettingsFromRecord(r.record(), Aspect4x3, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

TEST(EncoderSettings, RatesStayWithinWhatEachDiscAllows) {
  std::string error;
  const auto vcd = encoder::SettingsFromRecord(
      encodertest::RecordFor(Disc::Vcd, "/in.avi", "/a.mpa", "/v.mpg"), Aspect4x3, &error);
  ASSERT_TRUE(vcd);
  EXPECT_TRUE(vcd->mpeg1);
  EXPECT_EQ(vcd->videoBitRate, 1150000);  // constant rate
  EXPECT_EQ(vcd->minBitRate, 1150000);
  EXPECT_EQ(vcd->maxBitRate, 1150000);
  EXPECT_EQ(vcd->vbvBufferBits, 40 * 1024 * 8);

  EncoderParams fast = Dvd();
  fast.EngineMode = 4;  // speed and a smaller stream
  const auto dvd = encoder::SettingsFromRecord(fast, Aspect16x9, &error);
  ASSERT_TRUE(dvd);
  EXPECT_EQ(dvd->videoBitRate, 4500000);
  EXPECT_LE(dvd->maxBitRate, 9800000);
  // Cross-multiplied integers accept any multiple of the ratio without rounding: 16:9 gives 144 on
  // both sides.
  EXPECT_EQ(dvd->displayAspect.num * 9, dvd->displayAspect.den * 16);

  EncoderParams greedy = Svcd();
  // More than the whole 2,624,000 bit/s budget, so the checks below hold only if the requested
  // rate is lowered.
  greedy.VideoBitRate = 5000000;
  const auto svcd = encoder::SettingsFromRecord(greedy, Aspect4x3, &error);
  ASSERT_TRUE(svcd);
  EXPECT_LE(svcd->videoBitRate, svcd->maxBitRate);
  // Video and layer II sound together stay within an SVCD's 2.6 Mbit/s.
  EXPECT_LE(svcd->maxBitRate + svcd->audioBitRate, 2624000);
}

}  // namespace
