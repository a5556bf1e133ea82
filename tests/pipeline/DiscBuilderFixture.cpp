/*
 * Drives a disc builder window through whole runs: clips are written to disk and appended to the
 * global project list, the window is set up for a disc type and started, and its events are pumped
 * until the run is over. The project and chapter lists are global and outlive the fixture, so both
 * construction and destruction empty them. Prepare has to come before RunToEnd, because it gives
 * the window its disc type and working folder. ResetProject lets one test go through several cases
 * with the same window.
 */
#include "tests/pipeline/DiscBuilderFixture.h"

#include <QCoreApplication>
#include <filesystem>

#include "burn/scsi/mbASPI.h"
#include "core/Burnpubfunction.h"
#include "pipeline/HandleMovieThread.h"
#include "platform/win32/Messages.h"

namespace pipelinetest {

DiscBuilderTest::DiscBuilderTest()
    : fileDrive_(root_ / "burned dvd.iso"),
      dvdImage_(fileDrive_.Path()),
      aspi_(burntest::PlaceLibrary(program_.Path(), burntest::SimulatedAspi(), "WNASPI32.DLL")) {
  EXPECT_TRUE(program_.Ready());
  sim_ = aspi_.Proc<sim::SimControl* (*)()>("SimDrive_Control")();
  sim_->Reset({sim::DriveConfig{}});
  work_ = QString::fromStdString(root_.Path()) + kAwkwardFolder + "/";
  clips_ = QString::fromStdString(root_.Path()) + "Clips & Co/";
  std::filesystem::create_directories(clips_.toStdString());
  CreateSystemFolders();
  LoadLanguageIniFor("English");
  MyMovieImage.Clear();
  MyDVDChapter.clear();
  form_ = std::make_unique<TKR_Video_DVD_Disc_Builder_Form>();
}

// The members outlive this body, so the window, the ASPI layer and the worker threads are finished
// with while the simulated library and the temporary folders still exist.
DiscBuilderTest::~DiscBuilderTest() {
  form_.reset();
  mbASPI::_DeInitializeASPI();
  handleMovieThread.JoinAll();
  MyDVDChapter.clear();
  MyMovieImage.Clear();
}

namespace {

// A clip of the project as probing describes a clip made at test time.
MovieClipData ClipData(const QString& path, const std::string& name, double seconds, int width,
                       int height) {
  // The index is the place the clip will take, so this has to run before the clip is appended:
  // with two clips in the list it is 2.
  MovieClipData data(MyMovieImage.Count());
  data.FileName = data.WideFileName = path;
  data.ClipName = data.OutputName = QString::fromStdString(name);
  data.FrameRate = 25;
  data.AudioLength = data.VideoLength = data.TotalLength = seconds;
  data.StartTime = 0;
  data.EndTime = static_cast<int>(seconds);
  data.AudioStreams = data.VideoStreams = 1;
  data.VideoWidth = width;
  data.VideoHeight = height;
  return data;
}

}  // namespace

// A failed ASSERT leaves this function only: the clip is not appended, yet the calling test goes
// on unless it checks for a fatal failure.
void DiscBuilderTest::AddClip(const std::string& name, double seconds,
                              const std::string& audioCodec, const std::string& subRip, int width,
                              int height) {
  const QString path = clips_ + QString::fromStdString(name);
  testsupport::ClipSpec spec;
  spec.seconds = seconds;
  spec.width = width;
  spec.height = height;
  spec.audioCodec = audioCodec;
  ASSERT_TRUE(testsupport::MakeClip(path.toStdString(), spec)) << name;
  MovieClipData data = ClipData(path, name, seconds, width, height);
  sources_ << path;
  if (!subRip.empty()) {
    data.SubtitleFile = path + ".srt";
    ASSERT_TRUE(testsupport::WriteFile(data.SubtitleFile.toStdString(), subRip));
    sources_ << data.SubtitleFile;
  }
  MyMovieImage.Append(std::make_unique<TKR_MovieImage>(nullptr, data));
}

void DiscBuilderTest::AddCutClip(const std::string& name, double seconds) {
  const QString path = clips_ + QString::fromStdString(name);
  testsupport::ClipSpec spec;
  spec.seconds = seconds;
  spec.audioCodec = "aac";
  ASSERT_TRUE(testsupport::MakeCutClip(path.toStdString(), spec, 0.5)) << name;
  sources_ << path;
  MyMovieImage.Append(
      std::make_unique<TKR_MovieImage>(nullptr, ClipData(path, name, seconds, 320, 240)));
}

void DiscBuilderTest::ResetProject() {
  MyDVDChapter.clear();
  MyMovieImage.Clear();
  std::filesystem::remove_all(work_.toStdString());
  std::filesystem::remove_all(clips_.toStdString());
  std::filesystem::create_directories(clips_.toStdString());
  sources_.clear();
  prompter_->messages.clear();
  prompter_->messageAnswers.clear();
  std::filesystem::remove(dvdImage_);
  sim_->Reset({sim::DriveConfig{}});
}

void DiscBuilderTest::Prepare(int discType, bool addMenu) {
  s_WorkFolderPath = work_;
  // The menu choices and the folder box are set after this call, so that they hold whatever it has
  // put there.
  ASSERT_TRUE(form_->InitDiscBuilder(discType));
  form_->MenuLanguage = 0;
  form_->AddMenu = addMenu;
  form_->suiEdit_WorkingFolder->setText(work_);
}

bool DiscBuilderTest::WaitUntil(const std::function<bool()>& condition,
                                std::chrono::milliseconds bound) {
  return WaitForEvents(condition, static_cast<int>(bound.count()));
}

::testing::AssertionResult DiscBuilderTest::RunToEnd() {
  form_->suiImageButton_StartClick();
  // A Start that was refused leaves no run on and also counts as success here, so a test has to
  // check the log or the disc as well.
  if (WaitUntil([this] { return !form_->RunOn(); })) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the run has not ended; its log:\n"
                                       << Log().join('\n').toStdString();
}

bool DiscBuilderTest::HandlePostedMessages() {
  // Posted messages are handled in the order they were posted.
  MessageLog marker;
  // A post that fails returns false at once instead of waiting 60 seconds for a message that
  // cannot come.
  return PostMessage(marker.Handle(), WM_USER, 0, 0) &&
         WaitUntil([&] { return !marker.messages.empty(); }, std::chrono::seconds(60));
}

QStringList DiscBuilderTest::Log() const {
  return form_->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
}

void DiscBuilderTest::ExpectLogInOrder(const QStringList& lines) const {
  const QStringList log = Log();
  qsizetype at = 0;
  for (const QString& line : lines) {
    // Searching on from behind the last match makes a repeated line need a second entry; a missing
    // line leaves the position alone, so later lines are still checked.
    const qsizetype found = log.indexOf(line, at);
    EXPECT_GE(found, 0) << "missing or out of order: " << line.toStdString() << "\nlog:\n"
                        << log.join('\n').toStdString();
    if (found >= 0) at = found + 1;
  }
}

QString DiscBuilderTest::Res() const { return ResFolder(); }

std::string DiscBuilderTest::SourcesFingerprint() const { return Fingerprint(sources_); }

}  // namespace pipelinetest
