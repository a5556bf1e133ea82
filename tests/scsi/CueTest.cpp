// The cue file reader and the cue sheet and write queue built from it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <string>

#include "burn/scsi/mbCueBurner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::TempDir;

// Fills a file with `bytes` copies of 0x5A, replacing whatever was there. The whole content is
// built in memory first, which suits images of a few hundred sectors; the ones near the end of the
// CD time range go through Sparse instead.
void WriteBytes(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string block(bytes, '\x5A');
  out.write(block.data(), std::streamsize(block.size()));
}

// Writes a 44-byte PCM header followed by ten sectors of silence. Channels and rate are the only
// things that vary, so when song.wav loads and mono.wav or dvd.wav does not, one of those two
// fields decided it. The RIFF size, byte rate, block align and data size stay zero, so a reader
// that began to insist on them would refuse song.wav too.
void WriteWave(const std::string& path, int channels, int rate) {
  unsigned char header[44] = {'R', 'I', 'F', 'F', 0,   0,   0,   0, 'W',
                              'A', 'V', 'E', 'f', 'm', 't', ' ', 16};
  header[20] = 1;
  header[22] = std::uint8_t(channels);
  // Copies the rate in the byte order of the host. A WAVE header is little-endian, so the field is
  // right only on a little-endian machine.
  std::memcpy(header + 24, &rate, 4);
  header[34] = 16;
  std::memcpy(header + 36, "data", 4);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(header), sizeof header);
  // 23520 zero bytes directly after the header, so the samples begin at byte 44, the DataOffset
  // that the "wave" row expects.
  out << std::string(2352 * 10, '\0');
}

// One row of a table test: the cue text to load, the result and the ErrorText it must give, and
// optionally a look at the model that was built.
struct CueCase {
  const char* name;
  std::string text;
  bool loads;
  std::string errorText;  // "BEFORE": the load leaves ErrorText as it was
  // Left null when the result and the error text say enough. It is called only after a load that
  // succeeded, so it may index into Files() and Tracks for what its cue text declares.
  std::function<void(const TCueBurner&)> check = nullptr;
};

// Gives each test a fresh directory with the images that the cue texts name. Load writes the cue
// file into that same directory, which is how bare names such as vcd.bin are found.
class CueReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // 300 sectors are exactly four seconds. The last one is 00:03:74, so the row with INDEX 01
    // 00:04:00 points one sector past the end.
    WriteBytes(dir_ / "vcd.bin", 2352 * 300);
    WriteWave(dir_ / "song.wav", 2, 44100);
    WriteWave(dir_ / "mono.wav", 1, 44100);
    WriteWave(dir_ / "dvd.wav", 2, 48000);
    mkfifo((dir_ / "pipe.bin").c_str(), 0600);
    // Sparse: the sizes of images at the end of what a cue sheet can name.
    Sparse(dir_ / "full.bin", kLastSector - 150);
    // One sector more than full.bin. With the 150 sectors ahead of the image, full.bin ends at 150
    // + 449849 = 449999, which is 99:59:74, and this one ends at 450000. The pair pins the limit
    // from both sides.
    Sparse(dir_ / "over.bin", kLastSector - 150 + 1);
    // The division drops the remainder, leaving 1369568 whole sectors. The byte size is above what
    // a signed 32-bit integer holds, so size arithmetic in 32 bits would go wrong here; the 64-bit
    // constant keeps the product itself from overflowing.
    Sparse(dir_ / "3gib.bin", 3 * (std::int64_t(1) << 30) / 2352);
  }

  // Makes a file of the given length without writing its content, so that images of a gigabyte and
  // more cost little time and, where the file system supports holes, little disk space.
  static void Sparse(const std::string& path, std::int64_t sectors) {
    // Creates the file, or empties it, and closes it at the end of the statement; truncate needs
    // an existing path. With parentheses in place of the braces this would declare a variable
    // called path.
    std::ofstream{path};
    // A fatal assertion returns from Sparse only, so SetUp carries on with its next line after a
    // failure here.
    ASSERT_EQ(truncate(path.c_str(), sectors * 2352), 0);
  }

  // 99:59:74 as a sector count: 445500 + 4425 + 74 = 449999.
  static constexpr std::int64_t kLastSector = 99 * 4500 + 59 * 75 + 74;

  // Overwrites image.cue with the text and loads it into the given burner, which keeps the model
  // for the caller to inspect. ErrorText is set to a marker first, so a row can tell a load that
  // never touched it from one that cleared it or wrote a message.
  bool Load(TCueBurner& burner, const std::string& text) {
    testsupport::WriteFile(dir_ / "image.cue", text);
    burner.ErrorText = "BEFORE";
    return burner.LoadCueFile(dir_ / "image.cue");
  }

  TempDir dir_;
};

