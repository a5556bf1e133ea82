#include "tests/pipeline/ConvertFixture.h"

#include "platform/win32/FileSystem.h"

namespace converttest {

void ConvertWindow::TearDown() {
  convert->Run().Encoder = &LinkedEncoder();
  handleMovieThread.JoinAll();
  ClipWindow::TearDown();
}

TKR_MovieImage* ConvertWindow::Put(const QString& path, double seconds, int width, int height) {
  return clipstest::AppendClip(path, seconds, width, height);
}

void ConvertWindow::Prepare(int discType, bool scriptedEncoder) {
  ForceDirectories(work);
  ASSERT_TRUE(convert->InitConvertProcess(false, discType));
  convert->SetWorkingFolder(QString::fromStdString(work));
  convert->VobInput = false;
  convert->ShowEngineChoice(true);
  if (scriptedEncoder)
    convert->Run().Encoder = &scripted;
  else
    ASSERT_TRUE(pipelinetest::RegisterReceivers());
}

bool ConvertWindow::RunToEnd() {
  convert->suiImageButton_StartClick();
  return pipelinetest::WaitForEvents([this] { return !convert->Running(); }, 300000);
}

QStringList ConvertWindow::LogLines() const {
  return convert->Memo1->toPlainText().split('\n', Qt::SkipEmptyParts);
}

void ConvertWindow::SettleWorkers() {
  handleMovieThread.JoinAll();
  pipelinetest::DrainEvents();
}

}  // namespace converttest
