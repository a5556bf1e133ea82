// OstrelVCDDLL.dll, the VCD imaging library, as its callers bind it by name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/Win32Types.h"

// The parameter block: NUL-terminated paths of the videocd description and of
// the cue and bin files to write, each shorter than 260 bytes.
struct VCDBuildParams {
  char xmlPath[260];
  std::int32_t reserved;  // 0
  char cuePath[260];
  char binPath[260];
  char unused[32];  // zero
};
static_assert(sizeof(VCDBuildParams) == 816);
static_assert(offsetof(VCDBuildParams, cuePath) == 264);
static_assert(offsetof(VCDBuildParams, binPath) == 524);
static_assert(offsetof(VCDBuildParams, unused) == 784);

extern "C" {
// Builds the CD image that the description names into the block's cue and
// bin paths and returns when it is complete (1) or has failed (0; nothing is
// left behind then). The result cell, when given, receives the same value.
// The window and the message name are accepted and not used.
using OstrelBuildVCDProc = int (*)(HWND window, const char* messageName, VCDBuildParams* params,
                                   std::int32_t* result);
// Progress of the running build as two percentages: a for reading the MPEG
// files, b for writing the image; a caller shows a + b, minus 100 when above
// 100. Safe from any thread.
using GetSWPProc = void (*)(std::int32_t* a, std::int32_t* b);
// Why the last OstrelBuildVCD on the calling thread built no image (the
// tool's own words where it gave any); empty after a good build. Valid
// until the next call on that thread.
using GetLastVCDErrorProc = const char* (*)();
// Ends the tool of a build that runs now, on any thread; that build then
// returns 0 and leaves nothing behind. A build that starts its tool after
// this call is not ended by it: a caller that must end a build asks again
// until the build has returned. Safe from any thread.
using OstrelAbortVCDProc = void (*)();
}
