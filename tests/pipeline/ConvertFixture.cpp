#include "tests/pipeline/ConvertFixture.h"

#include <algorithm>
#include <filesystem>

#include "platform/win32/FileSystem.h"
#include "platform/win32/Messages.h"

namespace converttest {

int ScriptedEncoder::Count(const std::string& call) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

std::function<void(const EncoderParams&, HWND)> WriteStreams(const outsidetest::Streams& streams,
                                                             LPARAM done) {
  return [streams, done](const EncoderParams& params, HWND window) {
    namespace fs = std::filesystem;
    fs::copy_file(streams.video, params.VideoPath, fs::copy_options::overwrite_existing);
    fs::copy_file(streams.audio, params.AudioPath, fs::copy_options::overwrite_existing);
    PostMessage(window, WM_ENCODER_DONE, 0, done);
  };
}

void ConvertWindow::TearDown() {
  convert->Encoder = &LinkedEncoder();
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
  if (scriptedEncoder) convert->Encoder = &scripted;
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
