// The DVD burning engine "hwe_engine.dll": the entry points the program
// loads by name, their types and the codes they report.
//
// An engine instance lists the DVD writers, selects one, reports its medium
// and speeds, and writes a DVD folder (the folder that holds VIDEO_TS) to it
// as a closed UDF/ISO 9660 DVD-Video disc. Writing and tray movements run on
// the instance's own worker; they report through the registered callback,
// on that worker's thread.
//
// Writers are the optical drives that can write DVDs, followed by
// file-backed drives: every path in the environment variable
// LUMORA_HWE_FILE_DRIVES (paths separated by ":") is a drive that writes
// the disc image into that file. A file drive holds a DVD+RW (type 26): its
// status is "empty" while the file is missing or empty, else "holds data";
// its speeds are those of a 16x writer, and the chosen speed is kept.
#pragma once

#include <cstdint>

extern "C" {

// Events passed to the callback (event code, value).
enum HweEvent : int {
  HWE_EVENT_MEDIUM_PRESENT = 2,  // after the tray closed; value = medium type
  HWE_EVENT_NO_MEDIUM = 3,       // after the tray closed on no medium; value 0
  HWE_EVENT_PROGRESS = 7,        // value 0 to 65535 = 0 to 100 % written
  HWE_EVENT_CLOSING = 8,         // the disc is being closed; value 0
  HWE_EVENT_WRITE_STATUS = 9,    // value: one of HweWriteStatus
};

// Write statuses. A write reports HWE_WRITE_STARTED once writing begins and
// then exactly one final status; a write refused before it began reports
// only the final status.
enum HweWriteStatus : int {
  HWE_WRITE_STARTED = 0,
  HWE_WRITE_NO_WRITER = 1,          // no writer selected or it cannot be used
  HWE_WRITE_NO_DVD_FOLDER = 2,      // the folder or its VIDEO_TS is missing
  HWE_WRITE_IMAGE_FAILED = 3,       // the disc image could not be made
  HWE_WRITE_MEDIUM_UNSUITABLE = 4,  // no writable DVD, or too small
  HWE_WRITE_FAILED = 5,             // the drive reported a failure
  HWE_WRITE_ABORTED = 6,            // Hwe_AbortWrite or Hwe_Free
  HWE_WRITE_FINALIZE_FAILED = 15,   // all data written, closing failed
  HWE_WRITE_COMPLETE = 17,
};

// Medium status codes of Hwe_GetMediaStatus.
enum HweMediaStatus : int {
  HWE_MEDIA_NO_WRITER = -1,
  HWE_MEDIA_BLANK = 0,
  HWE_MEDIA_HOLDS_DATA = 1,  // rewritable, will be overwritten
  HWE_MEDIA_NONE = 2,
  HWE_MEDIA_NOT_WRITABLE = 3,
  HWE_MEDIA_NOT_DVD = 4,
};

// Results of Hwe_Init.
enum HweInitResult : int {
  HWE_INIT_READY = 0,
  HWE_INIT_FAILED = 1,
  HWE_INIT_NO_WRITER = 2,  // the handle is valid all the same
};

// Called on any thread of the engine, never after Hwe_Free returned.
// handle: the instance; userData: as registered.
typedef void (*HweCallback)(int handle, int event, int value, std::intptr_t userData);

// Creates an instance and lists the writers. *handle receives a nonzero
// handle for HWE_INIT_READY and HWE_INIT_NO_WRITER, 0 on failure.
int Hwe_Init(int reserved1, int reserved2, int* handle);
// Replaces the callback (null: none). 1 = registered.
int Hwe_RegisterCallback(int handle, HweCallback callback, std::intptr_t userData);
int Hwe_GetDvdWritersCount(int handle);
// Fills buffer (size bytes) with the writer's NUL-terminated display name,
// cut to fit. 1 = valid index.
int Hwe_GetDvdWriterName(int handle, int index, char* buffer, int size);
// Selects the writer (and claims its drive). Nonzero = selected.
int Hwe_SetWriter(int handle, int index);
// Fills speeds (count entries) with the selected writer's write speeds in
// kilobytes (1000 bytes) per second, fastest first, ended by 0. Nonzero =
// at least one speed.
int Hwe_GetWriteSpeeds(int handle, int* speeds, int count);
// The speed for the next writes in kilobytes per second; 0 or less = fastest.
int Hwe_SetWriteSpeed(int handle, int kilobytesPerSecond);
// The MMC profile number of the medium in the selected writer (0 = none).
int Hwe_GetMediaType(int handle);
// One of HweMediaStatus.
int Hwe_GetMediaStatus(int handle);
// Starts writing the DVD folder (the folder that holds VIDEO_TS) with the
// volume label (NUL-terminated, at most 32 bytes read) and returns at once.
// 1 = started; 0 = refused at once (no instance, or a write already runs);
// an instance then reports HWE_WRITE_FAILED as the refused write's status.
int Hwe_StartWriting(int handle, const char* folder, const char* label);
// Ejects or loads the medium; both return at once. Loading reports
// HWE_EVENT_MEDIUM_PRESENT or HWE_EVENT_NO_MEDIUM when the drive knows.
int Hwe_OpenTray(int handle);
int Hwe_CloseTray(int handle);
// Stops a running write and the image it is made from; the write then
// reports its final status. 1 = a write was running.
int Hwe_AbortWrite(int handle);
// Aborts any write, waits for the instance's worker and releases the drive
// and the instance. No callback runs after it returns.
int Hwe_Free(int handle);

}  // extern "C"

// Types of the entry points, for binding them by name.
using Hwe_InitFn = int (*)(int, int, int*);
using Hwe_RegisterCallbackFn = int (*)(int, HweCallback, std::intptr_t);
using Hwe_HandleFn = int (*)(int);
using Hwe_GetDvdWriterNameFn = int (*)(int, int, char*, int);
using Hwe_HandleIntFn = int (*)(int, int);
using Hwe_GetWriteSpeedsFn = int (*)(int, int*, int);
using Hwe_StartWritingFn = int (*)(int, const char*, const char*);
