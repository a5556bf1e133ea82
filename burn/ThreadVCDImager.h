// The image step of an SVCD or VCD run: the imaging library OstrelVCDDLL.dll
// builds the CUE/BIN image that the videocd description names, on a thread
// of its own, while the window polls its progress; the step's end is handed
// to the window on the GUI thread.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "outside/vcdimager/OstrelVCD.h"
#include "platform/vcl/Thread.h"
#include "platform/win32/Library.h"

// True when the path fits a path field of the parameter block (shorter than
// 260 bytes in UTF-8, its NUL included).
bool FitsVcdPathField(const QString& path);

// Builds one image: Execute calls the library's OstrelBuildVCD and returns
// when the image is complete or has failed. The library stays loaded by its
// owner until the thread has ended.
class ThreadVCDImager : public TThread {
 public:
  ThreadVCDImager(HMODULE library, HWND window, QString xmlPath, QString cuePath, QString binPath,
                  std::int32_t* resultCell);
  ~ThreadVCDImager() override;

  const char* MessageName = nullptr;
  std::int32_t* ResultCell;  // the library may fill it; nobody reads it
  HMODULE Library;
  OstrelBuildVCDProc BuildVCD = nullptr;
  HWND Window;
  QString XmlPath;
  QString CuePath;
  QString BinPath;

  // After the end: why no image was built, in the imaging library's words;
  // empty when it was built or the library gave no reason.
  QString FailureReason() const { return failure_; }

 protected:
  void Execute() override { BuildImage(XmlPath, CuePath, BinPath); }

 private:
  // Ends without an image when the message name cannot be registered, the
  // entry point is missing or a path does not fit its field.
  void BuildImage(const QString& xml, const QString& cue, const QString& bin);

  VCDBuildParams params_{};
  QString failure_;
  std::int32_t result_ = 0;
};

// The image step as both burning windows run it: loads the library, starts
// the thread, polls the progress entry, and once the thread has ended clears
// the progress entry, frees the library and calls the window's end handler.
class VcdImageStep {
 public:
  enum class Result { Started, NoLibrary, NoProgressEntry, PathTooLong };

  VcdImageStep();
  // Joins a thread still building (its library call cannot be interrupted).
  ~VcdImageStep();
  VcdImageStep(const VcdImageStep&) = delete;
  VcdImageStep& operator=(const VcdImageStep&) = delete;

  // Starts building; onEnd runs on the GUI thread once the thread has ended
  // (the image may or may not be there). beforeStart runs once the library
  // is loaded, just before the thread starts. Anything but Started leaves no
  // library loaded and no thread.
  Result Begin(HWND window, const QString& xmlPath, const QString& cuePath, const QString& binPath,
               std::function<void()> onEnd, const std::function<void()>& beforeStart = {});
  // The window's run ended while the image was being built: the thread
  // finishes on its own, then frees its library and runs afterEnd instead
  // of onEnd.
  void Abandon(std::function<void()> afterEnd = {});

  // True while the progress entry is set (between Begin and the end).
  bool Building() const { return current_ && current_->getSwp != nullptr; }
  // The progress the windows show: a + b, minus 100 when above 100; 0 when
  // no image is being built.
  int Progress() const;
  // Why the image of the build that ended last was not built; empty when it
  // was or the library gave no reason.
  QString LastFailure() const { return lastFailure_; }
  // True while a thread of this step, current or abandoned, has not ended.
  bool HasJobs() const { return current_ || !abandoned_.empty(); }
  // The program quits: the imaging tool of every thread still building is
  // ended (a library that cannot end it is waited for), and each thread
  // that has ended gets its end handled here and now, with no event loop
  // to bring it. True once no thread is left. Asked again until then, so
  // that a tool that started meanwhile is ended too.
  bool EndJobs();

  // The log lines of a refused start.
  static QString FailureText(Result result);

 private:
  struct Job {
    LoadedLibrary library;
    GetSWPProc getSwp = nullptr;
    std::function<void()> onEnd;
    std::unique_ptr<ThreadVCDImager> thread;
  };
  void Ended(Job* job);

  std::shared_ptr<Job> current_;
  QString lastFailure_;
  std::vector<std::shared_ptr<Job>> abandoned_;
};