// The smallest track that loads: a header and one index point at the first sector. Rows append it
// to a FILE line, sometimes twice in one text, so TRACK 01 can occur again under a second file.
const std::string kTrack = "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";

TEST_F(CueReaderTest, CueTextsGiveTheirModelOrError) {
  // Takes the first track of the first file without checking that either exists, so it belongs
  // only in checks that run after a successful load. Those checks capture it by reference, which
  // holds because the table lives in the same function.
  const auto firstTrack = [](const TCueBurner& b) -> const TTrack& {
    return *b.Files().front()->Tracks.front();
  };
  // Some failures set no message: the MP3 type, the quoted name with a lower-case type and the two
  // unsuitable waves leave "BEFORE" in place, so the result and the text are separate columns.
  // Limit rows are exact sums: PREGAP 99:53:74 is 449549 sectors, and 150 + 300 + 449549 = 449999
  // still loads. The 00:60:00 row needs full.bin, because 60 seconds are 4500 sectors and vcd.bin
  // has only 300.
  const CueCase cases[] = {
      {"one MODE2 track", "FILE \"vcd.bin\" BINARY\r\n" + kTrack, true, "BEFORE",
       [&](const TCueBurner& b) {
         // Fatal, because the lines below index the first file; it leaves only this lambda, and
         // the table goes on.
         ASSERT_EQ(b.Files().size(), 1u);
         // Size counts sectors, not bytes: 705600 / 2352 = 300.
         EXPECT_EQ(b.Files()[0]->Size, 300);
         EXPECT_EQ(firstTrack(b).TrackType, ttMode2_2352);
         // With no later index point, the length runs from the point to the end of the file: 300 -
         // 0.
         EXPECT_EQ(b.Files()[0]->IndexLength[0], 300u);
       }},
      {"REM fails", "REM made by hand\r\n", false, "INVALID COMMAND \"REM\""},
      {"MODE2/2336", "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2336\r\n", false,
       "INVALID FIELD \"MODE2/2336\" IN PARAMETER LIST"},
      {"MODE1/2048 has no raw sectors", "FILE vcd.bin BINARY\r\n TRACK 01 MODE1/2048\r\n", false,
       "INVALID FIELD \"MODE1/2048\" IN PARAMETER LIST"},
      {"MP3 after a good file", "FILE vcd.bin BINARY\r\n" + kTrack + "FILE \"vcd.bin\" MP3\r\n",
       false, "BEFORE"},
      {"missing file", "FILE \"none.bin\" BINARY\r\n", false, "FILE NOT FOUND"},
      {"found beside the cue file", "FILE \"C:\\DVDTemp\\vcd.bin\" BINARY\r\n" + kTrack, true,
       "BEFORE"},
      {"unquoted name, lower-case type", "FILE vcd.bin binary\r\n" + kTrack, true, "BEFORE"},
      {"quoted name, lower-case type", "FILE \"vcd.bin\" binary\r\n", false, "BEFORE"},
      {"unclosed quote", "FILE \"vcd.bin BINARY\r\n", false, "UNEXPECTED END OF LINE"},
      {"no type", "FILE vcd.bin\r\n", false, "UNEXPECTED END OF LINE"},
      {"device file", "FILE /dev/null BINARY\r\n", false, "FILE NOT FOUND"},
      {"FIFO", "FILE pipe.bin BINARY\r\n", false, "FILE NOT FOUND"},
      {"TRACK before FILE", "TRACK 01 MODE2/2352\r\n", false, "INVALID COMMAND \"TRACK\""},
      {"INDEX before TRACK", "FILE vcd.bin BINARY\r\nINDEX 01 00:00:00\r\n", false,
       "INVALID COMMAND \"INDEX\""},
      // A time is read by its columns, minutes, seconds and frames, each
      // counted as it stands.
      {"seconds past 59", "FILE full.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX 01 00:60:00\r\n",
       true, "BEFORE", [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->IndexStart[0], 4500u); }},
      {"frames past 74", "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:00:80\r\n", true,
       "BEFORE", [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->IndexStart[0], 80u); }},
      {"other separators", "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00-01-10\r\n", true,
       "BEFORE", [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->IndexStart[0], 85u); }},
      {"characters after the frames",
       "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n PREGAP 00:00:109\r\n INDEX 01 00:00:00\r\n",
       true, "BEFORE", [&](const TCueBurner& b) { EXPECT_EQ(firstTrack(b).PreGap, 10u); }},
      {"short time", "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 0:00:00\r\n", false,
       "INVALID FIELD \"0:00:00\" IN PARAMETER LIST"},
      {"column not a number", "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:0x:00\r\n",
       false, "INVALID FIELD \"00:0x:00\" IN PARAMETER LIST"},
      {"no time", "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01\r\n", false,
       "UNEXPECTED END OF LINE"},
      {"index past the file's end",
       "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n INDEX 01 00:04:00\r\n", false,
       "INVALID FIELD \"00:04:00\" IN PARAMETER LIST"},
      {"earlier index skipped",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX 01 00:01:00\r\n INDEX 02 "
       "00:00:10\r\n",
       true, "BEFORE", [&](const TCueBurner& b) { EXPECT_EQ(firstTrack(b).IndexCount, 1); }},
      {"title skipped", "TITLE \"My disc\"\r\nFILE vcd.bin BINARY\r\n" + kTrack, true, "BEFORE"},
      {"unclosed title", "TITLE \"My disc\r\n", false, "UNEXPECTED END OF LINE"},
      {"gaps and flags",
       "FILE vcd.bin BINARY\r\n TRACK 01 AUDIO\r\n FLAGS dcp PRE\r\n PREGAP 00:02:00\r\n"
       " INDEX 01 00:00:00\r\n POSTGAP 00:00:10\r\n",
       true, "BEFORE",
       [&](const TCueBurner& b) {
         const TTrack& t = firstTrack(b);
         // 00:02:00 is 2 * 75 = 150 sectors.
         EXPECT_EQ(t.PreGap, 150u);
         EXPECT_EQ(t.PostGap, 10u);
         // The text has "dcp" in lower case and "PRE" in upper case, so both spellings must set
         // their flag, while a flag the line doesn't name stays off.
         EXPECT_TRUE(t.DCP && t.PRE && !t.FourCH);
       }},
      {"wave", "FILE song.wav WAVE\r\n TRACK 01 AUDIO\r\n INDEX 01 00:00:00\r\n", true, "BEFORE",
       [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->DataOffset, 44u); }},
      {"mono wave", "FILE mono.wav WAVE\r\n", false, "BEFORE"},
      {"48 kHz wave", "FILE dvd.wav WAVE\r\n", false, "BEFORE"},
      // The lead-out must stay a CD time: 150 + every file and gap <= 99:59:74.
      {"image up to 99:59:74", "FILE full.bin BINARY\r\n" + kTrack, true, "BEFORE"},
      {"image past 99:59:74", "FILE over.bin BINARY\r\n", false,
       "INVALID FIELD \"over.bin\" IN PARAMETER LIST"},
      {"3 GiB image", "FILE 3gib.bin BINARY\r\n", false,
       "INVALID FIELD \"3gib.bin\" IN PARAMETER LIST"},
      {"files together past 99:59:74",
       "FILE vcd.bin BINARY\r\n" + kTrack + "FILE full.bin BINARY\r\n", false,
       "INVALID FIELD \"full.bin\" IN PARAMETER LIST"},
      {"gaps up to 99:59:74",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n PREGAP 99:53:74\r\n"
       " INDEX 01 00:00:00\r\n",
       true, "BEFORE"},
      {"gaps past 99:59:74",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n PREGAP 00:00:01\r\n"
       " PREGAP 99:54:00\r\n INDEX 01 00:00:00\r\n",
       false, "INVALID FIELD \"99:54:00\" IN PARAMETER LIST"},
      {"two long pre-gaps",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX 01 00:00:00\r\n"
       " TRACK 02 MODE2/2352\r\n PREGAP 50:00:00\r\n INDEX 01 00:01:00\r\n"
       " TRACK 03 MODE2/2352\r\n PREGAP 50:00:00\r\n INDEX 01 00:02:00\r\n",
       false, "INVALID FIELD \"50:00:00\" IN PARAMETER LIST"},
      // Between a FILE line and its first TRACK there is no track to take
      // index points, flags or gaps; the previous file's would get them.
      {"INDEX between FILE and TRACK",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX 01 00:00:50\r\n"
       "FILE vcd.bin BINARY\r\n INDEX 02 00:00:10\r\n TRACK 02 MODE2/2352\r\n"
       " INDEX 01 00:00:00\r\n",
       false, "INVALID COMMAND \"INDEX\""},
      {"PREGAP between FILE and TRACK",
       "FILE vcd.bin BINARY\r\n" + kTrack + "FILE vcd.bin BINARY\r\n PREGAP 00:02:00\r\n", false,
       "INVALID COMMAND \"PREGAP\""},
      {"FLAGS between FILE and TRACK",
       "FILE vcd.bin BINARY\r\n" + kTrack + "FILE vcd.bin BINARY\r\n FLAGS DCP\r\n", false,
       "INVALID COMMAND \"FLAGS\""},
      {"two files, each with its track",
       "FILE vcd.bin BINARY\r\n" + kTrack + "FILE vcd.bin BINARY\r\n" + kTrack, true, "BEFORE",
       [](const TCueBurner& b) { EXPECT_EQ(b.Files()[1]->IndexCount, 1); }},
      {"a line longer than any cue line", "TITLE \"" + std::string(9000, 'x') + "\"\r\n", false,
       "INVALID COMMAND \"TITLE \"xxxxxxxxx\""},
      // The sheet numbers a track's index points itself, whatever numbers
      // the file gives them; a track needs one to start at.
      {"one-digit index number",
       "FILE vcd.bin BINARY\r\n TRACK 1 MODE2/2352\r\n INDEX 1 00:00:00\r\n", true, "BEFORE"},
      {"index number 100", "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX 100 00:00:00\r\n",
       false, "INVALID FIELD \"100\" IN PARAMETER LIST"},
      {"index number not a number",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX A1 00:00:00\r\n", false,
       "INVALID FIELD \"A1\" IN PARAMETER LIST"},
      {"last track with only an INDEX 00",
       "FILE vcd.bin BINARY\r\n" + kTrack + " TRACK 02 MODE2/2352\r\n INDEX 00 00:01:00\r\n", true,
       "BEFORE", [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->Tracks[1]->IndexCount, 1); }},
      {"INDEX 00 and INDEX 02 without INDEX 01",
       "FILE vcd.bin BINARY\r\n" + kTrack +
           " TRACK 02 MODE2/2352\r\n INDEX 00 00:01:00\r\n INDEX 02 00:01:10\r\n",
       true, "BEFORE",
       [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->Tracks[1]->IndexCount, 2); }},
      {"last track without index points",
       "FILE vcd.bin BINARY\r\n" + kTrack + " TRACK 02 MODE2/2352\r\n PREGAP 00:02:00\r\n", false,
       "MISSING INDEX 01 IN TRACK 02"},
      {"track without index points before the next",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n" + kTrack, false,
       "MISSING INDEX 01 IN TRACK 01"},
      {"track without index points before the next file",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\nFILE vcd.bin BINARY\r\n" + kTrack, false,
       "MISSING INDEX 01 IN TRACK 01"},
      {"INDEX 01 passed over for being earlier",
       "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n INDEX 00 00:01:00\r\n INDEX 01 "
       "00:00:10\r\n",
       true, "BEFORE", [&](const TCueBurner& b) { EXPECT_EQ(firstTrack(b).IndexCount, 1); }},
      {"pre-gap index and INDEX 01",
       "FILE vcd.bin BINARY\r\n" + kTrack +
           " TRACK 02 MODE2/2352\r\n INDEX 00 00:01:00\r\n INDEX 01 00:01:10\r\n",
       true, "BEFORE",
       [](const TCueBurner& b) { EXPECT_EQ(b.Files()[0]->Tracks[1]->IndexCount, 2); }},
  };
  // Each row gets its own burner, so files, tracks and gaps of one row can't count towards the
  // limits of the next.
  for (const CueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCueBurner burner;
    const bool loaded = Load(burner, c.text);
    EXPECT_EQ(loaded, c.loads);
    EXPECT_EQ(burner.ErrorText, c.errorText);
    // Skipped after a failed load, even one that was expected to succeed: the model may then lack
    // the files and tracks that the check indexes.
    if (c.check && loaded) c.check(burner);
  }
}

