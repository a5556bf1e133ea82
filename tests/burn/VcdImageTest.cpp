// The videocd description and the image step: the description against a
// golden file, fed with MPEG files made at test time to the real imaging
// library on its thread; the image it leaves read by the program's cue
// reader and by vcd-info; the step's failures and its abandonment with a
// stand-in library.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <cstring>

#include "burn/ThreadVCDImager.h"
#include "burn/VcdXml.h"
#include "burn/scsi/mbCueBurner.h"
#include "core/XmlEscape.h"
#include "platform/win32/FileSystem.h"
#include "tests/burn/BurnTestSupport.h"
#include "tests/burn/fake/FakeVcd.h"
#include "tests/outside/OutsideFixtures.h"

namespace {

using outsidetest::Disc;
using testsupport::TempDir;
using testsupport::TempProgramFolder;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The lines of a text, so that a failed comparison shows the lines that differ.
std::vector<std::string> Lines(const QByteArray& bytes) {
  std::vector<std::string> lines;
  // Splitting at CRLF alone keeps a bare line feed inside its line, so a wrong line ending shows
  // up as a difference. A text that ends in CRLF gives an empty last string.
  for (const QString& line : QString::fromUtf8(bytes).split("\r\n"))
    lines.push_back(line.toStdString());
  return lines;
}

// The golden description with the folder of its MPEG files filled in.
QByteArray Golden(const std::string& name, const QString& folder) {
  QByteArray text = QByteArray::fromStdString(
      testsupport::ReadFile(testsupport::SourceFolder() + "/tests/burn/golden/" + name));
  // The folder goes in escaped because the golden text is XML and the folder names used here hold
  // characters such as & and '.
  return text.replace("@FOLDER@", XmlEscape(folder).toUtf8());
}

// Runs the image step to its end; false when the end never came.
bool BuildToEnd(VcdImageStep& step, const QString& xml, const QString& cue, const QString& bin,
                VcdImageStep::Result& result) {
  bool ended = false;
  result = step.Begin(7, xml, cue, bin, [&] { ended = true; });
  // A refused start also returns true, since no end is to be awaited then. The caller has to look
  // at result to tell a finished build from one that did not start.
  if (result != VcdImageStep::Result::Started) return true;
  return burntest::PumpUntil([&] { return ended; });
}

}  // namespace

