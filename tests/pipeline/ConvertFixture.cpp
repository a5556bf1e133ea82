/*
 * Drives the convert window for the tests: fills the clip list, sets up a run, presses Start and
 * waits for the end. Clips are put in first, then Prepare chooses the disc type and the encoder,
 * and RunToEnd handles events until the run is over. Worker jobs can outlast a run, so
 * SettleWorkers waits for them separately.
 */
#include "tests/pipeline/ConvertFixture.h"

#include "platform/win32/FileSystem.h"

namespace converttest {

void ConvertWindow::TearDown() {
  // The window must not keep a pointer to the fixture's scripted encoder once the fixture goes.
  convert->Run().Encoder = &LinkedEncoder();
  handleMovieThread.JoinAll();
  ClipWindow::TearDown();
}

TKR_MovieImage* ConvertWindow::Put(const QString& path, double seconds, int width, int height) {
  return clipstest::AppendClip(path, seconds, width, height);
}

void ConvertWindow::Prepare(int discType, bool scriptedEncoder) {
  ForceDirectories(work);
  // A failed ASSERT leaves only Prepare; the calling test goes on.
  ASSERT_TRUE(convert->InitConvertProcess(false, discType));
  convert->SetWorkingFolder(QString::fromStdString(work));
  convert->VobInput = false;
  convert->ShowEngineChoice(true);
  if (scriptedEncoder)
    convert->Run().Encoder = &scripted;
  else
    ASSERT_TRUE(pipelinetest::RegisterReceivers());
}

::testing::AssertionResult ConvertWindow::RunToEnd() {
  convert->suiImageButton_StartClick();
  if (pipelinetest::WaitForEvents([this] { return !convert->Running(); }))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the run has not ended; its log:\n"
                                       << LogLines().join('\n').toStdString();
}

QStringList ConvertWindow::LogLines() const {
  return convert->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
}

::testing::AssertionResult ConvertWindow::SettleWorkers() {
  // Joined only once their jobs have ended: a job that never ends fails
  // the test here rather than holding it until the program is killed.
  if (!pipelinetest::WaitForEvents([] { return !handleMovieThread.JobsRunning(); }))
    return ::testing::AssertionFailure() << "a worker's job has not ended; the run's log:\n"
                                         << LogLines().join('\n').toStdString();
  handleMovieThread.JoinAll();
  // Handles the messages the workers posted before they ended, so late reports show in the log.
  pipelinetest::DrainEvents();
  return ::testing::AssertionSuccess();
}

}  // namespace converttest
