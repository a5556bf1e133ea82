// Files, folders and free space for the program's units, in POSIX paths
// (UTF-8) with 64-bit sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The folder of the running program, ending in "/". Tests and the tools the
// program starts may name another folder through the environment variable
// LUMORA_PROGRAM_DIR.
std::string ProgramFolder();

// The path with a trailing "/" added when missing (empty stays empty).
std::string WithTrailingSlash(const std::string& path);

// True for an existing regular file (after symbolic links).
bool FileExists(const std::string& path);
// True for an existing folder (after symbolic links).
bool DirectoryExists(const std::string& path);
// Creates one folder level; true when it exists afterwards.
bool CreateDir(const std::string& path);
// Creates the folder and any missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// Removes a file (never a folder); true when it is gone.
bool DeleteFile(const std::string& path);
bool RenameFile(const std::string& from, const std::string& to);

// Size of a regular file in bytes; nothing when it cannot be read.
std::optional<std::uint64_t> FileSize(const std::string& path);

// Bytes free to an unprivileged writer on the file system that holds path.
std::optional<std::uint64_t> FreeBytes(const std::string& path);

struct LocalFileSystem {
  std::string mountPoint;  // ends in "/"
  std::uint64_t freeBytes = 0;
  bool writable = false;
};

// The user's home and the mounted local, non-pseudo, non-removable file
// systems, in mount order, home first, each file system once.
std::vector<LocalFileSystem> LocalFileSystems();

// The user's home folder, ending in "/".
std::string HomeFolder();
