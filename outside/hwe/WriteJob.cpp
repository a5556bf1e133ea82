#include "outside/hwe/WriteJob.h"

#include <libburn/libburn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "outside/hwe/HweEngine.h"
#include "outside/hwe/ImageMaker.h"
#include "outside/hwe/OperationThreads.h"
#include "outside/hwe/PipeSource.h"

namespace hwe {

using namespace burn;

namespace {

using namespace std::chrono_literals;

constexpr off_t kSectorBytes = 2048;
// libburn's thread leaves within a second of its operation's end; this
// bound only keeps a stuck library from holding the engine for ever.
constexpr auto kThreadEnd = std::chrono::seconds(120);

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* object) const {
    Free(object);
  }
};
using DiscPtr = std::unique_ptr<burn_disc, FreeWith<burn_disc_free>>;
using SessionPtr = std::unique_ptr<burn_session, FreeWith<burn_session_free>>;
using TrackPtr = std::unique_ptr<burn_track, FreeWith<burn_track_free>>;
using SourcePtr = std::unique_ptr<burn_source, FreeWith<burn_source_free>>;
using OptionsPtr = std::unique_ptr<burn_write_opts, FreeWith<burn_write_opts_free>>;

// Keeps an image maker attached to the abort signal while it runs.
class Attachment {
 public:
  Attachment(AbortSignal& abort, ChildProcess& image) : abort_(abort) { abort_.Attach(&image); }
  ~Attachment() { abort_.Attach(nullptr); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 private:
  AbortSignal& abort_;
};

// The absolute folder, empty when it does not hold a VIDEO_TS folder.
std::string DvdFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (folder.empty()) return {};
  const fs::path absolute = fs::absolute(folder, ec);
  if (ec || !fs::is_directory(absolute / "VIDEO_TS", ec)) return {};
  return absolute.string();
}

// The image size in sectors from genisoimage's size pass.
std::optional<long long> ImageSectors(const std::string& folder, const std::string& label,
                                      AbortSignal& abort) {
  ChildProcess image;
  if (!StartImageMaker(image, ImageArguments(folder, label, true))) return std::nullopt;
  std::string output;
  {
    Attachment attached(abort, image);
    output = ReadToEnd(image.TakeOutput());
  }
  const long long sectors = ParseSectors(output);
  if (image.Wait() != 0 || sectors <= 0) return std::nullopt;
  return sectors;
}

void WaitUntilIdle(burn_drive* d, std::chrono::milliseconds step) {
  while (burn_drive_get_status(d, nullptr) != BURN_DRIVE_IDLE) std::this_thread::sleep_for(step);
}

// A written DVD-RW is blanked (fast, which suits the one-pass disc written
// next) before it takes the new disc. It cannot be interrupted.
bool Blank(Drive& drive) {
  burn_drive* d = drive.Get();
  OperationThreads eraser;
  burn_disc_erase(d, 1);
  eraser.Started();
  WaitUntilIdle(d, 500ms);
  if (!eraser.WaitForEnd(kThreadEnd)) return false;
  return burn_drive_wrote_well(d) && drive.ReadMedium().state == DiscState::Blank;
}

// The disc to write: one data track read from fd (taken over), size bytes,
// paced for a file drive.
struct Layout {
  DiscPtr disc;
  SessionPtr session;
  TrackPtr track;
};

std::optional<Layout> MakeLayout(int fd, off_t size, int pace, const AbortSignal& abort) {
  // libburn's write thread reads the pipe itself: no read-ahead thread of
  // libburn's runs our code, so none has to be cancelled mid-read.
  SourcePtr source(NewPipeSource(fd, size, pace, abort));
  Layout layout{DiscPtr(burn_disc_create()), SessionPtr(burn_session_create()),
                TrackPtr(burn_track_create())};
  if (!source || !layout.disc || !layout.session || !layout.track) return std::nullopt;
  burn_track_define_data(layout.track.get(), 0, 0, 1, BURN_MODE1);
  if (burn_track_set_source(layout.track.get(), source.get()) != BURN_SOURCE_OK ||
      !burn_session_add_track(layout.session.get(), layout.track.get(), BURN_POS_END) ||
      !burn_disc_add_session(layout.disc.get(), layout.session.get(), BURN_POS_END))
    return std::nullopt;
  return layout;
}

bool IsClosing(burn_drive_status status) {
  return status == BURN_DRIVE_CLOSING_TRACK || status == BURN_DRIVE_CLOSING_SESSION ||
         status == BURN_DRIVE_WRITING_LEADOUT;
}

struct Watched {
  int progress = 0;
  bool closing = false;
};

