// OstrelVCDDLL.dll: SVCD and VCD images built by the real vcdxbuild from the
// program's videocd description, a cue file the program's cue reader takes,
// progress in the two numbers callers show, failures that leave nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <sstream>

#include "outside/vcdimager/CueSheet.h"
#include "outside/vcdimager/OstrelVCD.h"
#include "outside/vcdimager/VcdProgress.h"
#include "platform/win32/FileSystem.h"
#include "tests/outside/OutsideFixtures.h"

using namespace outsidetest;
using testsupport::TempDir;

namespace {

// Loads the library afresh for a test and looks up its functions. Members are initialised in order
// of declaration, so the module has to stay first: the three lookups use it, and their pointers
// are of use only while it is loaded.
struct Library {
  LoadedLibrary module = LoadOutside("OstrelVCDDLL.dll");
  OstrelBuildVCDProc build = module.Proc<OstrelBuildVCDProc>("OstrelBuildVCD");
  GetSWPProc swp = module.Proc<GetSWPProc>("GetSWP");
  GetLastVCDErrorProc lastError = module.Proc<GetLastVCDErrorProc>("GetLastVCDError");

  // As the image thread calls it: a zeroed block, a result cell holding 0.
  int Build(const std::string& xml, const std::string& cue, const std::string& bin,
            std::int32_t* result) {
    VCDBuildParams params;
    std::memset(&params, 0, sizeof params);
    // Copying at most one byte less than the field keeps the last zero byte from the memset, so a
    // path that is too long is cut but still terminated.
    std::strncpy(params.xmlPath, xml.c_str(), sizeof params.xmlPath - 1);
    std::strncpy(params.cuePath, cue.c_str(), sizeof params.cuePath - 1);
    std::strncpy(params.binPath, bin.c_str(), sizeof params.binPath - 1);
    return build(0, "msg_lkVCDimager", &params, result);
  }
  // What the windows show: a + b, minus 100 when above 100.
  int Shown() {
    // Both start at -1, so a call that writes nothing shows -2, which no test expects.
    std::int32_t a = -1, b = -1;
    swp(&a, &b);
    // For example, 50 and 0 show 50 while scanning, and 100 and 50 show 50 while writing. The two
    // numbers 100 and 100 show 100.
    return a + b > 100 ? a + b - 100 : a + b;
  }
};

// The videocd description as the program writes it, paths as they are.
std::string VideoCdXml(Disc disc, const std::string& volume, const std::vector<std::string>& mpgs) {
  // Anything other than VCD is described as SVCD, so a DVD must not be passed in.
  const std::string kind =
      disc == Disc::VCD ? "class=\"vcd\" version=\"2.0\"" : "class=\"svcd\" version=\"1.0\"";
  // Nothing is escaped here: the ampersand and apostrophe of kAwkwardName reach the library bare
  // inside the src attributes.
  std::vector<std::string> lines = {
      "<?xml version=\"1.0\"?>",
      "<!DOCTYPE videocd PUBLIC \"-//GNU//DTD VideoCD//EN\" "
      "\"http://www.gnu.org/software/vcdimager/videocd.dtd\">",
      "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" " + kind + ">",
      " <info>",
      "  <album-id/>",
      "  <volume-count>1</volume-count>",
      "  <volume-number>1</volume-number>",
      "  <restriction>0</restriction>",
      " </info>",
      "",
      " <pvd>",
      "  <volume-id>" + volume + "</volume-id>",
      "  <system-id>CD-RTOS CD-BRIDGE</system-id>",
      "  <application-id/>",
      "  <preparer-id/>",
      "  <publisher-id>Corvinex</publisher-id>",
      " </pvd>",
      "",
      " <sequence-items>"};
  // The ids count from 1, as in seq1-movie and seq2-movie; the play items below must build the
  // same ids to refer to these files.
  for (std::size_t k = 0; k < mpgs.size(); ++k)
    lines.push_back("  <sequence-item src=\"" + mpgs[k] + "\" id=\"seq" + std::to_string(k + 1) +
                    "-movie\"/>");
  lines.insert(lines.end(), {" </sequence-items>", " <pbc>", "  <playlist id=\"play-movie1\">",
                             "   <wait>0</wait>"});
  for (std::size_t k = 0; k < mpgs.size(); ++k)
    lines.push_back("   <play-item ref=\"seq" + std::to_string(k + 1) + "-movie\"/>");
  lines.insert(lines.end(), {"  </playlist>", " </pbc>", "</videocd>"});
  return CrLf(lines);
}

// One TRACK line with the INDEX times that follow it, in file order.
struct CueTrack {
  std::string mode;
  std::vector<int> indexes;  // sectors from the file's start
};

// Reads a cue file the way the program's burner does: FILE, TRACK, INDEX and
// FLAGS only, a quoted BINARY file name, index times as mm:ss:ff. Records a
// failure for anything it would refuse.
std::vector<CueTrack> ReadCue(const std::string& cue, std::string& file) {
  std::vector<CueTrack> tracks;
  std::istringstream lines(testsupport::ReadFile(cue));
  for (std::string line; std::getline(lines, line);) {
    // The cue file may end its lines in CR LF and getline removes only the LF; a leftover CR would
    // spoil the comparison with BINARY.
    if (line.ends_with('\r')) line.pop_back();
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "FILE") {
      // The first and the last quote on the line bound the name, so a name with quotes inside it
      // is still taken whole. The checks are EXPECTs because gtest's ASSERT macros do not compile
      // in a function that returns a value.
      const std::size_t open = line.find('"'), close = line.rfind('"');
      EXPECT_LT(open, close) << line;
      file = line.substr(open + 1, close - open - 1);
      EXPECT_EQ(line.substr(close + 1), " BINARY") << line;
    } else if (keyword == "TRACK") {
      std::string number, mode;
      words >> number >> mode;
      tracks.push_back({mode, {}});
    } else if (keyword == "INDEX") {
      std::string number, time;
      words >> number >> time;
      // The track check must come before back(), which is undefined on an empty vector. Eight
      // characters are the length of mm:ss:ff, which the fixed positions below depend on.
      if (tracks.empty() || time.size() != 8) {
        ADD_FAILURE() << "index without a track or with a bad time: " << line;
        continue;
      }
      // A second has 75 frames of one sector each and a minute 4500, so 00:02:16 becomes 2 * 75 +
      // 16 = 166.
      tracks.back().indexes.push_back(std::stoi(time.substr(0, 2)) * 4500 +
                                      std::stoi(time.substr(3, 2)) * 75 +
                                      std::stoi(time.substr(6, 2)));
    } else {
      EXPECT_EQ(keyword, "FLAGS") << line;
    }
  }
  return tracks;
}

}  // namespace

