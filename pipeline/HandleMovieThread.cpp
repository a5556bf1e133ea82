/*
 * Runs one multiplex or one authoring job on a worker thread, loading the job's library for it and
 * freeing it before the end is posted to the window. The constructor copies the job into the
 * fields; Execute polls JobCode, runs the job, and the job sets the code back to idle before it
 * posts. Timers read progress through pointers into the loaded library, so these are set and
 * cleared under progressMutex_ while the library is still there. The holder keeps one current
 * worker and a list of workers asked to end, which it frees once they have finished.
 */
#include "pipeline/HandleMovieThread.h"

#include <array>
#include <chrono>
#include <cstring>

#include "core/Burnpubfunction.h"
#include "core/DiscFiles.h"
#include "outside/dvdauthor/DvdAuthor.h"
#include "outside/vedivud/Vedivud.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"

MovieThreadHolder handleMovieThread;

namespace {

// The closing NUL takes one byte, so a path for the multiplexer may have at most 255 bytes and one
// for the authoring library at most 511.
constexpr std::size_t kMuxBuffer = 256;
constexpr std::size_t kAuthorBuffer = 512;

// A zeroed caller buffer of N bytes for a library; Fill refuses a text that
// would not fit with its closing NUL, so nothing is ever cut or overrun.
template <std::size_t N>
struct TextBuffer {
  std::array<char, N> data{};
  bool Fill(const std::string& text) {
    if (text.size() >= N) return false;
    std::memcpy(data.data(), text.data(), text.size());
    return true;
  }
  char* get() { return data.data(); }
};

// The optional entry through which a library tells why its last call on
// this thread wrote nothing.
std::string LastLibraryError(const LoadedLibrary& library, const char* entry) {
  // A missing entry and a null text both give an empty string, which the callers treat as no
  // reason known. The text is copied, so it outlives the library.
  auto lastError = library.Proc<const char* (*)()>(entry);
  const char* text = lastError != nullptr ? lastError() : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

bool NonEmptyFile(const std::string& path) { return FileSize(path).value_or(0) > 0; }

}  // namespace

HandleMovieThread::HandleMovieThread(HWND window, const MovieJob& job) : Window(window) {
  if (const auto* mux = std::get_if<MuxJob>(&job)) SetMuxJob(*mux);
  if (const auto* author = std::get_if<AuthorJob>(&job)) SetAuthorJob(*author);
}

// The join belongs here: Execute uses this class's fields, which are already gone when the base
// destructor runs.
HandleMovieThread::~HandleMovieThread() { EndAndJoin(); }

void HandleMovieThread::SetMuxJob(const MuxJob& job) {
  MuxArgc = IsDvd(job.disc) ? MUX_ARGC_DVD : MUX_ARGC_CD;
  MuxFormat = job.disc == DiscType::Svcd ? "4" : job.disc == DiscType::Vcd ? "1" : "8";
  MuxOutput = job.output.toStdString();
  MuxVideo = job.video.toStdString();
  MuxAudio = job.audio.toStdString();
  JobCode = JOB_MUX;
}

void HandleMovieThread::SetAuthorJob(const AuthorJob& job) {
  MenuXml = job.menuXml.toStdString();
  RunSpumux = job.runSpumux;
  workFolder_ = job.workFolder.toStdString();
  destination_ = job.destination.toStdString();
  // The description's path comes from the resource folder and not from the job, so Author.xml must
  // be complete there before the worker starts.
  authorXml_ = AuthorXmlPath(ResFolder()).toStdString();
  JobCode = JOB_AUTHOR;
}

std::optional<int> HandleMovieThread::MuxPosition() {
  std::lock_guard lock(progressMutex_);
  // The entry is called with the lock held. RunMuxJob needs the same lock to clear the pointer
  // before it frees the library, so the call cannot land in unloaded code. MuxBusy rules out the
  // moments when the pointer is set but no multiplex runs.
  if (!MuxBusy || MuxGetPosition == nullptr) return std::nullopt;
  return MuxGetPosition();
}

std::optional<int> HandleMovieThread::VobMegabytes() {
  std::lock_guard lock(progressMutex_);
  if (VobMBCounter == nullptr) return std::nullopt;
  return std::atomic_ref<int>(*VobMBCounter).load();
}

QString HandleMovieThread::FailureReason() {
  std::lock_guard lock(progressMutex_);
  return QString::fromStdString(failure_);
}

void HandleMovieThread::SetFailure(const std::string& reason) {
  std::lock_guard lock(progressMutex_);
  failure_ = reason;
}

void HandleMovieThread::Report(UINT message, WPARAM wParam, LPARAM lParam) {
  // Window is read once, so clearing it between the test and the post cannot lead to a post to
  // handle 0.
  if (HWND window = Window; window != 0) PostMessage(window, message, wParam, lParam);
}

void HandleMovieThread::Execute() {
  while (!Terminated()) {
    {
      std::unique_lock lock(waitMutex_);
      // Each round waits up to 100 ms before it looks at the job code. Terminated is tested only
      // between rounds, so a running job is never cut short, and a job already set is still taken
      // when the request to end comes during this wait.
      wake_.wait_for(lock, std::chrono::milliseconds(100));
    }
    const int job = JobCode;
    if (job != JOB_MUX && job != JOB_AUTHOR) continue;
    jobRunning_ = true;
    if (job == JOB_MUX)
      RunMuxJob();
    else
      RunAuthorJob();
    jobRunning_ = false;
  }
}

void HandleMovieThread::RunMuxJob() {
  const int argc = MuxArgc;
  SetFailure({});
  LoadedLibrary library("Vedivud.dll");
  auto mplex = library.Proc<MPlexProc>("MPlex");
  auto position = library.Proc<MUXGetPositionProc>("MUXGetPosition");
  if (mplex == nullptr || position == nullptr) {
    library.Reset();
    JobCode = JOB_IDLE;
    Report(WM_MUX_DONE, MUX_DONE_NOT_RUN, argc);
    return;
  }
  {
    std::lock_guard lock(progressMutex_);
    MuxGetPosition = position;
  }
  TextBuffer<kMuxBuffer> output, video, audio;
  bool ran = false, raised = false;
  if (output.Fill(MuxOutput) && video.Fill(MuxVideo) && audio.Fill(MuxAudio)) {
    char program[] = "LumoraDVDAuthor.exe", f[] = "-f", o[] = "-o", bigO[] = "-O", zero[] = "0";
    std::array<char, 2> format{MuxFormat[0], '\0'};
    // The count passed along decides how much of this is read: 9 for a DVD takes in "-O" and "0",
    // while 7 for an SVCD or VCD stops after the audio path.
    char* argv[9] = {program,     f,           format.data(), o,   output.get(),
                     video.get(), audio.get(), bigO,          zero};
    // With an older output gone, the size test after the run can only find what this multiplex
    // wrote.
    DeleteFile(MuxOutput);
    MuxBusy = true;
    try {
      ran = mplex(argc, argv) == 0;
    } catch (...) {
      raised = true;
    }
    MuxBusy = false;
    // The reason has to be fetched before library.Reset(), while the entry can still be called.
    if (!ran && !raised) SetFailure(LastLibraryError(library, "MUXGetLastError"));
  } else {
    SetFailure("The path of a stream is too long.");
  }
  {
    std::lock_guard lock(progressMutex_);
    MuxGetPosition = nullptr;
  }
  library.Reset();
  if (raised) {
    JobCode = JOB_IDLE;
    Report(WM_MUX_DONE, MUX_DONE_NOT_RUN, MUX_DONE_RAISED);
    return;
  }
  // The streams go only once the program stream is there: a failed
  // multiplex keeps them for another try.
  if (ran && NonEmptyFile(MuxOutput)) {
    DeleteFile(MuxVideo);
    DeleteFile(MuxAudio);
  } else if (FailureReason().isEmpty()) {
    SetFailure("The multiplexer wrote no output.");
  }
  JobCode = JOB_IDLE;
  Report(WM_MUX_DONE, MUX_DONE_RAN, argc);
}

void HandleMovieThread::RunAuthorJob() {
  SetFailure({});
  const QString work = QString::fromStdString(workFolder_);
  const std::string title = MainMenuStillPath(work).toStdString();
  const std::string titleSub = MainMenuVobPath(work).toStdString();
  DeleteFile(titleSub);
  const bool spumux = RunSpumux;
  bool built = false;
  LoadedLibrary library("dvdauthor.dll");
  auto counter = library.Proc<getVOBsMB_proc>("getVOBsMB");
  auto author = library.Proc<author_main_proc>("author_main");
  auto subpictures = library.Proc<spumux_main_proc>("spumux_main");
  // spumux_main is required only when the job asks for it; without it a job with runSpumux off can
  // still build.
  if (counter != nullptr && author != nullptr && (!spumux || subpictures != nullptr)) {
    {
      std::lock_guard lock(progressMutex_);
      VobMBCounter = counter();
    }
    built = Author(library, author, spumux ? subpictures : nullptr, title, titleSub);
    // This lock is released at the end of the block, so the timers see a null counter before the
    // library is freed.
    std::lock_guard lock(progressMutex_);
    VobMBCounter = nullptr;
  } else {
    SetFailure("dvdauthor.dll or one of its entries is missing.");
  }
  library.Reset();
  JobCode = JOB_IDLE;
  DeleteFile(titleSub);
  Report(WM_AUTHOR_DONE, built ? AUTHOR_DONE_BUILT : AUTHOR_DONE_FAILED, 0);
}

bool HandleMovieThread::Author(const LoadedLibrary& library, author_main_proc author,
                               spumux_main_proc subpictures, const std::string& title,
                               const std::string& titleSub) {
  if (subpictures != nullptr) {
    TextBuffer<kAuthorBuffer> menu, input, output;
    if (!menu.Fill(MenuXml) || !input.Fill(title) || !output.Fill(titleSub)) {
      SetFailure("The path of the menu is too long.");
      return false;
    }
    // A failed spumux only leaves its reason; dvdauthor is run all the same. The checks below keep
    // the first reason, so if both tools fail, the one from spumux is reported.
    if (subpictures(menu.get(), input.get(), output.get()) != 0)
      SetFailure(LastLibraryError(library, "getLastError"));
  }
  TextBuffer<kAuthorBuffer> description;
  if (!description.Fill(authorXml_)) {
    SetFailure("The path of Author.xml is too long.");
    return false;
  }
  const bool ran = author(description.get()) == 0;
  if (!ran && FailureReason().isEmpty()) SetFailure(LastLibraryError(library, "getLastError"));
  // A zero return is not enough: the IFO file must exist as well, and an empty destination never
  // counts as built.
  const bool built = ran && !destination_.empty() &&
                     FileExists(WithTrailingSlash(destination_) + "VIDEO_TS/VIDEO_TS.IFO");
  if (!built && FailureReason().isEmpty()) SetFailure("dvdauthor built no DVD folder.");
  return built;
}

MovieThreadHolder::~MovieThreadHolder() { JoinAll(); }

HandleMovieThread& MovieThreadHolder::StartNew(HWND window, const MovieJob& job) {
  // The previous worker is not silenced here, so a job it is still running reports to its own
  // window although it is no longer held.
  EndHeld();
  held_ = std::make_unique<HandleMovieThread>(window, job);
  held_->Resume();
  return *held_;
}

void MovieThreadHolder::EndHeld(bool silence) {
  Reap();
  if (!held_) return;
  if (silence) held_->Window = 0;
  held_->Terminate();
  ending_.push_back(std::move(held_));
}

bool MovieThreadHolder::JobsRunning() {
  Reap();
  auto busy = [](const std::unique_ptr<HandleMovieThread>& worker) {
    // Both are needed: a job not yet picked up shows only in JobCode, while one in its last steps
    // has already set the code to idle, though RunAuthorJob still deletes a file after that.
    return worker->JobCode != JOB_IDLE || worker->jobRunning_;
  };
  if (held_ && busy(held_)) return true;
  for (const auto& worker : ending_)
    if (busy(worker)) return true;
  return false;
}

void MovieThreadHolder::JoinAll() {
  // This moves the held worker into ending_, so the one loop covers every worker. It blocks for as
  // long as a running job takes.
  EndHeld();
  for (auto& worker : ending_) worker->WaitFor();
  ending_.clear();
}

void MovieThreadHolder::Reap() {
  std::erase_if(ending_, [](const std::unique_ptr<HandleMovieThread>& worker) {
    if (!worker->Finished()) return false;
    worker->WaitFor();
    return true;
  });
}