TEST(VideoCdDescription, VolumeIdIsLowerCaseCutToTenAndTrimmed) {
  // "Summer Holiday" becomes "summer holiday", of which ten characters are left, "summer hol"; the
  // twelve of "VCD_DISC_100" lose their last two. The trim takes control characters such as \x01
  // and \x1f at the ends as well as spaces, while the tab inside "Ab\tC" stays.
  const std::pair<QString, QString> cases[] = {
      {"SVCD_DISC", "svcd_disc"}, {"Summer Holiday", "summer hol"}, {"", ""},
      {"  Ab\tC  ", "ab\tc"},     {"VCD_DISC_100", "vcd_disc_1"},   {"\x01Zz\x1f", "zz"},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(VcdVolumeId(text), id) << text.toStdString();
}

TEST(VideoCdDescription, MatchesTheGoldenFileWithEveryValueEscaped) {
  const QString folder = "/w/Tom & Jerry's/";
  VideoCdModel model;
  model.discType = DiscType::Svcd;
  model.volumeId = VcdVolumeId("Tom & J's Disc");
  model.mpegFiles = {folder + "clip 1 & <one>.mpg", folder + "Jerry's \"best\".mpg",
                     folder + "Łódź 東京.mpg"};
  // The comparison by lines gives a readable failure; the one of the bytes after it catches what
  // decoding the text as UTF-8 could smooth over.
  EXPECT_EQ(Lines(VideoCdXml(model)), Lines(Golden("videocd_svcd.xml", folder)));
  EXPECT_EQ(VideoCdXml(model), Golden("videocd_svcd.xml", folder));

  // VCD differs in its root element only.
  model.discType = DiscType::Vcd;
  std::vector<std::string> vcd = Lines(Golden("videocd_svcd.xml", folder));
  // The root element is expected as the third line of the golden file, so a line added above it
  // there has to move this index too.
  vcd[2] =
      "<videocd xmlns=\"http://www.gnu.org/software/vcdimager/1.0/\" class=\"vcd\" "
      "version=\"2.0\">";
  EXPECT_EQ(Lines(VideoCdXml(model)), vcd);
}

TEST(VideoCdDescription, SavingReplacesAnOldFileAndFindsMissingFiles) {
  TempDir dir;
  const QString path = Q(dir / "Author.xml");
  // An old file of 5000 bytes shows whether saving cuts the file: writing a shorter text over its
  // start would leave a tail of x and fail the comparison.
  ASSERT_TRUE(testsupport::WriteFile(dir / "Author.xml", std::string(5000, 'x')));
  VideoCdModel model;
  model.volumeId = "vcd_disc";
  model.mpegFiles = {Q(dir / "a.mpg")};
  ASSERT_TRUE(SaveVideoCdXml(path, model));
  EXPECT_EQ(QByteArray::fromStdString(testsupport::ReadFile(dir / "Author.xml")),
            VideoCdXml(model));
  EXPECT_FALSE(SaveVideoCdXml(Q(dir / "no such folder/Author.xml"), model));

  ASSERT_TRUE(testsupport::WriteFile(dir / "a.mpg", "a"));
  // The result is an index into the list, not a count: a.mpg exists, b.mpg and c.mpg do not, so
  // the answer is 1. When no file is missing it is -1, and an empty path counts as missing.
  EXPECT_EQ(FirstMissingFile({Q(dir / "a.mpg"), Q(dir / "b.mpg"), Q(dir / "c.mpg")}), 1);
  EXPECT_EQ(FirstMissingFile({Q(dir / "a.mpg")}), -1);
  EXPECT_EQ(FirstMissingFile({QString()}), 0);
  EXPECT_EQ(MissingMpegText("/w/b.mpg"), "Can not find \n/w/b.mpg. \nProcess is terminated!");
  EXPECT_EQ(ImageCuePath("/w/", "summer hol", DiscType::Svcd), "/w/summer hol.cue");
  // Without a volume id the files are named by the disc type, never by
  // their extension alone, which would hide them.
  EXPECT_EQ(ImageBinPath("/w/", "", DiscType::Svcd), "/w/SVCD_DISC.bin");
  EXPECT_EQ(ImageCuePath("/w/", "", DiscType::Vcd), "/w/VCD_DISC.cue");
}

// The golden description itself, over MPEG files of its names, goes
// through the real imaging library for SVCD; the same for VCD with the
// other root element.
TEST(VcdImageStep, BuildsImagesThatTheCueReaderAndVcdInfoRead) {
  TempProgramFolder program;
  TempDir temp;
  // The folder ends in a slash because the path functions and the golden text put the file name
  // straight after it.
  const std::string work = temp / (outsidetest::kAwkwardName + " work/");
  ASSERT_TRUE(ForceDirectories(work));
  ASSERT_TRUE(QDir().mkpath(Q(program.Path()) + "RES"));
  const QString xml = Q(program.Path()) + "RES/Author.xml";
  for (Disc disc : {Disc::SVCD, Disc::VCD}) {
    SCOPED_TRACE(disc == Disc::SVCD ? "SVCD" : "VCD");
    VideoCdModel model;
    model.discType = disc == Disc::SVCD ? DiscType::Svcd : DiscType::Vcd;
    // The first ten characters of this title end in a space, "tom & j's ", and vcd-info is
    // expected below to show the nine before it.
    model.volumeId = VcdVolumeId("Tom & J's Disc");
    for (const char* stem : {"clip 1 & <one>", "Jerry's \"best\"", "Łódź 東京"}) {
      const auto made = outsidetest::MakeProgramStream(disc, work, stem);
      ASSERT_TRUE(made) << stem;
      model.mpegFiles << Q(*made);
    }
    ASSERT_TRUE(SaveVideoCdXml(xml, model));
    if (disc == Disc::SVCD) {
      // The stems above are the file names of the golden description, so with the work folder
      // filled in the saved file has to match it byte for byte.
      ASSERT_EQ(QByteArray::fromStdString(testsupport::ReadFile(xml.toStdString())),
                Golden("videocd_svcd.xml", Q(work)));
    }
    const QString cue = ImageCuePath(Q(work), "summer hol", model.discType);
    const QString bin = ImageBinPath(Q(work), "summer hol", model.discType);

    VcdImageStep step;
    VcdImageStep::Result result;
    ASSERT_TRUE(BuildToEnd(step, xml, cue, bin, result));
    ASSERT_EQ(result, VcdImageStep::Result::Started);
    // Once the end has been reported the step is idle again, and its progress is back at 0 instead
    // of staying at the last value.
    EXPECT_FALSE(step.Building());
    EXPECT_EQ(step.Progress(), 0);

    // The cue file is read as it stands by the burner's own reader.
    TCueBurner burner;
    ASSERT_TRUE(burner.LoadCueFile(cue.toStdString())) << burner.ErrorText;
    ASSERT_EQ(burner.Files().size(), 1u);
    EXPECT_EQ(burner.Files()[0]->FileName, bin.toStdString());
    // Size counts raw CD sectors of 2352 bytes. The product equals the file size only if the bin
    // file holds whole sectors and the reader counted each of them.
    EXPECT_EQ(burner.Files()[0]->Size * 2352, std::int64_t(FileSize(bin.toStdString()).value()));
    EXPECT_EQ(burner.Files()[0]->Tracks.size(), 4u);  // the data track, then one per file

    // vcd-info checks the image independently of the program's own reader: it has to recognise the
    // disc type from the image itself and find the volume id that was put into the description.
    const auto info = outsidetest::RunProgram(
        "vcd-info",
        {"--no-banner", "--show-format", "--show-pvd=vol", "--cue-file=" + cue.toStdString()});
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find(disc == Disc::SVCD ? "SVCD detected" : "VCD 2.0 detected"),
              std::string::npos)
        << info.output;
    EXPECT_NE(info.output.find("volume id: `tom & j's'"), std::string::npos) << info.output;
    // Both rounds use the same file names, so everything made here is deleted; otherwise the VCD
    // round could pass on what the SVCD round left behind.
    for (const QString& file : model.mpegFiles) ASSERT_TRUE(DeleteFile(file.toStdString()));
    ASSERT_TRUE(DeleteFile(cue.toStdString()) && DeleteFile(bin.toStdString()));
  }
}

