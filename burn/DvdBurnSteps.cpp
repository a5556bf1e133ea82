/*
 * Drives a DVD burn through the engine library and mirrors its state in a window's controls.
 * InitBurner loads the library, creates an engine instance and fills the drive and speed boxes;
 * StartDVDBurn then waits for a usable medium, sets the speed and starts the write. Engine events
 * are posted as window messages, and Dispatch hands them to the handlers, which log, move the bar
 * and end the run. The wait for a medium depends on that same path: its loop pumps events until
 * OnBurnMediaStatus sets the shared flags. Since dialogs and pumping can let the engine be
 * released midway, the code checks for it again after them.
 */
#include "burn/DvdBurnSteps.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QWidget>
#include <algorithm>
#include <cstring>

#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Timer.h"

namespace {

constexpr int kFolderBytes = 259;  // the engine takes at most this many, NUL not counted
// Size of the label buffer including its NUL, so a volume label has at most 31 bytes of UTF-8.
constexpr int kLabelBytes = 32;

// A speed gets the label of the first row whose bound is strictly greater, so the rows must stay
// in ascending order.
struct SpeedRow {
  int below;
  const char* label;
};
constexpr SpeedRow kSpeedLabels[] = {{1023, "DVD-0.5 X"}, {1707, "DVD-1 X"},   {2391, "DVD-1.5 X"},
                                     {3008, "DVD-2 X"},   {4367, "DVD-2.4 X"}, {6151, "DVD-4 X"},
                                     {7519, "DVD-5 X"},   {9564, "DVD-6 X"},   {12301, "DVD-8 X"},
                                     {15038, "DVD-10 X"}, {19127, "DVD-12 X"}, {24060, "DVD-16 X"},
                                     {30074, "DVD-20 X"}};

// One medium type the engine can report. The accepted flag decides whether a burn may start on it;
// the name is used for the log.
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

// Returns a pointer into the constant table, so it stays valid. A type without a row, such as 23,
// gives null, which callers treat as unknown and not accepted.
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
    // A surrogate pair is taken as one piece, because converting half of it alone would not give
    // the character.
    const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray piece = text.mid(i, length).toUtf8();
    // Stops at the first character that does not fit instead of trying shorter ones behind it.
    // With a limit of 31, 30 ASCII letters followed by a two-byte "é" give 30 bytes, not 31 with
    // half a character.
    if (bytes.size() + piece.size() > limit) break;
    bytes += piece;
    i += length;
  }
  return bytes;
}

