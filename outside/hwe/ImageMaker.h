// The disc image maker: genisoimage run with an argument vector as a child
// process whose standard output is a pipe that the writer reads, its
// messages on our standard error.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/Process.h"

namespace hwe {

// genisoimage's arguments for a DVD-Video UDF/ISO 9660 image of folder (the
// folder that holds VIDEO_TS) with the volume label; with printSize it only
// prints the image size in 2048-byte sectors.
std::vector<std::string> ImageArguments(const std::string& folder, const std::string& label,
                                        bool printSize);

// Starts genisoimage with those arguments, its output a pipe for the caller
// (ChildProcess::TakeOutput); false when it cannot be started.
bool StartImageMaker(ChildProcess& child, const std::vector<std::string>& args);

// Reads a pipe to its end and closes it.
std::string ReadToEnd(int fd);

// The sector count that a size pass printed; 0 when there is none.
long long ParseSectors(const std::string& output);

}  // namespace hwe