// Only the name on the FILE line changes; indentation, line endings and the other lines come
// through as they were.
TEST(CueSheet, FileLinesNameTheFinalBinFile) {
  const std::string cue =
      "FILE \"/w/.vcdxbuild-x1.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
      "    INDEX 01 00:00:00\r\n";
  EXPECT_EQ(vcdimager::CueWithBinary(cue, "/w/Tom & Jerry's/summer hol.bin"),
            "FILE \"/w/Tom & Jerry's/summer hol.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
            "    INDEX 01 00:00:00\r\n");
  // A name that itself holds quotes is written without surrounding ones.
  EXPECT_EQ(vcdimager::CueWithBinary("  FILE \"a.bin\" BINARY\n", "/w/say\"hi\".bin"),
            "  FILE /w/say\"hi\".bin BINARY\n");
  // Text without a FILE line is returned unchanged, and no line end is added.
  EXPECT_EQ(vcdimager::CueWithBinary("TRACK 01 MODE2/2352", "/b.bin"), "TRACK 01 MODE2/2352");
}

TEST(CueSheet, ABinBesideTheCueIsNamedByItsFileName) {
  // The bare file name is expected only when both files share exactly the same folder. A subfolder
  // does not count, nor does /wx against /w, which a plain prefix comparison would confuse. A cue
  // without a folder keeps the full bin path.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/w/Say \"hi\" & co/a.cue", "/w/Say \"hi\" & co/summer hol.bin", "summer hol.bin"},
      {"/w/a.cue", "/w/b.bin", "b.bin"},
      {"/w/a.cue", "/x/b.bin", "/x/b.bin"},
      {"/w/a.cue", "/w/sub/b.bin", "/w/sub/b.bin"},
      {"/wx/a.cue", "/w/b.bin", "/w/b.bin"},
      {"a.cue", "/w/b.bin", "/w/b.bin"},
  };
  for (const auto& [cue, bin, name] : cases)
    EXPECT_EQ(vcdimager::BinNameForCue(cue, bin), name) << cue << " " << bin;
}