// A cue file that is a pipe or a device is refused before it is opened:
// opening a pipe would block until a writer came, and a device may never end.
TEST_F(CueReaderTest, OnlyRegularFilesAreRead) {
  // The pipe takes the name that Load uses, so this test calls LoadCueFile directly. Load would
  // try to write its text into the pipe and block for want of a reader.
  const std::string fifo = dir_ / "image.cue";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string(dir_ / "none.cue")}) {
    SCOPED_TRACE(path);
    TCueBurner burner;
    // The explicit launch policy puts the load on its own thread; a deferred one would not start
    // before get(), and wait_for could not time it. The lambda borrows burner and path, which
    // outlive it because the future is declared after both and waits for the thread when it is
    // destroyed.
    auto load = std::async(std::launch::async, [&] { return burner.LoadCueFile(path); });
    if (load.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      // Not fatal, so that the lines after it still run: a load stuck on the pipe has to be
      // released before get() can return.
      ADD_FAILURE() << "the load still blocks";
      // Lets a reader blocked on the pipe go, so that the test can end.
      close(open(fifo.c_str(), O_WRONLY));
    }
    // get() also waits for the loading thread to finish, so ErrorText is read below with no writer
    // left.
    EXPECT_FALSE(load.get());
    EXPECT_EQ(burner.ErrorText, "FILE NOT FOUND");
  }
}