TEST(VcdImageStep, RefusedStartsLeaveNoThreadAndSayWhy) {
  TempProgramFolder program;
  VcdImageStep step;
  bool ended = false;
  const auto begin = [&](const QString& cue) {
    return step.Begin(7, "/x/Author.xml", cue, "/x/a.bin", [&] { ended = true; });
  };

  // The path has 3 + 251 + 4 = 258 characters, which would fit a field of 260 with its terminator.
  // Each é takes two bytes in UTF-8, though, which makes 509 bytes, so the limit has to be checked
  // on bytes and not on characters.
  EXPECT_EQ(begin("/x/" + QString(251, QChar(0x00e9)) + ".cue"), VcdImageStep::Result::PathTooLong);
  auto placed = burntest::PlaceLibrary(program.Path(), burntest::FakeVcdWithoutProgress(),
                                       "OstrelVCDDLL.dll");
  EXPECT_EQ(begin("/x/a.cue"), VcdImageStep::Result::NoProgressEntry);
  EXPECT_FALSE(step.Building());
  // The count is read from the placed library itself: the start was refused before its build entry
  // was called.
  EXPECT_EQ(placed.Proc<fakevcd::FakeVcdControl* (*)()>("FakeVcd_Control")()->Calls(), 0);
  // An end queued by mistake would arrive only with the event loop, so the loop runs once before
  // the flag is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ended);

  EXPECT_EQ(VcdImageStep::FailureText(VcdImageStep::Result::NoLibrary),
            "Can't get the OstrelVCDDLL.dll to work,you need to reinstall the Lumora DVD "
            "Author!");
  EXPECT_EQ(VcdImageStep::FailureText(VcdImageStep::Result::NoProgressEntry),
            "Can't get the OstrelVCDDLL.dll to work,Please reinstall the Lumora DVD Author!");
}

