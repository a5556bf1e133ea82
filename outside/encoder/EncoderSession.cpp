#include "outside/encoder/EncoderSession.h"

extern "C" {
#include <libavutil/cpu.h>
}

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/win32/Messages.h"

namespace encoder {

namespace {

// A set end may lie this far past the end the source reports: clip lengths
// are taken from the file's headers and rounded by the caller.
constexpr double kEndTolerance = 0.5;

// The reason goes also to the standard error stream, for whoever looks
// into a run that had no window.
void LogFailure(const std::string& reason) {
  std::fprintf(stderr, "ZUVIVIREZED.DLL: the clip was not encoded: %s\n", reason.c_str());
}

}  // namespace

struct EncoderSession::ActiveRun {
  HWND window = 0;
  std::unique_ptr<ClipSource> source;  // until played; reset under the session's mutex
  std::unique_ptr<ClipEncoder> engine;
  double start = 0.0;
  double end = 0.0;
  LPARAM doneCode = ENCODER_DONE_WHOLE;
  bool silenced = false;  // guarded by the session's mutex
  std::thread thread;
};

EncoderSession::EncoderSession() = default;

EncoderSession::~EncoderSession() { EndRun(); }

EncoderSession& EncoderSession::Instance() {
  static EncoderSession session;
  return session;
}

void EncoderSession::SetWindow(HWND window) {
  // A caller that sets up again has given up on the clip still running.
  EndRun();
  std::lock_guard lock(mutex_);
  window_ = window;
}

void EncoderSession::SetAspect(int aspectIndex) {
  std::lock_guard lock(mutex_);
  aspect_ = aspectIndex;
}

void EncoderSession::SetParams(const EncoderParams& params) {
  std::lock_guard lock(mutex_);
  params_ = params;
}

bool EncoderSession::BuildEncoder() {
  EndRun();
  std::lock_guard lock(mutex_);
  source_.reset();
  settings_.reset();
  setupError_.clear();
  start_ = end_ = 0.0;
  if (!params_) {
    setupError_ = "no parameters";
    return false;
  }
  settings_ = SettingsFromRecord(*params_, aspect_, &setupError_);
  return settings_.has_value();
}

bool EncoderSession::BuildGraph() {
  std::string path;
  int sampleRate = 0;
  {
    std::lock_guard lock(mutex_);
    if (!settings_) return false;
    path = settings_->sourcePath;
    sampleRate = settings_->sampleRate;
  }
  std::string error;
  std::unique_ptr<ClipSource> source = OpenGraphSource(path, sampleRate, &error);
  std::lock_guard lock(mutex_);
  source_ = std::move(source);
  if (!source_) setupError_ = error;
  return source_ != nullptr;
}

bool EncoderSession::InitCpu() {
  std::lock_guard lock(mutex_);
  threads_ = std::max(1, av_cpu_count());  // the cores this process may use
  return true;
}

void EncoderSession::SetRange(double start, double end) {
  std::lock_guard lock(mutex_);
  start_ = start;
  end_ = end;
}

bool EncoderSession::CheckRange(std::string* error) const {
  const double duration = source_->Duration();
  const bool whole = start_ == 0.0 && end_ == 0.0;
  if (whole) return true;
  if (!(start_ >= 0.0) || !(end_ >= 0.0) || (end_ > 0.0 && end_ <= start_)) {
    *error = "the range is not a range";
    return false;
  }
  if (duration > 0.0 && (start_ >= duration || end_ > duration + kEndTolerance)) {
    *error = "the range lies outside the clip";
    return false;
  }
  return true;
}

bool EncoderSession::Run() {
  EndRun();
  std::lock_guard lock(mutex_);
  auto run = std::make_unique<ActiveRun>();
  run->window = window_;
  std::string error = setupError_;
  if (!settings_ || !source_) {
    if (error.empty()) error = "the encoder was not built";
  } else if (CheckRange(&error)) {
    EncodeSettings settings = *settings_;
    settings.threads =
        CodingThreads(settings, threads_, source_->PictureWidth(), source_->PictureHeight());
    run->engine = std::make_unique<ClipEncoder>(settings);
    const double duration = source_->Duration();
    const double end = end_ > 0.0 ? std::min(end_, duration > 0.0 ? duration : end_) : duration;
    if (end > 0.0) run->engine->SetLength(end - start_);
    run->engine->SetPicturesExpected(source_->HasVideo());
    run->start = start_;
    run->end = end_;
    run->doneCode = start_ == 0.0 && end_ == 0.0 ? ENCODER_DONE_WHOLE : ENCODER_DONE_RANGE;
    run->source = std::move(source_);
  }
  lastProgress_ = EncodeProgress{};
  lastError_.clear();
  if (!run->engine) {
    // Nothing to run: the caller still gets its one message.
    LogFailure(error);
    lastError_ = error;
    PostMessage(run->window, WM_ENCODER_DONE, 0, ENCODER_FAILED);
    return false;
  }
  ActiveRun* active = run.get();
  run_ = std::move(run);
  active->thread = std::thread([this, active] { Execute(active); });
  return true;
}

void EncoderSession::Execute(ActiveRun* run) {
  std::string error;
  bool ok = run->engine->Open(&error) && run->source->Play(*run->engine, run->start, run->end);
  // A clip with a picture stream that gave no picture cannot be played.
  if (ok && run->source->HasVideo() && run->engine->PicturesReceived() == 0) ok = false;
  // The graph goes as soon as it has played: a finished run holds no file.
  std::unique_ptr<ClipSource> played;
  {
    std::lock_guard lock(mutex_);
    played = std::move(run->source);
  }
  played.reset();
  if (ok) ok = run->engine->Finish();
  if (!ok) {
    run->engine->Abandon();
    if (error.empty()) error = run->engine->Error();
    if (error.empty()) error = "the clip could not be played to its end";
  }
  Report(run, ok ? run->doneCode : ENCODER_FAILED, error);
}

bool EncoderSession::Report(ActiveRun* run, LPARAM result, const std::string& error) {
  std::lock_guard lock(mutex_);
  if (run->silenced) return false;
  if (result == ENCODER_FAILED) {
    LogFailure(error);
    lastError_ = error;
  }
  return PostMessage(run->window, WM_ENCODER_DONE, 0, result);
}

void EncoderSession::EndRun() {
  std::unique_ptr<ActiveRun> run;
  {
    std::lock_guard lock(mutex_);
    if (!run_) return;
    run = std::move(run_);
    run->silenced = true;
    if (run->source) run->source->Stop();
  }
  run->engine->Cancel();
  if (run->thread.joinable()) run->thread.join();
  run->engine->Abandon();
  std::lock_guard lock(mutex_);
  lastProgress_ = run->engine->Progress();
}

void EncoderSession::Stop() { EndRun(); }

std::string EncoderSession::LastError() const {
  std::lock_guard lock(mutex_);
  return lastError_;
}

EncoderInfo EncoderSession::Info() const {
  EncodeProgress progress;
  {
    std::lock_guard lock(mutex_);
    progress = run_ ? run_->engine->Progress() : lastProgress_;
  }
  EncoderInfo info{};
  info.Seconds = progress.seconds;
  info.FramesPerSecond = static_cast<float>(progress.framesPerSecond);
  info.Frame = static_cast<std::int32_t>(progress.frames);
  return info;
}

}  // namespace encoder