// A CD numbers tracks 1 to 99 and index points 0 to 99 within a track: a
// cue file that asks for more is refused rather than cut short or written
// with numbers no drive takes. What loads builds a sheet within them.
TEST_F(CueReaderTest, WhatACdCannotNumberIsRefused) {
  // Builds a cue text with `count` tracks, one sector apart: track 1 at 00:00:00, track 100 at
  // 00:01:24. Even 120 tracks stay well inside the 300 sectors of vcd.bin, so nothing but the
  // number of tracks can make the load fail.
  const auto tracks = [](int count) {
    std::string text = "FILE vcd.bin BINARY\r\n";
    for (int t = 1; t <= count; ++t)
      text += " TRACK " + std::to_string(t) + " MODE2/2352\r\n INDEX 01 " +
              TCueBurner::LBA2MSFStr(std::uint32_t(t - 1)) + "\r\n";
    return text;
  };
  // One track whose index points are numbered from `first` on.
  const auto points = [](int first, int count) {
    std::string text = "FILE vcd.bin BINARY\r\n TRACK 01 MODE2/2352\r\n";
    // Point i lies at sector i, so the times strictly rise and none is passed over as earlier than
    // the one before it.
    for (int i = 0; i < count; ++i) {
      // Has room for three digits, which points(0, 101) reaches with its last number, 100.
      char number[8];
      std::snprintf(number, sizeof number, "%02d", first + i);
      text +=
          std::string(" INDEX ") + number + " " + TCueBurner::LBA2MSFStr(std::uint32_t(i)) + "\r\n";
    }
    return text;
  };
  // It is the count of index points that is limited here, not only their numbers: 99 is accepted
  // as the ninety-ninth point of 01 to 99 and refused as the hundredth of 00 to 99. The reader
  // stops at the first excess, so 120 tracks report 100, and 101 points report 99, just like the
  // shorter texts.
  const CueCase cases[] = {
      {"99 tracks", tracks(99), true, "BEFORE"},
      {"100 tracks", tracks(100), false, "INVALID FIELD \"100\" IN PARAMETER LIST"},
      {"120 tracks", tracks(120), false, "INVALID FIELD \"100\" IN PARAMETER LIST"},
      {"index points 01 to 99", points(1, 99), true, "BEFORE"},
      {"index points 00 to 99", points(0, 100), false, "INVALID FIELD \"99\" IN PARAMETER LIST"},
      {"101 index points", points(0, 101), false, "INVALID FIELD \"99\" IN PARAMETER LIST"},
  };
  for (const CueCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCueBurner burner;
    EXPECT_EQ(Load(burner, c.text), c.loads);
    EXPECT_EQ(burner.ErrorText, c.errorText);
    if (!c.loads) continue;
    // Both methods build from the same loaded burner, so the second build also has to cope with
    // the sheet left by the first.
    for (TWriteMethod method : {wmSAO, wmTAO}) {
      burner.WriteMethod = method;
      ASSERT_EQ(burner.BuildCueSheet(), 0);
      // CueIndex is the number of entries in use, so the loop reads no further than that.
      for (int i = 0; i < burner.CueIndex; ++i) {
        const auto& entry = burner.CueSheet[std::size_t(i)];
        // Byte 1 is the track number and byte 2 the index number, both plain binary. 0xAA marks
        // the lead-out and is the one value above 99 allowed. The casts make a failure print a
        // number rather than a character.
        EXPECT_TRUE(entry[1] <= 99 || entry[1] == 0xAA) << "track " << int(entry[1]);
        EXPECT_LE(entry[2], 99) << "index " << int(entry[2]);
      }
    }
  }
}

