// The pipeline's worker thread: multiplexes one clip's elementary streams
// with the multiplexer library Vedivud.dll, or builds the DVD folder with the
// authoring library dvdauthor.dll (spumux on the main menu, then dvdauthor
// on RES/Author.xml). One job per worker; the end of a job is posted to the
// worker's window.
//
// Windows hold the current worker in the one holder handleMovieThread. A
// worker that a window asks to end is never waited for there: it finishes
// the job it is running and ends at its next look at the job code. The
// holder keeps owning it until it has ended, so that no worker outlives the
// program or the windows it reports to.
#pragma once

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/DiscType.h"
#include "outside/dvdauthor/DvdAuthor.h"
#include "platform/vcl/Thread.h"
#include "platform/win32/Library.h"
#include "platform/win32/Win32Types.h"

constexpr UINT WM_AUTHOR_DONE = 1234;
constexpr UINT WM_MUX_DONE = 1235;

// WM_MUX_DONE's wParam.
constexpr WPARAM MUX_DONE_NOT_RUN = 0;  // the library or an entry point was missing, or it raised
constexpr WPARAM MUX_DONE_RAN = 1;      // look at the output to know whether it wrote one
// WM_MUX_DONE's lParam: the multiplexer's argument count, which tells a
// DVD clip from an SVCD or VCD clip; 0 after a raise. A window posts itself
// MUX_DONE_MENU_STILL (with MUX_DONE_RAN) once its menu still is encoded.
constexpr LPARAM MUX_ARGC_DVD = 9;
constexpr LPARAM MUX_ARGC_CD = 7;
constexpr LPARAM MUX_DONE_RAISED = 0;
constexpr LPARAM MUX_DONE_MENU_STILL = 6;
// WM_AUTHOR_DONE's wParam.
constexpr WPARAM AUTHOR_DONE_FAILED = 0;
constexpr WPARAM AUTHOR_DONE_BUILT = 1;  // VIDEO_TS/VIDEO_TS.IFO of the destination exists

enum : int { JOB_IDLE = 100, JOB_AUTHOR = 210, JOB_MUX = 211 };

// A multiplex job: one clip's elementary streams into its program stream.
struct MuxJob {
  DiscType disc = DiscType::Dvd;
  QString output;
  QString video;
  QString audio;
};
// An authoring job: spumux on the main menu's description (when runSpumux
// is set) from the working folder's main menu still to its main menu with
// buttons, then dvdauthor on RES/Author.xml, which is to build `destination`.
struct AuthorJob {
  QString menuXml;
  bool runSpumux = true;
  QString workFolder;  // ends in "/"
  QString destination;
};
// What a worker is made for; one without a job idles until asked to end.
using MovieJob = std::variant<std::monostate, MuxJob, AuthorJob>;

class HandleMovieThread : public TThread {
 public:
  // Workers always start suspended, with their job set: the holder resumes
  // them once stored.
  explicit HandleMovieThread(HWND window, const MovieJob& job = {});
  ~HandleMovieThread() override;

  // The window that receives the job's report; 0 reports to nobody. A
  // window that stops a run clears it before it ends the worker.
  std::atomic<HWND> Window;
  std::atomic<int> JobCode{JOB_IDLE};
  // The authoring job runs spumux before dvdauthor.
  std::atomic<bool> RunSpumux{true};
  // The multiplexer runs.
  std::atomic<bool> MuxBusy{false};
  // Argument count of the multiplexer command line.
  std::atomic<int> MuxArgc{9};

  // Percent done of the running multiplex; nothing while none runs. Safe
  // from a timer on the GUI thread while the job frees the library.
  std::optional<int> MuxPosition();
  // Megabytes of VOB data the running authoring has written; nothing while
  // no authoring runs.
  std::optional<int> VobMegabytes();
  // Why the last job did not write its output (the tool's last line), empty
  // when it did or nothing is known.
  QString FailureReason();

  // Job fields, set before the worker starts.
  std::string MuxOutput, MuxVideo, MuxAudio;
  const char* MuxFormat = "8";
  std::string MenuXml;

 protected:
  void Execute() override;

 private:
  // The job's fields; JobCode is written last.
  void SetMuxJob(const MuxJob& job);
  void SetAuthorJob(const AuthorJob& job);
  void RunMuxJob();
  void RunAuthorJob();
  // spumux (when given) and dvdauthor; true when the DVD folder is there.
  bool Author(const LoadedLibrary& library, author_main_proc author, spumux_main_proc subpictures,
              const std::string& title, const std::string& titleSub);
  void Report(UINT message, WPARAM wParam, LPARAM lParam);
  void SetFailure(const std::string& reason);

  // The library entries the timers call, set and cleared under the lock so
  // that a read never overlaps the freeing of the library.
  std::mutex progressMutex_;
  using MuxPositionProc = int (*)();
  MuxPositionProc MuxGetPosition = nullptr;
  int* VobMBCounter = nullptr;
  std::string failure_;

  std::string workFolder_, destination_, authorXml_;
  // A job has been picked up and has not ended yet.
  std::atomic<bool> jobRunning_{false};
  friend class MovieThreadHolder;
  std::mutex waitMutex_;
  std::condition_variable wake_;
};

// The one holder of the current worker. Only the GUI thread uses it.
class MovieThreadHolder {
 public:
  MovieThreadHolder() = default;
  ~MovieThreadHolder();
  MovieThreadHolder(const MovieThreadHolder&) = delete;
  MovieThreadHolder& operator=(const MovieThreadHolder&) = delete;

  // The current worker; null when none is held.
  HandleMovieThread* get() const { return held_.get(); }
  HandleMovieThread* operator->() const { return held_.get(); }
  explicit operator bool() const { return held_ != nullptr; }

  // Ends the held worker (as EndHeld), then makes a worker for the window
  // with the job, holds it and resumes it.
  HandleMovieThread& StartNew(HWND window, const MovieJob& job = {});
  // Asks the held worker to end without waiting for it and clears the slot;
  // with silence its window is cleared first, so that it reports nothing
  // more. Nothing when no worker is held.
  void EndHeld(bool silence = false);
  // True while a worker, held or ended, has a job set or under way: a new
  // run must not start then, since that job still reads and writes the
  // run's files.
  bool JobsRunning();
  // Waits for every worker, held or ended, to end and frees them; the held
  // one is asked to end first.
  void JoinAll();

 private:
  // Frees the ended workers that have finished.
  void Reap();

  std::unique_ptr<HandleMovieThread> held_;
  std::vector<std::unique_ptr<HandleMovieThread>> ending_;
};

extern MovieThreadHolder handleMovieThread;
