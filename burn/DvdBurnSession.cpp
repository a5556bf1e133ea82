/*
 * Burns a DVD folder through an engine library loaded at run time, whose functions are bound into
 * the Hwe table. InitBurner opens the engine and registers BurnEngineCallback, which turns engine
 * events into window messages; Dispatch hands those to the handlers. StartDVDBurn waits for an
 * accepted medium, checks the folder, sets the speed and starts the write, and the handlers then
 * carry the run until a final status calls End. The two halves share stage_: ReleaseStep sets it
 * to idle, which makes a waiting run give up and late messages drop.
 */
#include "burn/DvdBurnSession.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstring>

#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"

namespace {

constexpr int kFolderBytes = 259;  // the engine takes at most this many, NUL not counted
constexpr int kLabelBytes = 32;
// The medium wait looks at the clock at least this often.
constexpr std::chrono::milliseconds kWaitPoll{100};

// A row's label holds for speeds under its limit and not under that of the row before, so the rows
// must stay in rising order.
struct SpeedRow {
  int below;
  const char* label;
};
constexpr SpeedRow kSpeedLabels[] = {{1023, "DVD-0.5 X"}, {1707, "DVD-1 X"},   {2391, "DVD-1.5 X"},
                                     {3008, "DVD-2 X"},   {4367, "DVD-2.4 X"}, {6151, "DVD-4 X"},
                                     {7519, "DVD-5 X"},   {9564, "DVD-6 X"},   {12301, "DVD-8 X"},
                                     {15038, "DVD-10 X"}, {19127, "DVD-12 X"}, {24060, "DVD-16 X"},
                                     {30074, "DVD-20 X"}};

// The engine's number for a medium, the name logged for it, and whether the burn takes it. A
// number without a row is treated as not accepted.
struct MediumRow {
  int type;
  const char* name;
  bool accepted;
};
constexpr MediumRow kMedia[] = {{8, "CD-ROM", false},
                                {9, "CD-R", false},
                                {10, "CD-RW", false},
                                {16, "DVD-ROM", false},
                                {17, "DVD-R", true},
                                {18, "Dual Layer DVD-RAM", true},
                                {19, "DVD-RW Restricted Overwrite", true},
                                {20, "DVD-RW Sequential", true},
                                {21, "Dual Layer DVD-R", true},
                                {22, "Dual Layer DVD-R Jump Recording", true},
                                {26, "DVD+RW", true},
                                {27, "DVD+R", true},
                                {32, "Double Density CD-ROM", false},
                                {33, "Double Density CD-R", false},
                                {34, "Double Density CD-RW", false},
                                {42, "Dual Layer DVD+RW", true},
                                {43, "Dual Layer DVD+R", true},
                                {128, "HD Burn CD-ROM", false},
                                {129, "HD Burn CD-R", false},
                                {130, "HD Burn CD-RW", false}};

const MediumRow* FindMedium(int type) {
  for (const MediumRow& row : kMedia)
    if (row.type == type) return &row;
  return nullptr;
}

// The first bytes of the text in UTF-8 that fit `limit` bytes, never
// splitting a character.
QByteArray Utf8Prefix(const QString& text, int limit) {
  QByteArray bytes;
  for (qsizetype i = 0; i < text.size();) {
    // A surrogate pair is converted as one piece, since half of it has no valid UTF-8 form.
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray piece = text.mid(i, length).toUtf8();
    if (bytes.size() + piece.size() > limit) break;
    bytes += piece;
    i += length;
  }
  return bytes;
}

const BurnQuestion kInsertDvd{
    "No matched disc in burner, insert blank DVD disc and click \n\"Yes\".\nClick \"Cancel\" to "
    "cancel progress!",
    TMsgDlgType::mtConfirmation, mbYes | mbCancel};

}  // namespace

// 11080 is not below 9564 but is below 12301, so it reads "DVD-8 X". From 30074 up no row matches
// and the text is "DVD-24 X".
QString SimpleDvdSpeed(int kilobytesPerSecond) {
  for (const SpeedRow& row : kSpeedLabels)
    if (kilobytesPerSecond < row.below) return row.label;
  return "DVD-24 X";
}

bool IsAcceptedMedium(int mediaType) {
  const MediumRow* row = FindMedium(mediaType);
  return row != nullptr && row->accepted;
}

QString MediaTypeText(int mediaType) {
  const MediumRow* row = FindMedium(mediaType);
  return row != nullptr ? QString("Inserted media : ") + row->name : "Unknown type media inserted";
}

