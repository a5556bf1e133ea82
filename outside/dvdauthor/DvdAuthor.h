// dvdauthor.dll, the authoring library, as its callers bind it by name.
#pragma once

extern "C" {
// Adds the subpictures that a spumux description names (text subtitles or
// menu buttons) to a DVD program stream: description, input and output paths,
// each NUL-terminated in a buffer of at most 512 bytes. Returns 0 when the
// output was written, 1 otherwise; a failed run leaves no output behind.
using spumux_main_proc = int (*)(char* description, char* input, char* output);
// Builds the DVD folder (with VIDEO_TS inside) that a dvdauthor description
// names as its destination; the path is NUL-terminated in a buffer of at most
// 512 bytes. Returns 0 when the folder was built, 1 otherwise; a failed run
// leaves no folder behind.
using author_main_proc = int (*)(char* description);
// Counters of the running calls, for a timer to read: the megabytes of VOB
// data author_main has written, and the percent done of spumux_main. They
// stay valid while the program runs, also after FreeLibrary; read them with
// std::atomic_ref<int>(*counter).load().
using getVOBsMB_proc = int* (*)();
using getSubtitleMuxPercent_proc = int* (*)();
// Why the last spumux_main or author_main on the calling thread wrote
// nothing (the tool's last line); empty after a good run. Valid until the
// next call on that thread.
using getLastError_proc = const char* (*)();
}
