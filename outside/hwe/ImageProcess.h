// The disc image maker: genisoimage run with an argument vector, its
// standard output a pipe that the writer reads, its messages on our
// standard error.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <string>
#include <vector>

namespace hwe {

// genisoimage's arguments for a DVD-Video UDF/ISO 9660 image of folder (the
// folder that holds VIDEO_TS) with the volume label; with printSize it only
// prints the image size in 2048-byte sectors.
std::vector<std::string> ImageArguments(const std::string& folder, const std::string& label,
                                        bool printSize);

class ImageProcess {
 public:
  ImageProcess() = default;
  ~ImageProcess();
  ImageProcess(const ImageProcess&) = delete;
  ImageProcess& operator=(const ImageProcess&) = delete;

  // Starts genisoimage; false when it cannot be started.
  bool Start(const std::vector<std::string>& args);
  // Hands over the read end of the output pipe (the caller closes it).
  int TakeOutput();
  // Reads the whole output (for the size pass) and closes the pipe.
  std::string ReadOutput();
  // Ends the child (SIGTERM); safe from any thread, at any time.
  void Terminate();
  // Waits for the child's end: its exit status, -1 when it was not started
  // or ended through a signal.
  int Wait();

 private:
  std::mutex mutex_;
  pid_t pid_ = -1;  // valid until reaped, so Terminate never hits another process
  int output_ = -1;
  int status_ = -1;
};

// The sector count that a size pass printed; 0 when there is none.
long long ParseSectors(const std::string& output);

}  // namespace hwe