// One entry for each line to log. A status without a case gives an empty list, so the caller logs
// nothing for it.
QStringList MediaStatusTexts(int mediaStatus) {
  switch (mediaStatus) {
    case -1:
      return {"No writers selected.", "Please select a writer to continue"};
    case 0:
      return {"Empty (re)writable media inserted"};
    case 1:
      return {"(re)writable media already containing data inserted"};
    case 2:
      return {"No media inserted"};
    case 3:
      return {"Media inserted is not writable"};
    case 4:
      return {"Media inserted is not a DVD"};
    default:
      return {};
  }
}

// userData is the window handle given to RegisterCallback. PostMessage queues the event and
// returns without waiting, so the work is done on the window's own thread and not inside the
// engine's call. Events without a case are dropped.
void BurnEngineCallback(int, int event, int value, std::intptr_t userData) {
  UINT message = 0;
  switch (event) {
    case HWE_EVENT_MEDIUM_PRESENT:
    case HWE_EVENT_NO_MEDIUM:
      message = WM_BURN_MEDIA;
      break;
    case HWE_EVENT_PROGRESS:
      message = WM_BURN_PROGRESS;
      break;
    case HWE_EVENT_CLOSING:
      message = WM_BURN_CLOSING;
      break;
    case HWE_EVENT_WRITE_STATUS:
      message = WM_BURN_WRITE_STATUS;
      break;
    default:
      return;
  }
  PostMessage(HWND(userData), message, WPARAM(value), 0);
}

// "D:/Movie/VIDEO_TS/VIDEO_TS.IFO" gives "D:/Movie": the folder holding the file must be named
// VIDEO_TS, in any case, and its parent is what gets burned. The length is measured in UTF-8
// bytes, the form in which StartWriting passes the path. The refusal text is written when the
// caller gives a place for it.
std::optional<QString> DvdFolderOfIfo(const QString& ifoPath, QString* refusal) {
  const QFileInfo videoTs(QFileInfo(ifoPath).absolutePath());
  QString reason;
  // Without a trailing "/", except for the root folder.
  const QString folder = videoTs.absolutePath();
  if (videoTs.fileName().compare("VIDEO_TS", Qt::CaseInsensitive) != 0)
    reason = "The DVD files to burn must lie in a folder named VIDEO_TS!";
  else if (folder.toUtf8().size() > kFolderBytes)
    reason = "The path of the DVD folder is too long to burn!";
  if (reason.isEmpty()) return folder;
  if (refusal != nullptr) *refusal = reason;
  return std::nullopt;
}

QString NoMatchedDiscQuestion() {
  return "No matched disc in burner.\nClick \"Yes\" to continue convert.\nClick \"Cancel\" to "
         "cancel progress!";
}

DvdBurnSession::DvdBurnSession(BurnObserver& observer, const BurnClock& clock, DvdBurnTexts texts)
    : observer_(observer), clock_(clock), texts_(std::move(texts)) {}

DvdBurnSession::~DvdBurnSession() { ReleaseStep(); }

// --- binding and set-up ---------------------------------------------------

bool DvdBurnSession::LoadBurnEngine() {
  if (BurnEngineModule) return true;
  LoadedLibrary module("hwe_engine.dll");
  if (!module) return false;
  const auto bind = [&module](auto& entry, const char* name) {
    entry = module.Proc<std::remove_reference_t<decltype(entry)>>(name);
    return entry != nullptr;
  };
  const bool all =
      bind(Hwe.Init, "Hwe_Init") && bind(Hwe.RegisterCallback, "Hwe_RegisterCallback") &&
      bind(Hwe.GetDvdWritersCount, "Hwe_GetDvdWritersCount") &&
      bind(Hwe.GetDvdWriterName, "Hwe_GetDvdWriterName") && bind(Hwe.SetWriter, "Hwe_SetWriter") &&
      bind(Hwe.GetWriteSpeeds, "Hwe_GetWriteSpeeds") &&
      bind(Hwe.SetWriteSpeed, "Hwe_SetWriteSpeed") && bind(Hwe.GetMediaType, "Hwe_GetMediaType") &&
      bind(Hwe.GetMediaStatus, "Hwe_GetMediaStatus") &&
      bind(Hwe.StartWriting, "Hwe_StartWriting") && bind(Hwe.OpenTray, "Hwe_OpenTray") &&
      bind(Hwe.CloseTray, "Hwe_CloseTray") && bind(Hwe.AbortWrite, "Hwe_AbortWrite") &&
      bind(Hwe.Free, "Hwe_Free");
  if (!all) {
    UnloadBurnEngine();
    return false;
  }
  BurnEngineModule = std::move(module);
  return true;
}

