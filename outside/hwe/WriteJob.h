// Writing one DVD folder to a claimed drive: the image is made by
// genisoimage and streamed into libburn, which writes it as a closed disc.
#pragma once

#include <functional>
#include <string>

#include "outside/hwe/AbortSignal.h"
#include "outside/hwe/Drives.h"

namespace hwe {

struct WriteRequest {
  std::string folder;  // the folder that holds VIDEO_TS
  std::string label;   // the volume label
  int speed = 0;       // kilobytes per second, 0 = fastest
};

// Receives the events of a write (event code, value) on the writing thread.
using EventSink = std::function<void(int event, int value)>;

// Writes the request's folder to the drive. Reports the start, progress and
// closing through report, in that order, and returns the final write
// status (HweWriteStatus), which the caller reports.
int WriteDvdFolder(Drive& drive, const WriteRequest& request, AbortSignal& abort,
                   const EventSink& report);

}  // namespace hwe
