// The menu steps of a DVD run that need no window: the menu pictures that the
// menu designer leaves in "RES/" become still VOB files through the encoder
// library's MPEG2StillEncode, and each chapter page's still gets its button
// subpictures through the authoring library's spumux_main.
//
// Every step checks what the outside call reports and that its output is
// there and not empty; a failed step leaves no output of its own behind and
// deletes an input only once the output exists.
#pragma once

#include <QImage>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

#include "core/DiscFiles.h"

struct MenuStepResult {
  enum Kind {
    Ok,
    Failed,              // reason says why
    MissingDescription,  // a chapter page's subpicture description is missing
    MissingEntry,        // the authoring library lacks spumux_main
    // The outside call ran and wrote no output; reason says why. A run goes
    // on: what needs the output fails later, and says so.
    NotWritten,
  };
  Kind kind = Ok;
  QString reason;
  bool ok() const { return kind == Ok; }

  static MenuStepResult Fail(const QString& why) { return {Failed, why}; }
};

// `res` is the program's "RES/" folder and `work` the working folder, both
// ending in "/"; j is the chapter page. The files are named in DiscFiles.

// A menu picture at the standard's frame size (720 x 576 PAL, 720 x 480
// NTSC), stretched without smoothing when it has another size, so that the
// encoder, which takes the frame size from the standard, never reads past
// the picture. Nothing when the file cannot be loaded.
std::optional<QImage> LoadMenuPicture(const QString& path, bool pal);

// The rows the still encoder reads: 24-bit pixels (blue, green, red) from
// the top row down, packed, followed by 100 bytes that are not read.
std::vector<unsigned char> StillRows(const QImage& picture);

// Encodes one menu picture into a still VOB.
MenuStepResult EncodeStill(const QString& picture, bool pal, const QString& output);

// The main menu's still "Title.vob" from "backbitmap_P.bmp" or "_N".
MenuStepResult EncodeMainMenuStill(const QString& res, const QString& work, bool pal);

// The stills of chapter pages 0 .. pages-1 ("Chapter_<j>.vob"), in order.
// Before each page `goOn` runs (the window lets its message loop run there);
// false from it ends the loop with a failure that names no reason, and so
// does a picture that cannot be loaded (with its reason). A still the
// encoder does not write is passed over: the result then tells why, one line
// per page.
MenuStepResult EncodeChapterStills(const QString& res, const QString& work, bool pal, int pages,
                                   const std::function<bool()>& goOn);

// Chapter page j's menu "ChapterSub_<j>.vob": its description over its
// still through spumux_main. The still is deleted once spumux has run, with
// or without a menu; a stale or read-only menu from an earlier run is
// replaced.
MenuStepResult MuxChapterMenu(const QString& res, const QString& work, bool pal, int j);

// Runs spumux_main of the authoring library on a description, an input and
// an output; ok only when it reports success and the output is there and not
// empty. `percent`, when given, receives the library's percent counter while
// the call runs and null after it.
MenuStepResult RunSpumux(const QString& description, const QString& input, const QString& output,
                         std::atomic<int*>* percent = nullptr);
