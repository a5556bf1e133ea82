// Vedivud.dll, the multiplexer library, as its callers bind it by name.
#pragma once

extern "C" {
// Multiplexes elementary streams into one program stream. The arguments have
// the form of an mplex command line: argv[0] the caller's name, "-f" and the
// output profile ("8" DVD, "4" SVCD, "1" VCD), "-o" and the output path, the
// video and audio streams, optionally "-O" and a sync offset. Every argument
// is a NUL-terminated text in a buffer of at most 256 bytes. Returns 0 when
// the program stream was written, 1 otherwise; a failed run leaves no output
// file behind. May run on any thread, also twice at once.
using MPlexProc = int (*)(int argc, char** argv);
// Percent done (0 to 100) of the running MPlex; safe from any thread.
using MUXGetPositionProc = int (*)();
// Why the last MPlex on the calling thread wrote no program stream (the
// multiplexer's last line); empty after a good run. Valid until the next
// call on that thread.
using MUXGetLastErrorProc = const char* (*)();
}
