// DVD burning through the burning engine "hwe_engine.dll", as both burning
// windows carry it: the disc builder burns the folder its run has just
// built, the burning progress window an existing one. Each window owns one
// DvdBurnSteps: its own engine binding, handle, speed table and flags. The
// engine reports through BurnEngineCallback, which posts the window
// messages below to the window that registered it; the window routes them
// back to Dispatch here.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "burn/BurnControls.h"
#include "outside/hwe/HweEngine.h"
#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"

class QLineEdit;
class TTimer;

inline constexpr UINT WM_BURN_MEDIA = WM_USER + 113;         // engine events 2 and 3
inline constexpr UINT WM_BURN_WRITE_STATUS = WM_USER + 116;  // event 9; wParam the status
inline constexpr UINT WM_BURN_CLOSING = WM_USER + 117;       // event 8
inline constexpr UINT WM_BURN_PROGRESS = WM_USER + 128;      // event 7; wParam 0..65535

// The label of a write speed in kilobytes per second ("DVD-4 X").
QString SimpleDvdSpeed(int kilobytesPerSecond);
// Media the program writes DVDs to.
bool IsAcceptedMedium(int mediaType);
// The log line of a medium type, and the lines of a medium status.
QString MediaTypeText(int mediaType);
QStringList MediaStatusTexts(int mediaStatus);

// The engine's callback: posts the event's message (wParam the event's
// value) to the window whose handle is the user data; other events are
// ignored. Safe on any thread.
void BurnEngineCallback(int handle, int event, int value, std::intptr_t userData);

// The folder the engine burns for a chosen IFO file: the parent of its
// folder, which must be named VIDEO_TS in any letter case. Nothing when it
// is not, or when the folder's path is longer than the engine takes; the
// message for the user then goes to refusal.
std::optional<QString> DvdFolderOfIfo(const QString& ifoPath, QString* refusal = nullptr);

// The question when the check before a run finds no usable disc.
QString NoMatchedDiscQuestion();

// The window around the steps: its controls, its timer and tick count, its
// finish step and the lines that differ between the two windows.
struct DvdBurnWindow : BurnControls {
  QLineEdit* volume = nullptr;
  QWidget* start = nullptr;
  QWidget* stop = nullptr;
  TTimer* timer = nullptr;
  const int* timerTicks = nullptr;
  // Ticks the medium wait lasts at most (about 20 seconds).
  int mediumWaitTicks = 20;
  QString maxSpeedLine;   // after a prompt, when the engine lists speeds
  QString autoSpeedLine;  // after a prompt, when it does not
  // The burning progress window also locks its settings once writing starts.
  bool lockSettingsWhenWriting = false;
  // Called with the bar's percentage after each progress message.
  std::function<void(int percent)> onProgress;
};

class DvdBurnSteps {
 public:
  explicit DvdBurnSteps(DvdBurnWindow window);
  ~DvdBurnSteps();
  DvdBurnSteps(const DvdBurnSteps&) = delete;
  DvdBurnSteps& operator=(const DvdBurnSteps&) = delete;

  // Binds the engine by name; false when the library or an entry point is
  // missing (nothing stays loaded then).
  bool LoadBurnEngine();
  // Releases the module and clears every entry point.
  void UnloadBurnEngine();

  // The DVD bring-up of the window's set-up (hwndWindow registered as the
  // callback's user data). False fails the set-up; a machine without a DVD
  // writer opens the window all the same, with "No Support!" speeds.
  bool InitBurner(HWND hwndWindow);
  // Clears BurnEngineReady (every set-up does, whatever the disc type).
  void ResetForSetUp() { BurnEngineReady = false; }
  // Refills the speed box for the drive box's selected writer.
  void FillWriteSpeeds(int driveIndex);

  // The engine's side of the check before a run: an accepted medium in the
  // selected writer. Only meaningful while BurnEngineReady.
  bool HasAcceptedMedium();
  // Waits for an accepted medium (asking the user to insert one) and starts
  // writing the folder that folderToBurn names once a medium is there.
  // folderToBurn returns nothing after it has ended the run itself. True
  // when writing started.
  bool StartDVDBurn(const std::function<std::optional<QString>()>& folderToBurn);

  // Routes the four burning messages to their handlers; false for any
  // other message.
  bool Dispatch(TMessage& message);
  void OnBurnMediaStatus(TMessage& message);
  void OnBurnWriteStatus(TMessage& message);
  void OnBurnClosingSession(TMessage& message);
  void OnBurnProgress(TMessage& message);

  // The engine steps of closing a window: abort a write, close the tray
  // (false when there is no engine instance, so the caller closes the CD
  // drive's instead), release the instance and the module.
  void AbortStep();
  bool TrayStep();
  void ReleaseStep();

  // True while the module is bound and an engine instance exists.
  bool HasEngine() const { return BurnEngineModule && BurnEngineHandle != 0; }

  LoadedLibrary BurnEngineModule;
  Hwe_InitFn Hwe_Init = nullptr;
  Hwe_RegisterCallbackFn Hwe_RegisterCallback = nullptr;
  Hwe_HandleFn Hwe_GetDvdWritersCount = nullptr;
  Hwe_GetDvdWriterNameFn Hwe_GetDvdWriterName = nullptr;
  Hwe_HandleIntFn Hwe_SetWriter = nullptr;
  Hwe_GetWriteSpeedsFn Hwe_GetWriteSpeeds = nullptr;
  Hwe_HandleIntFn Hwe_SetWriteSpeed = nullptr;
  Hwe_HandleFn Hwe_GetMediaType = nullptr;
  Hwe_HandleFn Hwe_GetMediaStatus = nullptr;
  Hwe_StartWritingFn Hwe_StartWriting = nullptr;
  Hwe_HandleFn Hwe_OpenTray = nullptr;
  Hwe_HandleFn Hwe_CloseTray = nullptr;
  Hwe_HandleFn Hwe_AbortWrite = nullptr;
  Hwe_HandleFn Hwe_Free = nullptr;
  int BurnEngineHandle = 0;
  bool BurnEngineReady = false;
  std::array<int, 50> DvdWriteSpeeds{};
  bool SessionClosingLogged = false;
  bool MediaAccepted = false;
  bool MediaEventSeen = false;

 private:
  void Log(const QString& line);
  // Fills the speed box from DvdWriteSpeeds (filled = the engine's answer).
  void ShowSpeeds(bool filled);
  void ShowNoSpeeds();
  // Frees an instance and the module after a failed bring-up.
  void ReleaseAfterFailure();
  // Asks for a blank DVD with the tray open; false when the user declines.
  bool AskForMedium();
  // Runs the window's events until a medium event, the end of the run or
  // the wait's limit; false when the run ended meanwhile.
  bool WaitForMediumEvent();
  void SetSpeed(bool firstPass);
  void StartWriting(const QString& folder);

  DvdBurnWindow w_;
  bool speedsListed_ = false;
};

// The check before a run: an accepted DVD in the selected writer when the
// engine is ready, else the CD drive's readiness; when that fails the user
// decides whether to go on.
bool CheckDiscInBurner(DvdBurnSteps& dvd, const std::function<bool()>& cdUnitReady, QWidget* form);
