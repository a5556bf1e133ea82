#include "outside/hwe/Drives.h"

#include <libburn/libburn.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace hwe {

using namespace burn;

namespace {

// libburn is one per process: the sessions are counted, and the last good
// scan is kept for when another session's claimed drive stops a rescan.
// Made when the library loads, so it outlives the instances that a program
// ending without Hwe_Free leaves to the library's own teardown.
struct LibburnUse {
  std::mutex mutex;
  int sessions = 0;
  std::vector<WriterInfo> lastScan;
};

LibburnUse libburnUse;

LibburnUse& Use() { return libburnUse; }

std::string Trimmed(const char* text) {
  std::string s(text);
  const size_t begin = s.find_first_not_of(' ');
  const size_t end = s.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : s.substr(begin, end - begin + 1);
}

bool WritesDvd(burn_drive_info& info) {
  if (info.write_dvdr || info.write_dvdram) return true;
  int count = 0;
  int profiles[64];
  char current[64];
  burn_drive_get_all_profiles(info.drive, &count, profiles, current);
  for (int i = 0; i < count; ++i) {
    MediumFacts facts{profiles[i], DiscState::Blank, false};
    if (MediumWritable(facts)) return true;
  }
  return false;
}

WriterInfo OpticalWriter(burn_drive_info& info) {
  char address[BURN_DRIVE_ADR_LEN] = "";
  burn_drive_get_adr(&info, address);
  WriterInfo writer;
  writer.address = address;
  writer.name = writer.address + ": " + Trimmed(info.vendor) + " " + Trimmed(info.product) + " " +
                Trimmed(info.revision);
  return writer;
}

// Scans the optical drives and lets go of them at once. False when libburn
// refuses (another session holds a drive).
bool ScanOptical(std::vector<WriterInfo>& writers) {
  burn_drive_info* infos = nullptr;
  unsigned int count = 0;
  int rc;
  while ((rc = burn_drive_scan(&infos, &count)) == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (rc < 0) return false;
  for (unsigned int i = 0; i < count; ++i)
    if (WritesDvd(infos[i])) writers.push_back(OpticalWriter(infos[i]));
  for (unsigned int i = 0; i < count; ++i) burn_drive_info_forget(&infos[i], 0);
  burn_drive_info_free(infos);
  return true;
}

DiscState StateOf(burn_disc_status status) {
  switch (status) {
    case BURN_DISC_BLANK:
      return DiscState::Blank;
    case BURN_DISC_EMPTY:
      return DiscState::None;
    case BURN_DISC_APPENDABLE:
      return DiscState::Appendable;
    case BURN_DISC_FULL:
      return DiscState::Full;
    case BURN_DISC_UNSUITABLE:
      return DiscState::Unsuitable;
    default:
      return DiscState::Unknown;
  }
}

}  // namespace

LibburnSession::LibburnSession() {
  LibburnUse& use = Use();
  std::lock_guard lock(use.mutex);
  if (use.sessions == 0) {
    if (burn_initialize() == 0) return;
    // Problems go to standard error; the callers learn of them by status.
    char queue[] = "NEVER", print[] = "SORRY", prefix[] = "hwe_engine: ";
    burn_msgs_set_severities(queue, print, prefix);
  }
  ++use.sessions;
  ok_ = true;
}

LibburnSession::~LibburnSession() {
  if (!ok_) return;
  LibburnUse& use = Use();
  std::lock_guard lock(use.mutex);
  if (--use.sessions == 0) burn_finish();
}

std::vector<std::string> FileDrivePaths(const char* setting) {
  std::vector<std::string> paths;
  if (setting == nullptr) return paths;
  std::string rest = setting;
  for (;;) {
    const size_t colon = rest.find(':');
    const std::string path = rest.substr(0, colon);
    if (!path.empty()) paths.push_back(path);
    if (colon == std::string::npos) break;
    rest.erase(0, colon + 1);
  }
  return paths;
}

WriterInfo FileWriter(const std::string& path) {
  return WriterInfo{"stdio:" + path, "File: " + path, path};
}

std::vector<WriterInfo> ListWriters() {
  std::vector<WriterInfo> writers;
  {
    LibburnUse& use = Use();
    std::lock_guard lock(use.mutex);
    if (ScanOptical(writers))
      use.lastScan = writers;
    else
      writers = use.lastScan;
  }
  for (const std::string& path : FileDrivePaths(std::getenv(kFileDrivesSetting)))
    writers.push_back(FileWriter(path));
  return writers;
}

std::unique_ptr<Drive> Drive::Claim(const WriterInfo& writer, bool load) {
  // libburn would take a folder as a drive that can never be written.
  struct stat st {};
  if (writer.IsFile() && stat(writer.filePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return nullptr;
  std::string address = writer.address;
  burn_drive_info* info = nullptr;
  if (burn_drive_scan_and_grab(&info, address.data(), load ? 1 : 0) != 1) {
    if (info != nullptr) burn_drive_info_free(info);
    return nullptr;
  }
  return std::make_unique<Drive>(info, writer);
}

Drive::~Drive() {
  burn_drive_release(info_[0].drive, eject_ ? 1 : 0);
  burn_drive_info_free(info_);
}

void Drive::Eject(std::unique_ptr<Drive> drive) {
  if (drive) drive->eject_ = true;
}

burn_drive* Drive::Get() const { return info_[0].drive; }

MediumFacts Drive::ReadMedium() {
  if (writer_.IsFile()) {
    // A file drive holds an overwritable DVD that holds data once the file
    // is not empty.
    struct stat st {};
    const bool holdsData = stat(writer_.filePath.c_str(), &st) == 0 && st.st_size > 0;
    return MediumFacts{kProfileDvdPlusRw, DiscState::Blank, holdsData};
  }
  burn_drive* d = Get();
  burn_drive_re_assess(d, 0);
  MediumFacts facts;
  char name[80] = "";
  if (burn_disc_get_profile(d, &facts.profile, name) != 1) facts.profile = kProfileNone;
  facts.state = StateOf(burn_disc_get_status(d));
  return facts;
}

std::vector<int> Drive::Speeds() {
  if (writer_.IsFile()) return FileDriveSpeeds();
  burn_drive* d = Get();
  std::vector<SpeedReport> reports;
  burn_speed_descriptor* list = nullptr;
  if (burn_drive_get_speedlist(d, &list) == 1) {
    for (burn_speed_descriptor* s = list; s != nullptr; s = s->next)
      reports.push_back(SpeedReport{s->source, s->profile_loaded, s->write_speed});
    burn_drive_free_speedlist(&list);
  }
  int profile = kProfileNone;
  char name[80] = "";
  burn_disc_get_profile(d, &profile, name);
  return WriteSpeedList(reports, profile, burn_drive_get_write_speed(d));
}

}  // namespace hwe