TEST(VcdProgress, ReadsBothPhasesOfVcdxbuild) {
  vcdimager::VcdProgress progress(300000);
  struct Step {
    std::string line;
    bool report;
    int scanned, written;
  };
  // Scanning is measured against the 300000 given above, adding the last position seen in each
  // item: 100000 gives 33, 100000 + 50000 gives 50, and 100000 + 100000 gives 66. Writing is
  // expected to start at 1, since 100 and 0 would show as 100 in the windows, and to stop at 99
  // even when the tool reports 121%. The warning and the line with a missing bracket change
  // nothing.
  const std::vector<Step> steps = {
      {"#scan[seq1-movie]: 0/200000 ( 0%)          ", true, 0, 0},
      {"#scan[seq1-movie]: 100000/200000 (50%)", true, 33, 0},
      {"#scan[seq2-movie]: 50000/100000 (50%)", true, 50, 0},
      {"++ WARN: mpeg stream shorter than 75 sectors", false, 50, 0},
      {"#scan[seq2-movie]: 100000/100000 (100%)", true, 66, 0},
      {"#write[1/3]: 0/708 ( 0%)", true, 100, 1},
      {"#write[2/3]: 354/708 (50%)", true, 100, 50},
      {"#write[3/3]: 858/708 (121%)", true, 100, 99},
      {"#write[3/3: 1/2", false, 100, 99},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(progress.Line(step.line), step.report) << step.line;
    EXPECT_EQ(progress.Scanned(), step.scanned) << step.line;
    EXPECT_EQ(progress.Written(), step.written) << step.line;
  }
  // Without the files' sizes, vcdxbuild's own totals count.
  vcdimager::VcdProgress own(0);
  own.Line("#scan[seq1-movie]: 500/1000 (50%)");
  EXPECT_EQ(own.Scanned(), 50);
}

