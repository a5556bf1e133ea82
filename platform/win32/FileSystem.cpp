/*
 * Wraps POSIX calls and std::filesystem so that a failing system call comes back as false, an
 * empty optional or a fallback path. LocalFileSystems builds on the other functions: it starts
 * with HomeFolder, walks the mount table, filters rows with IsLocalDiskFileSystem, drops repeats
 * by device number and fills each entry through Describe.
 */
#include "platform/win32/FileSystem.h"

#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string ExecutableFolder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return WithTrailingSlash(exe.parent_path().string());
}

}  // namespace

std::string ProgramFolder() {
  const char* override = std::getenv("LUMORA_PROGRAM_DIR");
  // The variable is read on every call and wins over the cached folder below; an empty value
  // counts as unset.
  if (override != nullptr && *override != '\0') return WithTrailingSlash(override);
  static const std::string folder = ExecutableFolder();
  return folder;
}

std::string WithTrailingSlash(const std::string& path) {
  // "/opt/app" becomes "/opt/app/", while "/" stays as it is.
  if (path.empty() || path.back() == '/') return path;
  return path + '/';
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) {
  if (path.empty()) return false;
  if (mkdir(path.c_str(), 0777) == 0) return true;
  // mkdir also fails when the name is taken: an existing folder still counts as success, a regular
  // file does not.
  return DirectoryExists(path);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(path, ec);
  // The error code is not consulted; what exists afterwards decides the result.
  return DirectoryExists(path);
}

bool DeleteFile(const std::string& path) {
  struct stat st {};
  // lstat looks at a symbolic link itself, so a dangling link can be removed, and a link to a
  // folder is unlinked without touching the folder.
  if (path.empty() || lstat(path.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
  // rename replaces an existing target file and fails when the two paths lie on different file
  // systems.
  return !from.empty() && !to.empty() && std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::uint64_t> FileSize(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<std::uint64_t> FreeBytes(const std::string& path) {
  struct statvfs vfs {};
  if (path.empty() || statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize: 1000 blocks of
  // 4096 bytes give 4,096,000. Both factors are widened first so the product is computed in 64
  // bits.
  return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return WithTrailingSlash(home);
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
    return WithTrailingSlash(pw->pw_dir);
  return "/";
}

namespace {

bool IsLocalDiskFileSystem(const mntent& entry) {
  static const std::set<std::string> kDiskTypes = {"ext2",  "ext3", "ext4",     "xfs", "btrfs",
                                                   "f2fs",  "jfs",  "reiserfs", "zfs", "ntfs",
                                                   "ntfs3", "vfat", "exfat"};
  const std::string device = entry.mnt_fsname;
  if (kDiskTypes.count(entry.mnt_type) == 0) return false;
  // rfind with position 0 can match only at the start, so this is a prefix test.
  if (device.rfind("/dev/", 0) != 0) return false;
  // Removable media are mounted by the desktop below /media or /run/media.
  const std::string dir = entry.mnt_dir;
  return dir.rfind("/media/", 0) != 0 && dir.rfind("/run/media/", 0) != 0;
}

// The device of a folder's file system, 0 when it cannot be read.
dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

LocalFileSystem Describe(const std::string& mountPoint) {
  LocalFileSystem fsInfo;
  fsInfo.mountPoint = WithTrailingSlash(mountPoint);
  // Free space that cannot be read is reported as 0, the same as a full disk.
  fsInfo.freeBytes = FreeBytes(mountPoint).value_or(0);
  fsInfo.writable = access(mountPoint.c_str(), W_OK) == 0;
  return fsInfo;
}

}  // namespace

std::vector<LocalFileSystem> LocalFileSystems() {
  std::vector<LocalFileSystem> result;
  // One entry per file system: a mount that holds the home folder, or is
  // mounted twice, would otherwise compete with itself.
  std::set<dev_t> seen;
  const std::string home = HomeFolder();
  result.push_back(Describe(home));
  // Home's device is recorded before the mounts are read. With /home on its own partition, the row
  // for /home has the same device number and is skipped, leaving the entry that names the home
  // folder.
  seen.insert(DeviceOf(home));
  if (FILE* mounts = setmntent("/proc/self/mounts", "r")) {
    mntent entry{};
    char buffer[4096];
    while (getmntent_r(mounts, &entry, buffer, sizeof buffer) != nullptr) {
      if (!IsLocalDiskFileSystem(entry)) continue;
      // The entry's strings point into buffer, which the next getmntent_r call overwrites, so the
      // path is copied here.
      const std::string dir = WithTrailingSlash(entry.mnt_dir);
      if (!seen.insert(DeviceOf(dir)).second) continue;
      result.push_back(Describe(dir));
    }
    endmntent(mounts);
  }
  return result;
}
