/*
 * Builds a CUE/BIN image through the imaging library on a worker thread and keeps each build alive
 * until that thread has ended. Begin loads the library, looks up its progress entry, wires the end
 * handler and resumes the thread, which fills the parameter block and makes one blocking build
 * call. The GUI side meanwhile reads progress straight from the library. Both the current build
 * and the abandoned ones leave through Ended, which drops the progress entry, takes the failure
 * text, frees the library and then calls the owner's handler.
 */
#include "burn/ThreadVCDImager.h"

#include <QCoreApplication>
#include <cstring>

#include "platform/win32/Messages.h"

namespace {

constexpr const char* kLibraryName = "OstrelVCDDLL.dll";
constexpr const char* kMessageName = "msg_lkVCDimager";
constexpr std::size_t kPathField = sizeof(VCDBuildParams::xmlPath);

// Copies the path with its NUL; false when it does not fit.
bool CopyPath(char (&field)[kPathField], const QString& path) {
  const QByteArray bytes = path.toUtf8();
  if (std::size_t(bytes.size()) >= kPathField) return false;
  std::memcpy(field, bytes.constData(), std::size_t(bytes.size()) + 1);
  return true;
}

}  // namespace

bool FitsVcdPathField(const QString& path) {
  return std::size_t(path.toUtf8().size()) < kPathField;
}

ThreadVCDImager::ThreadVCDImager(HMODULE library, HWND window, QString xmlPath, QString cuePath,
                                 QString binPath, std::int32_t* resultCell)
    : ResultCell(resultCell),
      Library(library),
      Window(window),
      XmlPath(std::move(xmlPath)),
      CuePath(std::move(cuePath)),
      BinPath(std::move(binPath)) {}

// Joins here, while the paths and the parameter block that Execute works on still exist; they are
// gone by the time the base destructor runs.
ThreadVCDImager::~ThreadVCDImager() { EndAndJoin(); }

void ThreadVCDImager::BuildImage(const QString& xml, const QString& cue, const QString& bin) {
  MessageName = kMessageName;
  if (RegisterWindowMessage(MessageName) == 0) return;
  BuildVCD = GetProc<OstrelBuildVCDProc>(Library, "OstrelBuildVCD");
  if (BuildVCD == nullptr) return;
  std::memset(&params_, 0, sizeof params_);
  if (!CopyPath(params_.xmlPath, xml) || !CopyPath(params_.cuePath, cue) ||
      !CopyPath(params_.binPath, bin))
    return;
  result_ = 0;
  // A nonzero return means the image was built and leaves the failure text empty. The earlier
  // returns leave it empty too, so an empty text alone does not prove success.
  if (BuildVCD(Window, MessageName, &params_, &result_) != 0) return;
  // The reason is kept on this thread, where the library keeps it.
  const auto lastError = GetProc<GetLastVCDErrorProc>(Library, "GetLastVCDError");
  if (const char* text = lastError != nullptr ? lastError() : nullptr) failure_ = text;
}

VcdImageStep::VcdImageStep() = default;

// A Job's members are destroyed last to first: the thread is joined before the library it runs in
// is freed. Keep the library declared ahead of the thread.
VcdImageStep::~VcdImageStep() = default;

VcdImageStep::Result VcdImageStep::Begin(HWND window, const QString& xmlPath,
                                         const QString& cuePath, const QString& binPath,
                                         std::function<void()> onEnd,
                                         const std::function<void()>& beforeStart) {
  // Tested before Abandon, so a refused path leaves a build in progress untouched. The later
  // refusals come after it has been abandoned.
  if (!FitsVcdPathField(xmlPath) || !FitsVcdPathField(cuePath) || !FitsVcdPathField(binPath))
    return Result::PathTooLong;
  Abandon();
  auto job = std::make_shared<Job>();
  job->library = LoadedLibrary(kLibraryName);
  if (!job->library) return Result::NoLibrary;
  job->getSwp = job->library.Proc<GetSWPProc>("GetSWP");
  if (job->getSwp == nullptr) return Result::NoProgressEntry;
  job->onEnd = std::move(onEnd);
  job->thread = std::make_unique<ThreadVCDImager>(job->library.Get(), window, xmlPath, cuePath,
                                                  binPath, nullptr);
  // The end handler is in place before the thread runs, so a thread that
  // ends at once is never missed.
  Job* raw = job.get();
  // The handler holds a plain pointer: a shared one would make the job own itself through its
  // thread and never be freed.
  job->thread->OnTerminate = [this, raw](TThread*) { Ended(raw); };
  current_ = job;
  if (beforeStart) beforeStart();
  job->thread->Resume();
  return Result::Started;
}

void VcdImageStep::Abandon(std::function<void()> afterEnd) {
  if (!current_) return;
  current_->onEnd = std::move(afterEnd);
  // Moving the pointer empties current_, so Building turns false at once while the job, its thread
  // and its library live on in the list.
  abandoned_.push_back(std::move(current_));
}

bool VcdImageStep::EndJobs() {
  // Works on a copied list because Ended takes jobs out of current_ and abandoned_ while the loop
  // runs.
  std::vector<Job*> jobs;
  if (current_) jobs.push_back(current_.get());
  for (const auto& job : abandoned_) jobs.push_back(job.get());
  for (Job* job : jobs) {
    if (job->thread->Finished()) {
      // Its queued end, should events still run, finds nothing to do.
      job->thread->OnTerminate = nullptr;
      job->thread->WaitFor();
      Ended(job);
    } else if (const auto abort = job->library.Proc<OstrelAbortVCDProc>("OstrelAbortVCD")) {
      abort();
    }
  }
  return !HasJobs();
}

int VcdImageStep::Progress() const {
  if (!Building()) return 0;
  std::int32_t a = 0, b = 0;
  current_->getSwp(&a, &b);
  // A sum of 60 shows as 60, 100 as 100, and 130 as 30.
  const int shown = a + b;
  return shown > 100 ? shown - 100 : shown;
}

void VcdImageStep::Ended(Job* job) {
  // The pointer is only compared until an owned job matches it, so an end that was already handled
  // is dropped.
  std::shared_ptr<Job> ended;
  if (current_.get() == job) {
    ended = std::move(current_);
  } else {
    for (auto it = abandoned_.begin(); it != abandoned_.end(); ++it) {
      if (it->get() != job) continue;
      ended = std::move(*it);
      abandoned_.erase(it);
      break;
    }
  }
  if (!ended) return;
  // The progress entry goes before the library, so no poll reaches a freed
  // library.
  ended->getSwp = nullptr;
  lastFailure_ = ended->thread->FailureReason();
  ended->library.Reset();
  std::function<void()> onEnd = std::move(ended->onEnd);
  // The thread object is running this handler: it is deleted once the
  // handler has returned.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [ended] {}, Qt::QueuedConnection);
  ended.reset();
  // Called last, with the job already out of current_, so the handler may start another build.
  if (onEnd) onEnd();
}

QString VcdImageStep::FailureText(Result result) {
  switch (result) {
    case Result::NoLibrary:
      return "Can't get the OstrelVCDDLL.dll to work,you need to reinstall the Lumora DVD Author!";
    case Result::NoProgressEntry:
      return "Can't get the OstrelVCDDLL.dll to work,Please reinstall the Lumora DVD Author!";
    case Result::PathTooLong:
      return "The path of the disc image is too long.";
    case Result::Started:
      break;
  }
  return QString();
}