TEST(VcdImageStep, HandsTheLibraryItsBlockAndShowsItsProgress) {
  TempProgramFolder program;
  auto placed =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdLibrary(), "OstrelVCDDLL.dll");
  auto* fake = placed.Proc<fakevcd::FakeVcdControl* (*)()>("FakeVcd_Control")();
  // The hold has to be set before Begin. A build that is not held runs straight through, and the
  // wait for Waiting below would time out.
  fake->Hold();
  fake->SetProgress(100, 40);
  VcdImageStep step;
  int ends = 0;
  const QString cue = "/w/Łódź/summer hol.cue";
  ASSERT_EQ(step.Begin(42, "/p/RES/Author.xml", cue, "/w/Łódź/summer hol.bin", [&] { ++ends; }),
            VcdImageStep::Result::Started);
  ASSERT_TRUE(burntest::PumpUntil([&] { return fake->Waiting(); }));
  EXPECT_TRUE(step.Building());
  EXPECT_EQ(step.Progress(), 40);
  fake->SetProgress(30, 20);
  // Both values go into the percentage: 30 and 20 show as their sum, 50, whereas 100 and 40 showed
  // as 40 above, so it is neither the second value alone nor a plain sum.
  EXPECT_EQ(step.Progress(), 50);

  // LastCall returns a copy of the block taken when the build was entered, so the checks below do
  // not depend on the step keeping its own block alive.
  const fakevcd::BuildCall call = fake->LastCall();
  EXPECT_EQ(call.window, 42);
  EXPECT_EQ(call.messageName, "msg_lkVCDimager");
  EXPECT_TRUE(call.resultCellGiven);
  // Reads raw bytes of the 816-byte block. The offsets checked are 0 for the description, 264 for
  // the cue path and 524 for the bin path; the bytes 260 to 263 and the last 32, from 784 on, have
  // to be zero.
  const auto field = [&](std::size_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(call.block.data() + offset), size);
  };
  const std::string cueBytes = cue.toStdString();
  // The path has 17 characters and the eighteenth byte is its terminator. The explicit length
  // keeps that zero byte in the string.
  EXPECT_EQ(field(0, 18), std::string("/p/RES/Author.xml\0", 18));
  EXPECT_EQ(field(260, 4), std::string(4, '\0'));
  EXPECT_EQ(field(264, cueBytes.size() + 1), cueBytes + '\0');
  // Ł is the two bytes C5 81 in UTF-8, so five bytes cover "/w/" and the first letter of the
  // folder.
  EXPECT_EQ(field(524, 5), "/w/\xc5\x81");
  EXPECT_EQ(field(784, 32), std::string(32, '\0'));
  // The cue path takes 25 bytes, and the other 235 of its field have to be zero, with no remains
  // of earlier memory.
  EXPECT_EQ(field(264 + cueBytes.size(), 260 - cueBytes.size()),
            std::string(260 - cueBytes.size(), '\0'));

  fake->Release();
  ASSERT_TRUE(burntest::PumpUntil([&] { return ends == 1; }));
  EXPECT_FALSE(step.Building());
  EXPECT_EQ(step.Progress(), 0);
  // Another pass of the event loop would deliver a second end, if one had been queued.
  QCoreApplication::processEvents();
  EXPECT_EQ(ends, 1);
}

TEST(VcdImageStep, AMissingBuildEntryEndsTheStepWithoutAnImage) {
  TempProgramFolder program;
  auto placed =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdWithoutBuild(), "OstrelVCDDLL.dll");
  TempDir work;
  VcdImageStep step;
  VcdImageStep::Result result;
  ASSERT_TRUE(BuildToEnd(step, "/p/RES/Author.xml", Q(work / "a.cue"), Q(work / "a.bin"), result));
  // The missing entry does not refuse the start, and the end is reported as for a finished build.
  // The callback therefore says nothing about success; the absent cue file does.
  EXPECT_EQ(result, VcdImageStep::Result::Started);
  EXPECT_FALSE(FileExists(work / "a.cue"));
}

TEST(VcdImageStep, AnAbandonedBuildNeverCallsBackAndANewOneRunsBesideIt) {
  TempProgramFolder program;
  auto placed =
      burntest::PlaceLibrary(program.Path(), burntest::FakeVcdLibrary(), "OstrelVCDDLL.dll");
  auto* fake = placed.Proc<fakevcd::FakeVcdControl* (*)()>("FakeVcd_Control")();
  fake->Hold();
  VcdImageStep step;
  int firstEnds = 0, secondEnds = 0;
  ASSERT_EQ(step.Begin(1, "/p/a.xml", "/w/a.cue", "/w/a.bin", [&] { ++firstEnds; }),
            VcdImageStep::Result::Started);
  ASSERT_TRUE(burntest::PumpUntil([&] { return fake->Waiting(); }));
  // Abandoning does not wait for the library, whose build is still held at this point, yet the
  // step counts as idle at once and can begin again.
  step.Abandon();
  EXPECT_FALSE(step.Building());
  EXPECT_EQ(step.Progress(), 0);

  ASSERT_EQ(step.Begin(1, "/p/a.xml", "/w/a.cue", "/w/a.bin", [&] { ++secondEnds; }),
            VcdImageStep::Result::Started);
  // Two calls while the hold still stands mean that the second build entered the library before
  // the first had left it.
  ASSERT_TRUE(burntest::PumpUntil([&] { return fake->Calls() == 2; }));
  fake->Release();
  // Waiting until the step has no jobs left gives the abandoned build time to end as well; a check
  // of firstEnds before that would prove little.
  ASSERT_TRUE(burntest::PumpUntil([&] { return secondEnds == 1 && !step.HasJobs(); }));
  EXPECT_EQ(firstEnds, 0);
}