// 75 frames make a second and 4500 a minute: 270153 = 60 * 4500 + 2 * 75 + 3. The conversion adds
// no 150-sector offset, as 0 gives 00:00:00; the cue texts built above rely on that for positions
// inside a file.
TEST(CueTimes, SectorsAsMinutesSecondsFrames) {
  EXPECT_EQ(TCueBurner::LBA2MSFStr(270153), "60:02:03");
  EXPECT_EQ(TCueBurner::LBA2MSFStr(0), "00:00:00");
  EXPECT_EQ(TCueBurner::LBA2MSFStr(150), "00:02:00");
}

// One BINARY file of N sectors with two MODE2/2352 tracks: track 1 from
// sector 0, track 2 with index points at A and A + 150.
class CueSheetTest : public ::testing::Test {
 protected:
  // Track 1 has sectors 0 to 399, the first index range of track 2 has 400 to 549, and the rest of
  // it 550 to 999. The three lengths, 400, 150 and 450, differ, so mixed-up queue blocks show.
  static constexpr std::uint32_t N = 1000, A = 400;

  // Lays the image out through the calls that add one piece at a time. Their order matters: an
  // index point goes to the track added last and a track to the file added last, and the points
  // must rise. The method is set before BuildCueSheet because the queue depends on it. A failed
  // assertion leaves Build but not the calling test.
  void Build(TCueBurner& burner, TWriteMethod method) {
    WriteBytes(dir_ / "two.bin", 2352 * N);
    burner.WriteMethod = method;
    ASSERT_TRUE(burner.AddFile(dir_ / "two.bin", ftBinary));
    burner.AddTrack(ttMode2_2352);
    ASSERT_TRUE(burner.AddIndexLBA(0));
    burner.AddTrack(ttMode2_2352);
    ASSERT_TRUE(burner.AddIndexLBA(A));
    ASSERT_TRUE(burner.AddIndexLBA(A + 150));
    ASSERT_EQ(burner.BuildCueSheet(), 0);
  }

