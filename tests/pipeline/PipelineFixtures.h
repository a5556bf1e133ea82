// Fixtures of the pipeline tests: DVD titles and button menus made at test
// time with ffmpeg and spumux, dvdauthor runs, and what a built DVD folder
// holds as its IFO files tell it; a window stand-in that keeps the messages
// it gets, a bounded wait on the GUI thread's events, and a program folder
// in which the encoder library can build its graphs.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/win32/Messages.h"
#include "tests/support/TestSupport.h"

// Texts read as texts in test messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

namespace pipelinetest {

// A short DVD title (MPEG-2 with AC-3) of the standard and image ratio.
bool MakeDvdTitle(const std::string& path, bool pal, bool wide, double seconds = 1.0);

// A still menu with `buttons` buttons in rows of four, made the way the
// pipeline makes menus: a still program stream and spumux with highlight and
// select pictures.
bool MakeButtonMenu(const std::string& path, bool pal, int buttons);

struct ToolRun {
  int status = -1;
  std::string output;
};
// The dvdauthor command on a description (its own destination).
ToolRun RunDvdauthor(const std::string& description, bool pal);
// The spumux command: description, input, output.
ToolRun RunSpumux(const std::string& description, const std::string& input,
                  const std::string& output, bool pal);

// The streams of a media file as ffprobe lists them ("mpeg2video 720x576",
// "ac3", "dvd_subtitle"), in file order.
std::vector<std::string> ProbeStreams(const std::string& path);
// The length in seconds of a media file's video as ffprobe reads it from
// its packets' presentation times (the last less the first, so the last
// picture's own duration is not counted); 0 when it cannot be read.
double ProbeSeconds(const std::string& path);

// What the IFO files of a DVD folder (the one holding VIDEO_TS) say.
struct DvdLayout {
  bool readable = false;
  int titleSets = 0;
  std::vector<int> chaptersPerTitle;        // over all title sets, in order
  std::vector<int> subpicturesPerTitleSet;  // subpicture streams of each title set
  bool widescreen = false;                  // title set 1's video is 16:9
};
DvdLayout ReadDvdLayout(const std::string& dvdFolder);

// Keeps every message posted to its handle.
class MessageLog : public MessageTarget {
 public:
  void Dispatch(TMessage& message) override { messages.push_back(message); }
  // The messages with this number, in order.
  std::vector<TMessage> Of(UINT msg) const;
  std::vector<TMessage> messages;
};

// How long a test waits for a run, or a worker's job, to end. A run of the
// tests' short clips takes seconds, a minute on a busy machine; the bound
// stays well inside the time ctest gives a test program, so that a run that
// never ends fails its test with the run's log instead of having the whole
// program killed without it.
inline constexpr int kRunBoundMs = 120000;

// Runs the GUI thread's events until the condition holds; false when it
// still does not hold after `milliseconds`.
bool WaitForEvents(const std::function<bool()>& condition, int milliseconds = kRunBoundMs);
// Handles every event already queued on the GUI thread.
void DrainEvents();

// Registers the audio and video receivers of the program folder in use, as
// the program's start-up does (there, in a process of its own that may end
// later); true when both are registered.
bool RegisterReceivers();

// A copy of the program folder with the audio and video receivers
// registered, as the program's start-up registers them, so that the encoder
// library can build its graphs.
class EncoderProgramFolder {
 public:
  EncoderProgramFolder();
  const std::string& Path() const { return folder_.Path(); }
  bool Ready() const { return ready_; }

 private:
  testsupport::TempProgramFolder folder_;
  bool ready_ = false;
};

// The content hash and modification time of every file, to show that the
// files stay untouched: neither changed nor written again with the same
// bytes.
std::string Fingerprint(const QStringList& paths);

// Puts another library in place of an outside library of a program folder
// from which it was never loaded: once loaded, a library stays in the
// process under its path, and a new file there is not looked at.
bool ReplaceLibrary(const std::string& programFolder, const std::string& library,
                    const std::string& by);

}  // namespace pipelinetest