// Follows a running write until the drive is idle: reports rising progress
// and the start of closing, and cancels the write once aborted.
Watched WatchWrite(burn_drive* d, const AbortSignal& abort, const EventSink& report) {
  Watched seen;
  bool cancelled = false;
  while (burn_drive_get_status(d, nullptr) == BURN_DRIVE_SPAWNING)
    std::this_thread::sleep_for(10ms);
  for (;;) {
    burn_progress p{};
    const burn_drive_status status = burn_drive_get_status(d, &p);
    if (status == BURN_DRIVE_IDLE) break;
    if (status == BURN_DRIVE_WRITING && !cancelled && abort.Aborted()) {
      burn_drive_cancel(d);
      cancelled = true;
    }
    const int progress = status == BURN_DRIVE_WRITING ? ProgressValue(p.sector, p.sectors) : 0;
    if (progress > seen.progress) report(HWE_EVENT_PROGRESS, seen.progress = progress);
    if (IsClosing(status) && !seen.closing) {
      seen.closing = true;
      report(HWE_EVENT_CLOSING, 0);
    }
    if (abort.Aborted())
      std::this_thread::sleep_for(20ms);
    else
      abort.WaitFor(100ms);
  }
  return seen;
}

// A file drive's file ends with the new image, not with an older, longer one.
void CutFileDrive(const Drive& drive, off_t bytes) {
  struct stat st {};
  const std::string& path = drive.Writer().filePath;
  if (drive.Writer().IsFile() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      st.st_size > bytes)
    truncate(path.c_str(), bytes);
}

OptionsPtr ClosedDiscOptions(burn_drive* d) {
  OptionsPtr options(burn_write_opts_new(d));
  if (options) {
    burn_write_opts_set_multi(options.get(), 0);
    burn_write_opts_set_underrun_proof(options.get(), 1);
  }
  return options;
}

int StreamImage(Drive& drive, const WriteRequest& request, const std::string& folder, off_t bytes,
                AbortSignal& abort, const EventSink& report) {
  burn_drive* d = drive.Get();
  OptionsPtr options = ClosedDiscOptions(d);
  if (!options) return HWE_WRITE_FAILED;
  if (burn_disc_available_space(d, options.get()) < bytes) return HWE_WRITE_MEDIUM_UNSUITABLE;

  ChildProcess image;
  if (!StartImageMaker(image, ImageArguments(folder, request.label, false)))
    return HWE_WRITE_IMAGE_FAILED;
  Attachment attached(abort, image);
  const int pace = drive.Writer().IsFile() ? request.speed : 0;
  std::optional<Layout> layout = MakeLayout(image.TakeOutput(), bytes, pace, abort);
  char reasons[BURN_REASONS_LEN] = "";
  if (!layout || burn_write_opts_auto_write_type(options.get(), layout->disc.get(), reasons, 0) ==
                     BURN_WRITE_NONE)
    return HWE_WRITE_FAILED;

  burn_drive_set_speed(d, 0, request.speed > 0 ? request.speed : 0);
  OperationThreads writer;
  burn_disc_write(options.get(), layout->disc.get());
  writer.Started();
  const Watched seen = WatchWrite(d, abort, report);
  // The writer reads the pipe until it has left: only then is the layout
  // freed. One that never leaves keeps it (a leak, not a crash).
  if (!writer.WaitForEnd(kThreadEnd)) {
    layout->disc.release();
    layout->session.release();
    layout->track.release();
    return HWE_WRITE_FAILED;
  }
  const bool wroteWell = burn_drive_wrote_well(d) == 1;
  // libburn fills a track whose source ended early with zeros and may still
  // call the write good: only a track that read the whole image is a disc.
  off_t readBytes = 0, writtenBytes = 0;
  burn_track_get_counters(layout->track.get(), &readBytes, &writtenBytes);
  const bool wholeImage = readBytes >= bytes;
  layout.reset();  // closes the pipe, so an image maker still writing ends
  const int imageStatus = image.Wait();

  if (abort.Aborted() && !(wroteWell && wholeImage && imageStatus == 0)) return HWE_WRITE_ABORTED;
  if (imageStatus != 0 || !wholeImage) return HWE_WRITE_IMAGE_FAILED;
  if (!wroteWell && !seen.closing) return HWE_WRITE_FAILED;
  CutFileDrive(drive, bytes);
  report(HWE_EVENT_PROGRESS, 65535);
  if (!seen.closing) report(HWE_EVENT_CLOSING, 0);
  return wroteWell ? HWE_WRITE_COMPLETE : HWE_WRITE_FINALIZE_FAILED;
}

}  // namespace

int WriteDvdFolder(Drive& drive, const WriteRequest& request, AbortSignal& abort,
                   const EventSink& report) {
  const std::string folder = DvdFolder(request.folder);
  if (folder.empty()) return HWE_WRITE_NO_DVD_FOLDER;
  const MediumFacts medium = drive.ReadMedium();
  if (!MediumWritable(medium)) return HWE_WRITE_MEDIUM_UNSUITABLE;
  const std::optional<long long> sectors = ImageSectors(folder, request.label, abort);
  if (abort.Aborted()) return HWE_WRITE_ABORTED;
  if (!sectors) return HWE_WRITE_IMAGE_FAILED;

  report(HWE_EVENT_WRITE_STATUS, HWE_WRITE_STARTED);
  report(HWE_EVENT_PROGRESS, 0);
  if (NeedsBlanking(medium) && !Blank(drive)) return HWE_WRITE_FAILED;
  if (abort.Aborted()) return HWE_WRITE_ABORTED;
  return StreamImage(drive, request, folder, static_cast<off_t>(*sectors) * kSectorBytes, abort,
                     report);
}

}  // namespace hwe