  // Joins the entries in use into one byte string, so that a single comparison covers their
  // number, order and content.
  static std::vector<std::uint8_t> Sheet(const TCueBurner& b) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < b.CueIndex; ++i)
      bytes.insert(bytes.end(), b.CueSheet[i].begin(), b.CueSheet[i].end());
    return bytes;
  }

  static std::vector<std::uint8_t> Entry(std::uint8_t tno, std::uint8_t index, std::uint8_t form,
                                         std::uint32_t sector) {
    // The last three bytes are the time in plain binary. Sector 1150, the lead-out of the test
    // image, becomes 0, 15, 25, since 1150 = 15 * 75 + 25.
    return {0x41,
            tno,
            index,
            form,
            0,
            std::uint8_t(sector / 4500),
            std::uint8_t(sector / 75 % 60),
            std::uint8_t(sector % 75)};
  }

  // Times on the disc are 150 sectors later than positions in the file. Track 1 thus gets an index
  // 0 at time 0 and its index 1 at 150, while track 2, at A and A + 150 in the file, appears at
  // 550 and 700. Lead-in and lead-out differ from the tracks in their form byte.
  std::vector<std::uint8_t> ExpectedSheet() const {
    std::vector<std::uint8_t> all;
    for (const auto& e :
         {Entry(0, 0, 0x24, 0), Entry(1, 0, 0x20, 0), Entry(1, 1, 0x20, 150),
          Entry(2, 0, 0x20, A + 150), Entry(2, 1, 0x20, A + 300), Entry(0xAA, 1, 0x24, N + 150)})
      all.insert(all.end(), e.begin(), e.end());
    return all;
  }

  TempDir dir_;
};