// The table is emptied along with the library, so no pointer into an unloaded module stays behind.
void DvdBurnSession::UnloadBurnEngine() {
  BurnEngineModule.Reset();
  Hwe = HweEntries();
}

BurnSetUp DvdBurnSession::InitBurner(HWND window) {
  // A binding of an earlier showing that was not released goes first.
  ReleaseStep();
  BurnSetUp setUp;
  if (!LoadBurnEngine()) return setUp;
  const int result = Hwe.Init(0, 0, &BurnEngineHandle);
  // A machine without a writer is still a successful set-up: the drive list stays empty and the
  // speeds read as not supported. BurnEngineReady stays false, so HasAcceptedMedium answers false.
  if (result == HWE_INIT_NO_WRITER) {
    observer_.Log("No DVD writer.");
    setUp.ok = true;
    setUp.speeds = SpeedChoice::NoSupport();
    return setUp;
  }
  if (result != HWE_INIT_READY || BurnEngineHandle == 0) {
    observer_.Ask({"Disc burner initialize wrong. \nPlease reinstall software to fix it!",
                   TMsgDlgType::mtInformation, mbOK});
    ReleaseAfterFailure();
    return setUp;
  }
  // The window must be known to the engine before a medium or write event can reach Dispatch.
  Hwe.RegisterCallback(BurnEngineHandle, BurnEngineCallback, window);
  const int writers = Hwe.GetDvdWritersCount(BurnEngineHandle);
  char name[260];
  for (int i = 0; i < writers; ++i) {
    // Clearing the buffer and forcing the last byte to NUL keeps the name terminated, even if the
    // engine writes nothing or fills all 260 bytes.
    std::memset(name, 0, sizeof name);
    Hwe.GetDvdWriterName(BurnEngineHandle, i, name, int(sizeof name));
    name[sizeof name - 1] = '\0';
    setUp.drives << QString::fromUtf8(name);
  }
  if (writers < 1) {
    ReleaseAfterFailure();
    return setUp;
  }
  Hwe.SetWriter(BurnEngineHandle, 0);
  setUp.speeds = FillWriteSpeeds(0);
  setUp.ok = true;
  BurnEngineReady = true;
  return setUp;
}

// Leaves stage_ and BurnEngineReady alone, as InitBurner has already reset both through
// ReleaseStep. Free comes before the unload because its code lies in the library.
void DvdBurnSession::ReleaseAfterFailure() {
  if (HasEngine()) Hwe.Free(BurnEngineHandle);
  BurnEngineHandle = 0;
  UnloadBurnEngine();
}

std::optional<SpeedChoice> DvdBurnSession::FillWriteSpeeds(int driveIndex) {
  if (driveIndex < 0) return std::nullopt;
  if (!HasEngine()) return SpeedsFromTable(false);
  // The table is read when the writer could be selected; otherwise the && skips the read and the
  // list becomes "No Support!".
  return SpeedsFromTable(Hwe.SetWriter(BurnEngineHandle, driveIndex) != 0 && ReadSpeeds());
}

bool DvdBurnSession::ReadSpeeds() {
  return Hwe.GetWriteSpeeds(BurnEngineHandle, DvdWriteSpeeds.data(), int(DvdWriteSpeeds.size())) !=
         0;
}

// Items keep the table's order up to the first 0, and speeds sharing a label stay separate items.
// SetSpeed depends on this, since it uses the chosen item's index as the index into
// DvdWriteSpeeds.
SpeedChoice DvdBurnSession::SpeedsFromTable(bool filled) {
  SpeedChoice speeds;
  if (filled) {
    for (int speed : DvdWriteSpeeds) {
      if (speed == 0) break;
      speeds.items << SimpleDvdSpeed(speed);
    }
  }
  speedsListed_ = !speeds.items.isEmpty();
  if (!speedsListed_) return SpeedChoice::NoSupport();
  speeds.enabled = true;
  return speeds;
}

// --- the burn ---------------------------------------------------------------

bool DvdBurnSession::HasAcceptedMedium() {
  // The order of the tests matters: the engine is asked for its medium only once it is known to be
  // there.
  return BurnEngineReady && HasEngine() && IsAcceptedMedium(Hwe.GetMediaType(BurnEngineHandle));
}

