// The writers over libburn: the process's libburn session, the list of DVD
// writers (optical drives and file drives) and one claimed drive.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "outside/hwe/MediaTables.h"

namespace burn {  // libburn declares its C interface in this namespace for C++
struct burn_drive;
struct burn_drive_info;
}  // namespace burn

namespace hwe {

// The environment variable that names the file drives.
inline constexpr const char* kFileDrivesSetting = "LUMORA_HWE_FILE_DRIVES";

// libburn for this process: started with the first session, finished when
// the last one ends (after its drives were released).
class LibburnSession {
 public:
  LibburnSession();
  ~LibburnSession();
  LibburnSession(const LibburnSession&) = delete;
  LibburnSession& operator=(const LibburnSession&) = delete;
  bool Ok() const { return ok_; }

 private:
  bool ok_ = false;
};

struct WriterInfo {
  std::string address;   // libburn's drive address: "/dev/sr0", "stdio:/path"
  std::string name;      // shown to the user
  std::string filePath;  // the image file of a file drive; empty for optical drives
  bool IsFile() const { return !filePath.empty(); }
};

// The paths of a file-drive setting: ":"-separated, empty entries skipped.
std::vector<std::string> FileDrivePaths(const char* setting);
// The file drive that writes into path.
WriterInfo FileWriter(const std::string& path);
// The optical DVD writers libburn finds, then the file drives of the
// setting. Needs a live LibburnSession.
std::vector<WriterInfo> ListWriters();

// One drive claimed for this process until the object goes.
class Drive {
 public:
  // Claims the writer's drive; load first closes its tray. Null on failure.
  static std::unique_ptr<Drive> Claim(const WriterInfo& writer, bool load);
  // Takes over a drive that libburn has claimed (a one-element array).
  Drive(burn::burn_drive_info* info, WriterInfo writer) : info_(info), writer_(std::move(writer)) {}
  ~Drive();
  Drive(const Drive&) = delete;
  Drive& operator=(const Drive&) = delete;

  // Releases the drive with its tray opened.
  static void Eject(std::unique_ptr<Drive> drive);

  burn::burn_drive* Get() const;
  const WriterInfo& Writer() const { return writer_; }
  // Asks the drive afresh what medium it holds.
  MediumFacts ReadMedium();
  // The write speeds for the medium it holds, fastest first.
  std::vector<int> Speeds();

 private:
  burn::burn_drive_info* info_;
  WriterInfo writer_;
  bool eject_ = false;
};

}  // namespace hwe