TEST_F(CueSheetTest, DiscAtOnceSheetAndQueue) {
  for (TWriteMethod method : {wmDAO, wmSAO}) {
    TCueBurner burner;
    Build(burner, method);
    EXPECT_EQ(Sheet(burner), ExpectedSheet());
    const std::string bin = dir_ / "two.bin";
    struct Q {
      std::string name;
      std::int64_t offset, size;
      bool end;
    };
    // The first block covers the 150 sectors before track 1: 150 * 2352 = 352800 bytes. The others
    // follow the file without a hole, starting at sectors 0, 400 and 550. Track 2 takes two
    // blocks, one for each index range, and only the last block of a track has EndOfTrack set.
    const std::vector<Q> expected = {{"", 0, 352800, false},
                                     {bin, 0, A * 2352, true},
                                     {bin, A * 2352, 150 * 2352, false},
                                     {bin, (A + 150) * 2352, (N - A - 150) * 2352, true}};
    // Fatal, because the loop below indexes Que by the expected count.
    ASSERT_EQ(burner.QueIndex, int(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(burner.Que[i].FileName, expected[i].name);
      EXPECT_EQ(burner.Que[i].Offset, expected[i].offset);
      EXPECT_EQ(burner.Que[i].Size, expected[i].size);
      EXPECT_EQ(burner.Que[i].EndOfTrack, expected[i].end);
    }
    // 1150 sectors, the sum of the four blocks: 150 + 400 + 150 + 450.
    EXPECT_EQ(burner.TotalBytes(), std::int64_t(N + 150) * 2352);
    // Built again, the sheet does not grow.
    ASSERT_EQ(burner.BuildCueSheet(), 0);
    EXPECT_EQ(Sheet(burner), ExpectedSheet());
  }
}

TEST_F(CueSheetTest, TrackAtOnceSheetAndQueue) {
  TCueBurner burner;
  Build(burner, wmTAO);
  EXPECT_EQ(Sheet(burner), ExpectedSheet());
  // Track at once queues one block for each track and none for the 150 sectors ahead of track 1.
  // Track 2 starts at its second index point, sector 550, so sectors 400 to 549 are in no block,
  // although the sheet is the same as for disc at once.
  ASSERT_EQ(burner.QueIndex, 2);
  EXPECT_EQ(burner.Que[0].Offset, 0);
  EXPECT_EQ(burner.Que[0].Size, std::int64_t(A) * 2352);
  EXPECT_EQ(burner.Que[1].Offset, std::int64_t(A + 150) * 2352);
  EXPECT_EQ(burner.Que[1].Size, std::int64_t(N - A - 150) * 2352);
  EXPECT_TRUE(burner.Que[0].EndOfTrack && burner.Que[1].EndOfTrack);
  // This is the length of the whole file, 1000 sectors, and not the sum of the two blocks, which
  // is 850.
  EXPECT_EQ(burner.TotalBytes(), std::int64_t(N) * 2352);
}

TEST_F(CueSheetTest, ImagesThatCannotBeLaidOutFailTheBuild) {
  WriteBytes(dir_ / "two.bin", 2352 * N);
  {
    TCueBurner burner;
    ASSERT_TRUE(burner.AddFile(dir_ / "two.bin", ftBinary));
    // The missing track has its own code, -2; the other layouts refused in this test give -1.
    EXPECT_EQ(burner.BuildCueSheet(), -2) << "a file without a track";
  }
  {
    TCueBurner burner;
    burner.WriteMethod = wmDAO;
    ASSERT_TRUE(burner.AddFile(dir_ / "two.bin", ftBinary));
    burner.AddTrack(ttMode2_2352);
    burner.AddIndexLBA(0);
    burner.AddTrack(ttAudio);
    burner.AddIndexLBA(10);
    // Both index points are valid and rising, so the mix of MODE2 and audio is the only reason to
    // refuse.
    EXPECT_EQ(burner.BuildCueSheet(), -1) << "sector forms that differ in one session";
  }
  {
    TCueBurner burner;
    burner.WriteMethod = wmDAO;
    ASSERT_TRUE(burner.AddFile(dir_ / "two.bin", ftBinary));
    // 130 tracks with two points each need 260 entries before lead-in and lead-out are counted.
    // The last point is 129 * 4 + 2 = 518, inside the 1000 sectors, so the positions themselves
    // are in range.
    for (std::uint32_t t = 0; t < 130; ++t) {
      burner.AddTrack(ttMode2_2352);
      burner.AddIndexLBA(t * 4);
      burner.AddIndexLBA(t * 4 + 2);
    }
    EXPECT_EQ(burner.BuildCueSheet(), -1) << "more than 256 cue sheet entries";
  }
  // The queue reads a file from its first sector on; sectors before its
  // first index point (or a file with none) would be counted in the sheet
  // and not queued, or queued in the place of the track's own.
  for (const TWriteMethod method : {wmDAO, wmTAO}) {
    for (const bool withIndex : {true, false}) {
      SCOPED_TRACE(std::string(method == wmDAO ? "disc" : "track") + " at once" +
                   (withIndex ? ", first index point at 150" : ", no index point"));
      TCueBurner burner;
      burner.WriteMethod = method;
      ASSERT_TRUE(burner.AddFile(dir_ / "two.bin", ftBinary));
      burner.AddTrack(ttMode2_2352);
      if (withIndex) {
        // The point is accepted when it is added; it is BuildCueSheet that turns the layout down.
        ASSERT_TRUE(burner.AddIndexLBA(150));
      }
      EXPECT_EQ(burner.BuildCueSheet(), -1);
    }
  }
  {
    // Built without the reader, which would refuse it: a lead-out past
    // 99:59:74 would wrap the sheet's minute byte.
    TCueBurner burner;
    burner.WriteMethod = wmDAO;
    ASSERT_TRUE(burner.AddFile(dir_ / "two.bin", ftBinary));
    burner.AddTrack(ttMode2_2352);
    burner.AddIndexLBA(0);
    // The lead-out lies at 150 + N + the gap, which here comes to kLastImageSector + 1, the first
    // value refused.
    burner.SetPostGap(TCueBurner::kLastImageSector - N - 150 + 1);
    EXPECT_EQ(burner.BuildCueSheet(), -1) << "a lead-out past 99:59:74";
    // Set on the same burner, this gap replaces the earlier one rather than adding to it, and the
    // failed build before it must not spoil the next.
    burner.SetPostGap(TCueBurner::kLastImageSector - N - 150);
    EXPECT_EQ(burner.BuildCueSheet(), 0) << "a lead-out at 99:59:74";
  }
}

// The cache size reads 0 until it is set. After that a small request is raised, 1000 becoming
// 2097152 (2 MiB), and a larger one is rounded down: 3145733 is 5 bytes over 3 MiB and comes back
// as 3145728.
TEST(CueBurnerSettings, CacheSizeAndVersion) {
  TCueBurner burner;
  EXPECT_EQ(burner.CacheSize(), 0);
  burner.SetCacheSize(3145733);
  EXPECT_EQ(burner.CacheSize(), 3145728);
  burner.SetCacheSize(1000);
  EXPECT_EQ(burner.CacheSize(), 2097152);
  burner.SetVersion("2.0");
  EXPECT_EQ(burner.Version(), "1.20.0");
  // The default that applies wherever a test builds a sheet without choosing a method, as the case
  // of the file without a track does.
  EXPECT_EQ(burner.WriteMethod, wmTAO);
  EXPECT_TRUE(burner.UnderrunProtection);
}

}  // namespace
