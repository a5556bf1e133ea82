/*
 * Puts the questions and refusals that come before a run into message boxes, through the
 * observer's ask, which must be set. Each check returns at once when there is nothing to object
 * to; otherwise it tells or asks the user, and its result says whether to go on.
 */
#include "burn/RunChecks.h"

#include "burn/VcdXml.h"
#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"

void Inform(const RunObserver& observer, const QString& text, TMsgDlgType type) {
  observer.ask({text, QString(), type, mbOK});
}

bool Confirm(const RunObserver& observer, const QString& text, TMsgDlgType type) {
  // An answer other than Yes counts as No.
  return observer.ask({text, QString(), type, mbYes | mbNo}) == mrYes;
}

bool CreateFolder(const RunObserver& observer, const QString& folder, const QString& failureText) {
  if (ForceDirectories(folder.toStdString())) return true;
  Inform(observer, failureText, TMsgDlgType::mtError);
  return false;
}

bool NoJobStillEnding(const RunObserver& observer, bool ending) {
  // A job that an ended run left to finish still reads and writes files
  // under the names a new run would give its own.
  if (!ending) return true;
  Inform(observer, "The last job is still ending. Please start again in a moment.",
         TMsgDlgType::mtInformation);
  return false;
}

bool BurnerSelected(const RunObserver& observer, bool selected) {
  if (selected) return true;
  Inform(observer, "Can not find burning device, process is terminated.", TMsgDlgType::mtWarning);
  return false;
}

std::optional<QString> AcceptedVolume(const RunObserver& observer, const QString& volume,
                                      bool namesFiles) {
  if (volume.trimmed().isEmpty()) {
    if (!Confirm(observer, "No valid volume for new disc. \nSure to continue?",
                 TMsgDlgType::mtConfirmation))
      return std::nullopt;
    // An empty name, not nullopt: the user agreed to go on without one. Callers must test the
    // optional itself and not the text.
    return QString();
  }
  const QString refusal = namesFiles ? VolumeRefusal(volume) : QString();
  // An accepted name goes back as typed, outer blanks included.
  if (refusal.isEmpty()) return volume;
  Inform(observer, refusal, TMsgDlgType::mtWarning);
  return std::nullopt;
}
