/*
 * Wraps the read end of a pipe as a libburn data source, so that libburn pulls the disc image
 * through ReadPaced. A Pipe record hangs on the source's data pointer and carries the descriptor,
 * the size and the pace from call to call. FreePipe closes the descriptor and deletes the record
 * when libburn lets go of the source.
 */
#include "outside/hwe/PipeSource.h"

#include <libburn/libburn.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace hwe {

using namespace burn;

namespace {

struct Pipe {
  int fd;
  off_t size;
  long long bytesPerSecond;  // 0 = no pace
  const AbortSignal* abort;
  std::chrono::steady_clock::time_point start{};
  long long delivered = 0;
};

Pipe& PipeOf(burn_source* source) { return *static_cast<Pipe*>(source->data); }

// Reads size bytes unless the pipe ends first; -1 on a read error.
int ReadFull(int fd, unsigned char* buffer, int size) {
  // A pipe may hand over less than was asked for, so reading goes on until the buffer is full; a
  // short count therefore means the end of the data.
  int done = 0;
  while (done < size) {
    const ssize_t n = read(fd, buffer + done, static_cast<size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int ReadPaced(burn_source* source, unsigned char* buffer, int size) {
  Pipe& pipe = PipeOf(source);
  // The clock starts with the first read, so time spent before it does not count towards the pace.
  if (pipe.delivered == 0) pipe.start = std::chrono::steady_clock::now();
  const int n = ReadFull(pipe.fd, buffer, size);
  if (n > 0 && pipe.bytesPerSecond > 0) {
    pipe.delivered += n;
    // The due time comes from the total since the start, so a late read is made up for later. At
    // 1385000 bytes per second, 2770000 bytes are due 2 seconds after the start.
    const auto due =
        pipe.start + std::chrono::microseconds(pipe.delivered * 1000000 / pipe.bytesPerSecond);
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
        due - std::chrono::steady_clock::now());
    if (wait.count() > 0) pipe.abort->WaitFor(wait);
  }
  return n;
}

off_t SizeOf(burn_source* source) { return PipeOf(source).size; }

int SetSize(burn_source* source, off_t size) {
  PipeOf(source).size = size;
  return 1;
}

void FreePipe(burn_source* source) {
  const std::unique_ptr<Pipe> pipe(&PipeOf(source));
  close(pipe->fd);
}

}  // namespace

// Takes over fd even on failure, when it is closed here. The source keeps only a pointer to abort,
// which must outlive it.
burn_source* NewPipeSource(int fd, off_t size, int kilobytesPerSecond, const AbortSignal& abort) {
  auto pipe = std::make_unique<Pipe>(
      Pipe{fd, size, kilobytesPerSecond > 0 ? kilobytesPerSecond * 1000LL : 0, &abort});
  // libburn frees the object itself with free(): it must come from calloc.
  auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
  if (source == nullptr) {
    close(fd);
    return nullptr;
  }
  source->refcount = 1;
  source->read = ReadPaced;
  source->get_size = SizeOf;
  source->set_size = SetSize;
  source->free_data = FreePipe;
  source->data = pipe.release();  // owned by the source until FreePipe
  return source;
}

}  // namespace hwe
