/*
 * Prepares and runs the subtitle job of one clip. PrepareSubtitleJob clears old files, copies the
 * SubRip text without its tags, picks the character set from the copy's bytes and writes the
 * description; the thread then runs spumux over the clip and posts the outcome. Preparation must
 * have returned Ready before the thread is resumed, since the thread reads the files it wrote.
 */
#include "pipeline/KR_SpumuxThread.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>

#include "core/DiscFiles.h"
#include "core/SubRip.h"
#include "core/XmlEscape.h"
#include "pipeline/MenuStills.h"
#include "platform/vcl/IniFile.h"
#include "platform/win32/Messages.h"
#include "platform/win32/WholeFile.h"

namespace {

QString Quoted(const QString& value) { return '"' + XmlEscape(value) + '"'; }

}  // namespace

QStringList SubtitleXmlLines(const SubtitleDescription& d) {
  const QString rate = Quoted(d.pal ? "25" : "29.97");
  return {
      "<subpictures>",
      "   <stream>",
      "      <textsub filename=" + Quoted(d.copy) + " characterset=" + Quoted(d.characterSet),
      "         fontsize=" + Quoted(QString::number(d.fontSize)) + " font=" + Quoted(d.font) +
          " horizontal-alignment=\"center\"",
      "         vertical-alignment=\"bottom\" left-margin=\"60\" right-margin=\"60\"",
      "         top-margin=\"20\" bottom-margin=\"30\"",
      "         subtitle-fps=" + rate + " movie-fps=" + rate,
      "         movie-width=\"720\" movie-height=" + Quoted(d.pal ? "576" : "480"),
      "      />",
      "   </stream>",
      "</subpictures>",
  };
}

// Pure ASCII, an empty file included, reads the same either way and keeps the region's set. An "é"
// stored as the bytes C3 A9 gives UTF-8; stored as a lone E9 before a plain letter it is a
// decoding error and gives the region's set.
QString SubtitleCharacterSet(const QByteArray& bytes, const QString& regionCharacterSet) {
  const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return regionCharacterSet;
  QStringDecoder utf8(QStringConverter::Utf8);
  // decode() only does its work when its result is turned into a QString, so this conversion must
  // come before hasError() is asked.
  const QString decoded = utf8.decode(bytes);
  return utf8.hasError() ? regionCharacterSet : QString("UTF-8");
}

QString SubtitleFontFile(const QString& languageIni, int region) {
  const QString font =
      TIniFile(languageIni)
          .ReadString("RegionFontFileName", "Region" + QString::number(region), "ARIAL.TTF");
  return font.isEmpty() || font == "0" ? QString("ARIAL.TTF") : font;
}

SubtitleFiles SubtitleFileNames(const QString& res, const QString& stem,
                                const QString& subtitleFile) {
  const QString suffix = QFileInfo(subtitleFile).suffix();
  return {SubtitleXmlPath(res), SubtitleCopyPath(res, suffix), TitleVobPath(stem),
          SubtitledVobPath(stem)};
}

SubtitlePrep PrepareSubtitleJob(const SubtitleFiles& files, const QString& subtitleFile,
                                SubtitleDescription description, QString* reason) {
  // Old files go before the first check, so a job that cannot be prepared leaves no description or
  // output of an earlier one to be taken for its own.
  RemoveStaleFile(files.description);
  RemoveStaleFile(files.output);
  if (!QFileInfo(subtitleFile).isFile()) return SubtitlePrep::SubtitleMissing;
  RemoveStaleFile(files.copy);
  // Formatting tags would show as text in the subpictures.
  if (!CopySubRipWithoutTags(subtitleFile, files.copy)) {
    *reason = "Can not copy " + subtitleFile + " to " + files.copy + ".";
    return SubtitlePrep::Failed;
  }
  description.copy = QFileInfo(files.copy).absoluteFilePath();
  QByteArray bytes;
  // The copy is examined, not the original, because it is what the description names. If it cannot
  // be read, the caller's character set stays.
  if (ReadSubRipBytes(files.copy, bytes))
    description.characterSet = SubtitleCharacterSet(bytes, description.characterSet);
  if (!WriteCrlfTextFile(files.description, SubtitleXmlLines(description))) {
    *reason = "Can not write " + files.description + ".";
    return SubtitlePrep::Failed;
  }
  return SubtitlePrep::Ready;
}

TKR_SpumuxThread::TKR_SpumuxThread(HWND window, const QString& xmlFile, const QString& inputFile,
                                   const QString& outputFile, int run)
    : InputFile(inputFile), OutputFile(outputFile), XmlFile(xmlFile), Window(window), Run(run) {}

TKR_SpumuxThread::~TKR_SpumuxThread() { EndAndJoin(); }

int TKR_SpumuxThread::PercentDone() const {
  // The counter lives in the authoring library, which stays mapped once
  // loaded, so it may be read after the job has freed the library.
  int* counter = Percent.load();
  return counter == nullptr ? 0 : std::atomic_ref<int>(*counter).load();
}

QString TKR_SpumuxThread::FailureReason() const {
  std::lock_guard lock(reasonMutex_);
  return reason_;
}

void TKR_SpumuxThread::Execute() {
  const MenuStepResult result = RunSpumux(XmlFile, InputFile, OutputFile, &Percent);
  if (!result.ok()) {
    // The reason and the result are stored before the message is posted, so a window that handles
    // it finds both in place.
    std::lock_guard lock(reasonMutex_);
    reason_ = result.reason;
  }
  succeeded_ = result.ok();
  PostMessage(Window.load(), WM_SUBTITLE_DONE, static_cast<WPARAM>(Run), result.ok() ? 1 : 0);
}
