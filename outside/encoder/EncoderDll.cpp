// The exported entry points. Each one hands over to the session and never
// lets an exception cross into the caller.
#include "outside/encoder/EncoderDll.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "outside/encoder/EncoderSession.h"
#include "outside/encoder/StillEncoder.h"

using encoder::EncoderSession;

namespace {

// Turns the body's bool into the 1 or 0 that callers expect. An exception also becomes 0, so a
// caller cannot tell it from an ordinary refusal.
template <typename F>
std::int32_t Guarded(F&& body) {
  try {
    return body() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

}  // namespace

std::int32_t D_InitEncoderDLL(HWND window) {
  return Guarded([&] {
    EncoderSession::Instance().SetWindow(window);
    return true;
  });
}

// Only the ratio is kept, and it takes effect at the next D_BuildEncoder; any value but 2 gives
// 4:3 there.
std::int32_t D_AdvSettings(std::int32_t aspect, std::int32_t, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t) {
  return Guarded([&] {
    EncoderSession::Instance().SetAspect(aspect);
    return true;
  });
}

std::int32_t D_CreateParam(EncoderParams params) {
  return Guarded([&] {
    EncoderSession::Instance().SetParams(params);
    return true;
  });
}

// Drops the opened source and sets the range back to 0..0, so D_BuildGraph and D_SetStartEndTime
// must come after it.
std::int32_t D_BuildEncoder() {
  return Guarded([] { return EncoderSession::Instance().BuildEncoder(); });
}

std::int32_t D_BuildGraph() {
  return Guarded([] { return EncoderSession::Instance().BuildGraph(); });
}

std::int32_t D_InitCPU() {
  return Guarded([] { return EncoderSession::Instance().InitCpu(); });
}

// Stores the range unchecked; D_Run tests it and posts 887 if it does not fit the clip.
std::int32_t D_SetStartEndTime(double start, double end) {
  return Guarded([&] {
    EncoderSession::Instance().SetRange(start, end);
    return true;
  });
}

// A started run takes the opened source with it, so each further run needs D_BuildGraph again.
std::int32_t D_Run(std::int32_t) {
  return Guarded([] { return EncoderSession::Instance().Run(); });
}

std::int32_t D_GetInfo(EncoderInfo* info) {
  return Guarded([&] {
    if (info == nullptr) return false;
    *info = EncoderSession::Instance().Info();
    return true;
  });
}

// Blocks until the run's thread has been joined; with no run it still returns 1.
std::int32_t D_Stop() {
  return Guarded([] {
    EncoderSession::Instance().Stop();
    return true;
  });
}

std::int32_t D_GetLastError(char* buffer, std::int32_t size) {
  const std::string reason = EncoderSession::Instance().LastError();
  if (buffer != nullptr && size > 0) {
    // With size 8, "no parameters" is cut to "no para" plus the NUL, and 13 is returned.
    const std::size_t kept = std::min(reason.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, reason.data(), kept);
    buffer[kept] = '\0';
  }
  return static_cast<std::int32_t>(reason.size());
}

std::int32_t MPEG2StillEncode(const unsigned char* rows, std::int32_t, std::int32_t standard,
                              const char* outputPath) {
  return Guarded([&] {
    if (rows == nullptr || outputPath == nullptr || outputPath[0] == '\0') return false;
    // The standard fixes how many bytes are expected in rows: 720 x 576 x 3 = 1244160 for 2,
    // 1036800 for 1.
    if (standard != 1 && standard != 2) return false;
    std::string error;
    return encoder::EncodeStill(rows, standard == 2, outputPath, &error);
  });
}
