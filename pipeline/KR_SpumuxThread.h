// Subtitles of one clip: a text-subtitle description "subtitle.xml" in RES/
// naming a copy of the clip's SubRip file, and the thread that runs the
// authoring library's spumux_main over the clip's multiplexed file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

#include "platform/vcl/Thread.h"
#include "platform/win32/Win32Types.h"

// Posted to the thread's window when the job ends (also when it failed);
// wParam carries the job's run number, lParam 1 when the subtitled file was
// written and 0 otherwise.
constexpr UINT WM_SUBTITLE_DONE = 1237;

// What the description says; values are escaped when the lines are built.
struct SubtitleDescription {
  QString copy;  // absolute path of the copy of the subtitle file
  QString characterSet;
  int fontSize = 24;
  QString font;  // font file name
  bool pal = true;
};

// The eleven lines of "subtitle.xml" (without line ends).
QStringList SubtitleXmlLines(const SubtitleDescription& description);

// The character set spumux reads a subtitle file in: UTF-8 when its bytes
// are UTF-8 with letters beyond ASCII (as most subtitle files are today and
// as the subtitle dialog shows them), else the region's character set.
QString SubtitleCharacterSet(const QByteArray& bytes, const QString& regionCharacterSet);

// The font file of a region: [RegionFontFileName] "Region<n>" of the
// language file; "ARIAL.TTF" when absent, empty or "0".
QString SubtitleFontFile(const QString& languageIni, int region);

// The files of a clip's subtitle job. `res` ends in "/".
struct SubtitleFiles {
  QString description;  // RES/subtitle.xml
  QString copy;         // RES/Subtitle + the subtitle file's extension
  QString input;        // the clip's multiplexed VOB
  QString output;       // the subtitled VOB
};
// stem is the working folder + the clip's output name without extension.
SubtitleFiles SubtitleFileNames(const QString& res, const QString& stem,
                                const QString& subtitleFile);

// Gets a job ready: removes an old description and output, copies the
// subtitle file and writes the description. Anything but Ready puts the
// reason in `reason`.
enum class SubtitlePrep { Ready, SubtitleMissing, Failed };
SubtitlePrep PrepareSubtitleJob(const SubtitleFiles& files, const QString& subtitleFile,
                                SubtitleDescription description, QString* reason);

class TKR_SpumuxThread : public TThread {
 public:
  // Created suspended like every thread here; its owner resumes it.
  TKR_SpumuxThread(HWND window, const QString& xmlFile, const QString& inputFile,
                   const QString& outputFile, int run = 0);
  ~TKR_SpumuxThread() override;

  const QString InputFile;
  const QString OutputFile;
  const QString XmlFile;
  // Receives WM_SUBTITLE_DONE; cleared by a window that ends the run, so
  // that a late end reaches nobody.
  std::atomic<HWND> Window;
  const int Run;

  // Percent done of the running spumux_main; nothing while none runs.
  // Safe from the window's timer.
  int PercentDone() const;
  // After the end: whether the subtitled file was written, and why not.
  bool Succeeded() const { return succeeded_; }
  QString FailureReason() const;

 protected:
  void Execute() override;

 private:
  // The authoring library's counter while spumux_main runs, null otherwise.
  std::atomic<int*> Percent{nullptr};
  std::atomic<bool> succeeded_{false};
  mutable std::mutex reasonMutex_;
  QString reason_;
};
