// The track data of a write: the image maker's pipe as a libburn data
// source, optionally held to a pace.
#pragma once

#include <sys/types.h>

#include "outside/hwe/AbortSignal.h"

namespace burn {
struct burn_source;
}  // namespace burn

namespace hwe {

// A source that reads fd (taken over, closed with the source) and reports
// size bytes. With kilobytesPerSecond above 0 it delivers no faster than
// that: a file drive keeps the speed chosen for it, as a real writer does.
// The pace's waits end early once abort is given. Null on failure (fd
// closed). Freed with burn_source_free.
burn::burn_source* NewPipeSource(int fd, off_t size, int kilobytesPerSecond,
                                 const AbortSignal& abort);

}  // namespace hwe
