// The state behind the library's entry points: the settings of the next
// clip, the opened source, and the run in progress with its thread.
//
// Entry points come from the caller's GUI thread; the run's thread posts
// WM_ENCODER_DONE. A run that is stopped, or replaced by a new set-up before
// it ended, posts nothing.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "outside/encoder/ClipSource.h"
#include "outside/encoder/EncoderDll.h"

namespace encoder {

class EncoderSession {
 public:
  EncoderSession();
  ~EncoderSession();
  EncoderSession(const EncoderSession&) = delete;
  EncoderSession& operator=(const EncoderSession&) = delete;

  // The library's single session.
  static EncoderSession& Instance();

  void SetWindow(HWND window);
  void SetAspect(int aspectIndex);
  void SetParams(const EncoderParams& params);
  bool BuildEncoder();
  bool BuildGraph();
  bool InitCpu();
  void SetRange(double start, double end);
  bool Run();
  EncoderInfo Info() const;
  void Stop();
  // Why the last run failed; empty when it did not.
  std::string LastError() const;

 private:
  struct ActiveRun;

  void EndRun();
  void Execute(ActiveRun* run);
  bool Report(ActiveRun* run, LPARAM result, const std::string& error);
  bool CheckRange(std::string* error) const;

  mutable std::mutex mutex_;
  HWND window_ = 0;
  int aspect_ = Aspect4x3;
  std::optional<EncoderParams> params_;
  std::optional<EncodeSettings> settings_;
  std::unique_ptr<ClipSource> source_;
  std::string setupError_;
  int threads_ = 1;
  double start_ = 0.0;
  double end_ = 0.0;
  std::unique_ptr<ActiveRun> run_;
  // Progress of the last run, kept after it ended.
  EncodeProgress lastProgress_;
  std::string lastError_;
};

}  // namespace encoder