// Runs the GUI thread's events once, sleeping until there is one (the
// window's timer ticks bound the sleep).
void PumpOnce() {
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace

// For example, 5540 is not below 4367 but is below 6151, so it gives "DVD-4 X". A value equal to a
// bound belongs to the next row: 1023 gives "DVD-1 X". From 30074 upwards no row matches and the
// last label applies.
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

// A status outside -1 to 4 gives an empty list, so the caller logs nothing for it.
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

// Posting returns without waiting for the window, so the engine is not held up by the handlers,
// which run later from the window's message queue. The event number itself is not passed on; both
// medium events become one message, and its handler asks the engine for the current state.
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

// Works on the path text alone: "D:/Movie/VIDEO_TS/VIDEO_TS.IFO" gives "D:/Movie". On success
// refusal is left untouched, so a caller must go by the returned value and not by the message.
std::optional<QString> DvdFolderOfIfo(const QString& ifoPath, QString* refusal) {
  const QFileInfo videoTs(QFileInfo(ifoPath).absolutePath());
  QString reason;
  // Without a trailing "/", except for the root folder.
  const QString folder = videoTs.absolutePath();
  // The length is measured in UTF-8 bytes, the form StartWriting passes on, not in characters: 130
  // two-byte characters are already 260 bytes and are refused.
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

// A ready DVD engine decides alone; cdUnitReady is called just when the engine is not ready, and
// must then hold a function. True does not prove that a disc is present, since "Yes" lets the run
// go on without one; StartDVDBurn checks the medium again before it writes.
bool CheckDiscInBurner(DvdBurnSteps& dvd, const std::function<bool()>& cdUnitReady, QWidget* form) {
  if (dvd.BurnEngineReady ? dvd.HasAcceptedMedium() : cdUnitReady()) return true;
  const int answer =
      MessageDlg(NoMatchedDiscQuestion(), TMsgDlgType::mtConfirmation, mbYes | mbCancel);
  form->repaint();
  return answer == mrYes;
}

DvdBurnSteps::DvdBurnSteps(DvdBurnWindow window) : w_(std::move(window)) {}

DvdBurnSteps::~DvdBurnSteps() { ReleaseStep(); }

// Binds into a local module first and stores it when every entry point was found. A loaded
// BurnEngineModule therefore means that all the pointers are set, and callers need not test them
// one by one.
bool DvdBurnSteps::LoadBurnEngine() {
  if (BurnEngineModule) return true;
  LoadedLibrary module("hwe_engine.dll");
  if (!module) return false;
  const auto bind = [&module](auto& entry, const char* name) {
    entry = module.Proc<std::remove_reference_t<decltype(entry)>>(name);
    return entry != nullptr;
  };
  const bool all =
      bind(Hwe_Init, "Hwe_Init") && bind(Hwe_RegisterCallback, "Hwe_RegisterCallback") &&
      bind(Hwe_GetDvdWritersCount, "Hwe_GetDvdWritersCount") &&
      bind(Hwe_GetDvdWriterName, "Hwe_GetDvdWriterName") && bind(Hwe_SetWriter, "Hwe_SetWriter") &&
      bind(Hwe_GetWriteSpeeds, "Hwe_GetWriteSpeeds") &&
      bind(Hwe_SetWriteSpeed, "Hwe_SetWriteSpeed") && bind(Hwe_GetMediaType, "Hwe_GetMediaType") &&
      bind(Hwe_GetMediaStatus, "Hwe_GetMediaStatus") &&
      bind(Hwe_StartWriting, "Hwe_StartWriting") && bind(Hwe_OpenTray, "Hwe_OpenTray") &&
      bind(Hwe_CloseTray, "Hwe_CloseTray") && bind(Hwe_AbortWrite, "Hwe_AbortWrite") &&
      bind(Hwe_Free, "Hwe_Free");
  // The binding stops at the first missing name, with earlier pointers already set. They are
  // cleared here because the local module goes away on return.
  if (!all) {
    UnloadBurnEngine();
    return false;
  }
  BurnEngineModule = std::move(module);
  return true;
}

// The pointers lead into the library's code and must not outlive it. The engine instance is not
// freed here, so callers call Hwe_Free first, while that entry point still exists.
void DvdBurnSteps::UnloadBurnEngine() {
  BurnEngineModule.Reset();
  Hwe_Init = nullptr;
  Hwe_RegisterCallback = nullptr;
  Hwe_GetDvdWritersCount = nullptr;
  Hwe_GetDvdWriterName = nullptr;
  Hwe_SetWriter = nullptr;
  Hwe_GetWriteSpeeds = nullptr;
  Hwe_SetWriteSpeed = nullptr;
  Hwe_GetMediaType = nullptr;
  Hwe_GetMediaStatus = nullptr;
  Hwe_StartWriting = nullptr;
  Hwe_OpenTray = nullptr;
  Hwe_CloseTray = nullptr;
  Hwe_AbortWrite = nullptr;
  Hwe_Free = nullptr;
}

bool DvdBurnSteps::InitBurner(HWND hwndWindow) {
  // A binding of an earlier showing that was not released goes first.
  ReleaseStep();
  if (!LoadBurnEngine()) return false;
  // ReleaseStep has set the handle to 0, so a nonzero value after this call comes from this
  // initialization.
  const int result = Hwe_Init(0, 0, &BurnEngineHandle);
  // No writer counts as a successful set-up, but BurnEngineReady stays false, so CheckDiscInBurner
  // turns to the CD unit.
  if (result == HWE_INIT_NO_WRITER) {
    Log("No DVD writer.");
    w_.drive->clear();
    ShowNoSpeeds();
    return true;
  }
  if (result != HWE_INIT_READY || BurnEngineHandle == 0) {
    MessageDlg("Disc burner initialize wrong. \nPlease reinstall software to fix it!",
               TMsgDlgType::mtInformation, mbOK);
    ReleaseAfterFailure();
    return false;
  }
  Hwe_RegisterCallback(BurnEngineHandle, BurnEngineCallback, hwndWindow);
  const int writers = Hwe_GetDvdWritersCount(BurnEngineHandle);
  w_.drive->clear();
  char name[260];
  for (int i = 0; i < writers; ++i) {
    // Clearing the buffer for each drive keeps the previous drive's name from showing up again if
    // the engine writes nothing.
    std::memset(name, 0, sizeof name);
    Hwe_GetDvdWriterName(BurnEngineHandle, i, name, int(sizeof name));
    name[sizeof name - 1] = '\0';
    w_.drive->addItem(QString::fromUtf8(name));
  }
  if (writers < 1) {
    ReleaseAfterFailure();
    return false;
  }
  Hwe_SetWriter(BurnEngineHandle, 0);
  w_.drive->setCurrentIndex(0);
  FillWriteSpeeds(0);
  // Set last, so each earlier return leaves the flag false, as ReleaseStep set it.
  BurnEngineReady = true;
  return true;
}

// Frees the instance before the library. Without an instance it just unloads, which covers an
// initialization that gave no handle.
void DvdBurnSteps::ReleaseAfterFailure() {
  if (BurnEngineModule && BurnEngineHandle != 0) Hwe_Free(BurnEngineHandle);
  BurnEngineHandle = 0;
  UnloadBurnEngine();
}

void DvdBurnSteps::FillWriteSpeeds(int driveIndex) {
  if (driveIndex < 0) return;
  if (!HasEngine()) {
    ShowNoSpeeds();
    return;
  }
  // The speeds are read only after the writer was selected successfully; if either call returns 0,
  // the box shows "No Support!".
  const bool filled =
      Hwe_SetWriter(BurnEngineHandle, w_.drive->currentIndex()) != 0 &&
      Hwe_GetWriteSpeeds(BurnEngineHandle, DvdWriteSpeeds.data(), int(DvdWriteSpeeds.size())) != 0;
  ShowSpeeds(filled);
}

// The table ends at the first 0 or after its last entry. Row i of the box stands for
// DvdWriteSpeeds[i], which SetSpeed relies on, so rows must not be skipped or sorted: 11080, 5540,
// 0 gives "DVD-8 X" and "DVD-4 X", and choosing row 1 sets 5540.
void DvdBurnSteps::ShowSpeeds(bool filled) {
  w_.speed->clear();
  if (filled) {
    for (int speed : DvdWriteSpeeds) {
      if (speed == 0) break;
      w_.speed->addItem(SimpleDvdSpeed(speed));
    }
  }
  // Also reached when the engine reported success but the first entry is 0.
  if (w_.speed->count() == 0) {
    ShowNoSpeeds();
    return;
  }
  w_.speed->setCurrentIndex(0);
  w_.speed->setEnabled(true);
  speedsListed_ = true;
}

// The placeholder is an ordinary row at index 0, so speedsListed_ has to be false to keep SetSpeed
// from taking it for the first speed in the table.
void DvdBurnSteps::ShowNoSpeeds() {
  w_.speed->clear();
  w_.speed->addItem("No Support!");
  w_.speed->setCurrentIndex(0);
  w_.speed->setEnabled(false);
  speedsListed_ = false;
}

bool DvdBurnSteps::HasAcceptedMedium() {
  return BurnEngineReady && HasEngine() && IsAcceptedMedium(Hwe_GetMediaType(BurnEngineHandle));
}

// Each round checks the engine, then the medium, then prompts and waits. A wait that times out, or
// an event for an unsuitable disc, leads to another round and, if the disc is still not accepted,
// another prompt. Returns true once the write was handed to the engine, not when it is done; the
// result arrives through OnBurnWriteStatus.
bool DvdBurnSteps::StartDVDBurn(const std::function<std::optional<QString>()>& folderToBurn) {
  bool firstPass = true;
  for (;;) {
    if (!HasEngine()) return false;
    if (IsAcceptedMedium(Hwe_GetMediaType(BurnEngineHandle))) break;
    // From here on the speed chosen in the box no longer applies, because the medium may have
    // changed; SetSpeed then reads the speeds anew.
    firstPass = false;
    if (!AskForMedium()) {
      Log("No matched disk infomation to burn.");
      // The user gave up: the run ends, and not as a success.
      w_.finishProcess(false);
      return false;
    }
    // The run has already ended elsewhere, so finishProcess is not called here.
    if (!WaitForMediumEvent()) return false;
    if (MediaAccepted) break;
  }
  Log("Loading files ...");
  const std::optional<QString> folder = folderToBurn();
  // This path does not call finishProcess either, so folderToBurn must itself end the run when it
  // returns nothing.
  if (!folder) return false;
  Log("Setting DVD speed >>> ");
  SetSpeed(firstPass);
  StartWriting(*folder);
  return true;
}

bool DvdBurnSteps::AskForMedium() {
  Hwe_OpenTray(BurnEngineHandle);
  const int answer = MessageDlg(
      "No matched disc in burner, insert blank DVD disc and click \n\"Yes\".\nClick \"Cancel\" "
      "to cancel progress!",
      TMsgDlgType::mtConfirmation, mbYes | mbCancel);
  w_.form->repaint();
  // The engine may have been released while the dialog was open, so the tray is closed only after
  // this check. The tray is closed on "Cancel" too.
  if (!HasEngine()) return false;
  Hwe_CloseTray(BurnEngineHandle);
  return answer == mrYes;
}

bool DvdBurnSteps::WaitForMediumEvent() {
  // Both flags are cleared before pumping, so an event handled before this wait cannot end it or
  // count as an accepted disc.
  MediaAccepted = false;
  MediaEventSeen = false;
  // The limit counts ticks of the window's timer from here: with a start of 100 and a wait of 40,
  // the loop still runs at tick 140 and ends at 141. A disabled timer stands for the end of the
  // run. A timeout returns true with MediaAccepted false, so the caller asks again.
  const int start = *w_.timerTicks;
  while (!MediaEventSeen && w_.timer->Enabled() && *w_.timerTicks - start <= w_.mediumWaitTicks)
    PumpOnce();
  // A run ended meanwhile (the window was closed) calls the engine no more.
  return w_.timer->Enabled() && HasEngine();
}

void DvdBurnSteps::SetSpeed(bool firstPass) {
  if (firstPass) {
    // With "No Support!" in the box the drive picks its speed.
    const int index = w_.speed->currentIndex();
    // Without a listed speed the value is 0, and 0 is what the engine is given and what the log
    // shows.
    const int speed = speedsListed_ && index >= 0 && index < int(DvdWriteSpeeds.size())
                          ? DvdWriteSpeeds[size_t(index)]
                          : 0;
    Hwe_SetWriteSpeed(BurnEngineHandle, speed);
    Log(QString("Set write speed is : %1 Kbps.").arg(speed));
    return;
  }
  if (Hwe_GetWriteSpeeds(BurnEngineHandle, DvdWriteSpeeds.data(), int(DvdWriteSpeeds.size())) !=
      0) {
    // Takes the table's first entry and ignores the box's selection. If the speeds cannot be read,
    // no speed is set at all.
    Hwe_SetWriteSpeed(BurnEngineHandle, DvdWriteSpeeds[0]);
    Log(w_.maxSpeedLine);
  } else {
    Log(w_.autoSpeedLine);
  }
}

void DvdBurnSteps::StartWriting(const QString& folder) {
  char label[kLabelBytes] = {};
  // One byte is held back and the array starts zeroed, so the copied label always ends in a NUL;
  // an empty box gives an empty label.
  const QByteArray text = Utf8Prefix(w_.volume->text(), kLabelBytes - 1);
  std::memcpy(label, text.constData(), size_t(text.size()));
  Log("Writing the stuff to the DVD disc >>>");
  // Reset before the engine starts, so each write logs its closing line once.
  SessionClosingLogged = false;
  Hwe_StartWriting(BurnEngineHandle, folder.toUtf8().constData(), label);
  w_.start->hide();
  w_.stop->show();
  if (w_.lockSettingsWhenWriting) {
    w_.drive->setEnabled(false);
    w_.speed->setEnabled(false);
    w_.volume->setEnabled(false);
  }
}

// True means the message belongs to burning, even when its handler drops it because the engine is
// gone.
bool DvdBurnSteps::Dispatch(TMessage& message) {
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

void DvdBurnSteps::OnBurnMediaStatus(TMessage&) {
  // A message still queued when the engine was released is dropped.
  if (!HasEngine()) return;
  // Ends the loop in WaitForMediumEvent for any medium event; MediaAccepted then tells whether the
  // disc is usable.
  MediaEventSeen = true;
  const int type = Hwe_GetMediaType(BurnEngineHandle);
  const int status = Hwe_GetMediaStatus(BurnEngineHandle);
  Log(MediaTypeText(type));
  if (IsAcceptedMedium(type)) MediaAccepted = true;
  for (const QString& line : MediaStatusTexts(status)) Log(line);
  // The speeds depend on the medium, so the box is rebuilt at each event and its selection returns
  // to the first row.
  ShowSpeeds(
      Hwe_GetWriteSpeeds(BurnEngineHandle, DvdWriteSpeeds.data(), int(DvdWriteSpeeds.size())) != 0);
}

void DvdBurnSteps::OnBurnWriteStatus(TMessage& message) {
  if (!HasEngine()) return;
  const int status = int(message.WParam);
  if (status == HWE_WRITE_STARTED) {
    Log("Write init ok - write process has started.");
    return;
  }
  // A failed finalization still fills the bar and ejects the disc, as the data was written, but
  // the run is finished as unsuccessful.
  if (status == HWE_WRITE_COMPLETE || status == HWE_WRITE_FINALIZE_FAILED) {
    const bool complete = status == HWE_WRITE_COMPLETE;
    Log(complete ? "Write is complete and sucessful."
                 : "Write maybe good but Finalization process has failed.");
    w_.bar->setValue(100);
    Log("Ejecting the disc >>>");
    Hwe_OpenTray(BurnEngineHandle);
    // A disc that could not be closed does not play in most players.
    if (!complete)
      MessageDlg("The disc was written but could not be finalized, so it may not play.",
                 TMsgDlgType::mtError, mbOK);
    w_.finishProcess(complete);
    return;
  }
  // Any status other than the three handled above ends the run as a failure.
  MessageDlg("DVD disc wrong, burning process is terminated!", TMsgDlgType::mtError, mbOK);
  w_.finishProcess(false);
}

void DvdBurnSteps::OnBurnClosingSession(TMessage&) {
  // The engine may report closing more than once; repeats are ignored until StartWriting resets
  // the flag.
  if (!HasEngine() || SessionClosingLogged) return;
  Log("Closing session >>>");
  SessionClosingLogged = true;
}

void DvdBurnSteps::OnBurnProgress(TMessage& message) {
  if (!HasEngine()) return;
  // Multiplying first keeps the fraction: 32768 gives 3276800 / 65535 = 50. The largest product,
  // 6553500, fits 32 bits. Division rounds down, so 65534 gives 99 and 100 needs the full 65535.
  const int percent = int(std::int32_t(message.WParam) * 100 / 65535);
  w_.bar->setValue(percent);
  if (w_.onProgress) w_.onProgress(percent);
}

// AbortStep and TrayStep need a live engine, so they must come before ReleaseStep when a window
// closes.
void DvdBurnSteps::AbortStep() {
  if (HasEngine()) Hwe_AbortWrite(BurnEngineHandle);
}

bool DvdBurnSteps::TrayStep() {
  if (!HasEngine()) return false;
  Hwe_CloseTray(BurnEngineHandle);
  return true;
}

// Can be called repeatedly, as InitBurner and the destructor do: the first call zeroes the handle,
// so the instance is not freed twice. Handlers that run for messages still queued afterwards find
// no engine and return.
void DvdBurnSteps::ReleaseStep() {
  if (HasEngine()) Hwe_Free(BurnEngineHandle);
  BurnEngineHandle = 0;
  BurnEngineReady = false;
  UnloadBurnEngine();
}

void DvdBurnSteps::Log(const QString& line) { w_.log->appendPlainText(line); }