TEST(OstrelBuildVCD, BuildsSvcdAndVcdImagesThatTheCueReaderAndVcdInfoRead) {
  Library library;
  // Checked before use, since calling a null function pointer would crash the whole test program.
  ASSERT_TRUE(library.build && library.swp);
  TempDir temp;
  const std::string work = temp / (kAwkwardName + " work/");
  const std::string res = temp / (kAwkwardName + " program/RES/");
  ASSERT_TRUE(ForceDirectories(work) && ForceDirectories(res));
  for (Disc disc : {Disc::SVCD, Disc::VCD}) {
    SCOPED_TRACE(disc == Disc::SVCD ? "SVCD" : "VCD");
    const auto first = MakeProgramStream(disc, work, "SVCD_DISC_1");
    const auto second = MakeProgramStream(disc, work, "SVCD_DISC_2");
    ASSERT_TRUE(first && second);
    // The description lies outside the work folder, so it does not appear in the listing checked
    // below.
    ASSERT_TRUE(testsupport::WriteFile(res + "Author.xml",
                                       VideoCdXml(disc, "summer hol", {*first, *second})));
    const std::string cue = work + "summer hol.cue", bin = work + "summer hol.bin";
    std::int32_t result = 0;

    EXPECT_EQ(library.Build(res + "Author.xml", cue, bin, &result), 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(library.Shown(), 100);
    // The exact listing also shows that neither the elementary streams nor working files of the
    // build stay behind.
    EXPECT_EQ(NamesIn(work), (std::vector<std::string>{"SVCD_DISC_1.mpg", "SVCD_DISC_2.mpg",
                                                       "summer hol.bin", "summer hol.cue"}));
    std::string file;
    const std::vector<CueTrack> tracks = ReadCue(cue, file);
    EXPECT_EQ(file, "summer hol.bin");  // beside the cue file
    // A missing file counts as 0 bytes, which would pass the remainder check but fail the later
    // check that the last index lies inside the image.
    const std::uint64_t binBytes = FileSize(bin).value_or(0);
    EXPECT_EQ(binBytes % 2352, 0u);
    ASSERT_EQ(tracks.size(), 3u);  // the data track, then one per MPEG file
    // Starting at -1 lets the first index be sector 0. The value carries over from track to track,
    // so indexes must rise strictly through the whole disc.
    int last = -1;
    for (const CueTrack& track : tracks) {
      EXPECT_EQ(track.mode, "MODE2/2352");
      ASSERT_FALSE(track.indexes.empty());
      for (int index : track.indexes) {
        EXPECT_GT(index, last);
        last = index;
      }
    }
    EXPECT_LT(static_cast<std::uint64_t>(last), binBytes / 2352);
    const RunResult info = RunProgram("vcd-info", {"--cue-file=" + cue});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.output.find(disc == Disc::SVCD ? "SVCD detected" : "VCD 2.0 detected"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("volume id: `summer hol'"), std::string::npos);
    // The second pass uses the same file names and expects the same exact listing, so the folder
    // has to be emptied.
    for (const std::string& name : NamesIn(work)) std::filesystem::remove(work + name);
  }
}

TEST(OstrelBuildVCD, ProgressMovesWhileTheImageIsWritten) {
  Library library;
  TempDir temp, tools;
  const auto mpg = MakeProgramStream(Disc::VCD, temp.Path(), "clip");
  ASSERT_TRUE(mpg);
  ASSERT_TRUE(testsupport::WriteFile(temp / "Author.xml", VideoCdXml(Disc::VCD, "v", {*mpg})));
  Gate gate(tools / "gate");
  // The fake tool prints one scan line and one write line, then blocks on the gate, which holds
  // the build in mid-write while the test looks at the progress.
  ASSERT_TRUE(
      WriteFakeTool(tools.Path(), {"vcdxbuild",
                                   {"#scan[seq1-movie]: 10/20 (50%)", "#write[2/3]: 354/708 (50%)"},
                                   0,
                                   "",
                                   gate.Path(),
                                   0}));
  PathScope path(tools.Path(), false);
  std::int32_t result = -1;
  // Build runs on its own thread because it does not return until the tool ends. PATH is already
  // changed at this point, and result may be read only after get().
  auto build = std::async(std::launch::async, [&] {
    return library.Build(temp / "Author.xml", temp / "v.cue", temp / "v.bin", &result);
  });
  // This must not become an ASSERT. Leaving early would destroy the future before the gate, and
  // its destructor would wait for a build whose tool is still blocked.
  EXPECT_TRUE(WaitFor([&] {
    std::int32_t a = 0, b = 0;
    library.swp(&a, &b);
    return a == 100 && b == 50;
  }));
  EXPECT_EQ(library.Shown(), 50);
  gate.Open();
  EXPECT_EQ(build.get(), 0);  // the fake wrote no image
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(FileExists(temp / "v.cue") || FileExists(temp / "v.bin"));
}

TEST(OstrelBuildVCD, FailuresReturnZeroAndLeaveNoImage) {
  Library library;
  TempDir temp, noTools;
  const std::string work = temp / (kAwkwardName + "/");
  ASSERT_TRUE(ForceDirectories(work));
  const auto mpg = MakeProgramStream(Disc::SVCD, work, "SVCD_DISC_1");
  ASSERT_TRUE(mpg);
  ASSERT_TRUE(testsupport::WriteFile(temp / "good.xml", VideoCdXml(Disc::SVCD, "s", {*mpg})));
  // The first file exists and the second does not, so a check of the first file alone would miss
  // the failure.
  ASSERT_TRUE(testsupport::WriteFile(temp / "gone.xml",
                                     VideoCdXml(Disc::SVCD, "s", {*mpg, work + "gone.mpg"})));
  const std::string cue = work + "s.cue", bin = work + "s.bin";
  struct Case {
    const char* what;
    std::string xml, toolFolder;
    std::string reason;  // a part of the reason the library gives
  };
  // An empty tool folder leaves PATH alone. The last case makes PATH an empty folder, so vcdxbuild
  // cannot be found although the description is good.
  const std::vector<Case> cases = {
      {"missing MPEG file", temp / "gone.xml", "", "gone.mpg"},
      {"missing description", temp / "none.xml", "", "cannot find " + temp / "none.xml"},
      {"missing tool", temp / "good.xml", noTools.Path(), "cannot start vcdxbuild"},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that the library itself stored the 0 expected below.
    std::int32_t result = -1;
    ExpectCleanFailure(c.what, c.toolFolder, work, 0,
                       [&] { return library.Build(c.xml, cue, bin, &result); });
    EXPECT_EQ(result, 0);
    EXPECT_NE(std::string(library.lastError()).find(c.reason), std::string::npos)
        << c.what << ": " << library.lastError();
  }
  // A good build leaves no reason from the failure before it.
  std::int32_t result = -1;
  // This leaves s.cue and s.bin in the work folder, so the two cases below also check that a
  // refused call does not remove an earlier image.
  ASSERT_EQ(library.Build(temp / "good.xml", cue, bin, &result), 1);
  EXPECT_STREQ(library.lastError(), "");
  // A block whose path fills its field without a NUL, and no block at all.
  VCDBuildParams params;
  std::memset(&params, 0, sizeof params);
  std::strcpy(params.xmlPath, (temp / "good.xml").c_str());
  // The whole field is filled, so reading it as a C string would run on into whatever follows it.
  // The null result cell in the two calls below is part of the test as well.
  std::memset(params.cuePath, 'a', sizeof params.cuePath);
  std::strcpy(params.binPath, bin.c_str());
  ExpectCleanFailure("unterminated path", "", work, 0,
                     [&] { return library.build(0, "msg_lkVCDimager", &params, nullptr); });
  ExpectCleanFailure("no block", "", work, 0,
                     [&] { return library.build(0, "msg_lkVCDimager", nullptr, nullptr); });
}