// Returns true once the write has been handed to the engine, not when the disc is done. Each round
// looks at the medium, asks for another and waits for the engine's event; a wait that times out
// leads to a new look and, if needed, the question again. The engine and the stage are tested
// after each step that runs events, because the window may have closed meanwhile and released the
// engine.
bool DvdBurnSession::StartDVDBurn(const DvdBurnRequest& request) {
  stage_ = Stage::Waiting;
  bool firstPass = true;
  for (;;) {
    if (!HasEngine() || stage_ != Stage::Waiting) return false;
    if (IsAcceptedMedium(Hwe.GetMediaType(BurnEngineHandle))) break;
    // Remembers that the disc was changed during this run; SetSpeed then no longer trusts the
    // index chosen beforehand.
    firstPass = false;
    if (!AskForMedium()) {
      // A false answer has two causes. If the stage has changed, the run was ended elsewhere and
      // must not be ended again here.
      if (stage_ != Stage::Waiting) return false;
      observer_.Log("No matched disk infomation to burn.");
      // The user gave up: the run ends, and not as a success.
      End(false);
      return false;
    }
    if (!WaitForMediumEvent()) return false;
    if (MediaAccepted) break;
  }
  observer_.Log("Loading files ...");
  const std::optional<QString> folder = FolderToBurn(request);
  if (!folder) return false;
  observer_.Log("Setting DVD speed >>> ");
  SetSpeed(firstPass, request.speedIndex);
  StartWriting(*folder, request.volumeLabel);
  return true;
}

bool DvdBurnSession::AskForMedium() {
  Hwe.OpenTray(BurnEngineHandle);
  const int answer = observer_.Ask(kInsertDvd);
  // The window may have been closed while the question was open.
  if (!HasEngine()) return false;
  Hwe.CloseTray(BurnEngineHandle);
  return answer == mrYes;
}

// True means the run may go on, not that a disc arrived: a timeout also returns true, and the
// caller reads MediaAccepted. Both flags are cleared first so that an earlier disc's event does
// not end this wait; OnBurnMediaStatus sets them from inside processEvents.
bool DvdBurnSession::WaitForMediumEvent() {
  MediaAccepted = false;
  MediaEventSeen = false;
  const std::chrono::milliseconds start = clock_.Now();
  // Wakes the wait, so the clock is read even when no event comes.
  QTimer poll;
  poll.start(kWaitPoll);
  while (!MediaEventSeen && stage_ == Stage::Waiting && clock_.Now() - start <= kMediumWait)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  // A run ended meanwhile (the window was closed) calls the engine no more.
  return stage_ == Stage::Waiting && HasEngine();
}

std::optional<QString> DvdBurnSession::FolderToBurn(const DvdBurnRequest& request) {
  // Starts as the caller's own text for a missing file. DvdFolderOfIfo replaces it if the file is
  // there but its folder cannot be used; with no such text the existence test is skipped.
  QString refusal = request.missingFolderText;
  std::optional<QString> folder;
  if (request.missingFolderText.isEmpty() || FileExists(request.ifoPath.toStdString()))
    folder = DvdFolderOfIfo(request.ifoPath, &refusal);
  if (folder) return folder;
  observer_.Ask({refusal, TMsgDlgType::mtError, mbOK});
  End(false);
  return std::nullopt;
}

void DvdBurnSession::SetSpeed(bool firstPass, int speedIndex) {
  if (firstPass) {
    // With "No Support!" in the box the drive picks its speed.
    const int speed = speedsListed_ && speedIndex >= 0 && speedIndex < int(DvdWriteSpeeds.size())
                          ? DvdWriteSpeeds[size_t(speedIndex)]
                          : 0;
    Hwe.SetWriteSpeed(BurnEngineHandle, speed);
    observer_.Log(QString("Set write speed is : %1 Kbps.").arg(speed));
    return;
  }
  // The index was chosen for the medium that was in the drive before, so it may not fit the new
  // table. The speeds are read again and the first entry is taken; if that fails, no speed is set.
  if (ReadSpeeds()) {
    Hwe.SetWriteSpeed(BurnEngineHandle, DvdWriteSpeeds[0]);
    observer_.Log(texts_.maxSpeedLine);
  } else {
    observer_.Log(texts_.autoSpeedLine);
  }
}

void DvdBurnSession::StartWriting(const QString& folder, const QString& volumeLabel) {
  char label[kLabelBytes] = {};
  // At most 31 bytes are copied into the zeroed 32-byte label, which leaves room for the closing
  // NUL.
  const QByteArray text = Utf8Prefix(volumeLabel, kLabelBytes - 1);
  std::memcpy(label, text.constData(), size_t(text.size()));
  observer_.Log("Writing the stuff to the DVD disc >>>");
  SessionClosingLogged = false;
  // Set before the engine is called, as the write handlers ignore messages in another stage.
  stage_ = Stage::Writing;
  // The engine reports a write it refuses with a final status, like any
  // other: its result is not needed here.
  Hwe.StartWriting(BurnEngineHandle, folder.toUtf8().constData(), label);
}

void DvdBurnSession::End(bool finished) {
  // The stage goes idle before the observer is told, so status and progress messages still queued
  // are dropped and the observer finds no run in progress.
  stage_ = Stage::Idle;
  observer_.Finished(finished);
}

// --- the engine's messages --------------------------------------------------

bool DvdBurnSession::Dispatch(TMessage& message) {
  switch (message.Msg) {
    case WM_BURN_MEDIA:
      OnBurnMediaStatus(message);
      return true;
    case WM_BURN_WRITE_STATUS:
      OnBurnWriteStatus(message);
      return true;
    case WM_BURN_CLOSING:
      OnBurnClosingSession(message);
      return true;
    case WM_BURN_PROGRESS:
      OnBurnProgress(message);
      return true;
    default:
      return false;
  }
}

void DvdBurnSession::OnBurnMediaStatus(TMessage&) {
  // A message still queued when the engine was released is dropped.
  if (!HasEngine()) return;
  MediaEventSeen = true;
  const int type = Hwe.GetMediaType(BurnEngineHandle);
  const int status = Hwe.GetMediaStatus(BurnEngineHandle);
  observer_.Log(MediaTypeText(type));
  // Set but never cleared here, so a rejected disc ends the wait with MediaAccepted still false
  // and the user is asked again.
  if (IsAcceptedMedium(type)) MediaAccepted = true;
  for (const QString& line : MediaStatusTexts(status)) observer_.Log(line);
  // Media events count outside a run too: the speeds depend on the disc, so the list is read again
  // whenever one arrives.
  observer_.SpeedsChanged(SpeedsFromTable(ReadSpeeds()));
}

void DvdBurnSession::OnBurnWriteStatus(TMessage& message) {
  if (!HasEngine() || stage_ != Stage::Writing) return;
  const int status = int(message.WParam);
  if (status == HWE_WRITE_STARTED) {
    observer_.Log("Write init ok - write process has started.");
    return;
  }
  // Both results mean the data was written, so both fill the bar and open the tray, but a failed
  // finalization ends the run as not finished. Statuses other than these and the start report end
  // it with an error box.
  if (status == HWE_WRITE_COMPLETE || status == HWE_WRITE_FINALIZE_FAILED) {
    const bool complete = status == HWE_WRITE_COMPLETE;
    observer_.Log(complete ? "Write is complete and sucessful."
                           : "Write maybe good but Finalization process has failed.");
    observer_.Progress(100, 100);
    observer_.Log("Ejecting the disc >>>");
    Hwe.OpenTray(BurnEngineHandle);
    // A disc that could not be closed does not play in most players.
    if (!complete)
      observer_.Ask({"The disc was written but could not be finalized, so it may not play.",
                     TMsgDlgType::mtError, mbOK});
    End(complete);
    return;
  }
  observer_.Ask({"DVD disc wrong, burning process is terminated!", TMsgDlgType::mtError, mbOK});
  End(false);
}

void DvdBurnSession::OnBurnClosingSession(TMessage&) {
  // The engine may send this event more than once; the flag, reset by StartWriting, keeps it to
  // one log line for a write.
  if (!HasEngine() || stage_ != Stage::Writing || SessionClosingLogged) return;
  observer_.Log("Closing session >>>");
  SessionClosingLogged = true;
}

void DvdBurnSession::OnBurnProgress(TMessage& message) {
  if (!HasEngine() || stage_ != Stage::Writing) return;
  // Scales the engine's value so that 65535 is 100 percent: 32768 * 100 / 65535 gives 50, the
  // fraction dropped. The product stays well within 32 bits for that range.
  observer_.WriteProgress(int(std::int32_t(message.WParam) * 100 / 65535));
}

// --- closing ----------------------------------------------------------------

void DvdBurnSession::AbortStep() {
  if (HasEngine()) Hwe.AbortWrite(BurnEngineHandle);
}

// Tells the caller whether there was an engine to send the tray command to.
bool DvdBurnSession::TrayStep() {
  if (!HasEngine()) return false;
  Hwe.CloseTray(BurnEngineHandle);
  return true;
}

// Can be called repeatedly, with or without an engine. The handle is freed while the library is
// still loaded, and setting the stage to idle makes a StartDVDBurn that is still waiting further
// up the call stack return without touching the engine.
void DvdBurnSession::ReleaseStep() {
  if (HasEngine()) Hwe.Free(BurnEngineHandle);
  BurnEngineHandle = 0;
  BurnEngineReady = false;
  stage_ = Stage::Idle;
  UnloadBurnEngine();
}
