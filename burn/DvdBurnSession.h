// DVD burning through the burning engine "hwe_engine.dll", as both burning
// windows' runs take it: the disc builder burns the folder its run has just
// built, the burning progress window an existing one. Each run's burn step
// owns one session: its own engine binding, handle, speed table and flags,
// none of them reachable from outside. The engine reports through
// BurnEngineCallback, which posts the window messages below to the address
// that registered it; the burn step routes them back to Dispatch here.
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

#include "burn/BurnObserver.h"
#include "outside/hwe/HweEngine.h"
#include "platform/win32/Library.h"
#include "platform/win32/Messages.h"

inline constexpr UINT WM_BURN_MEDIA = WM_USER + 113;         // engine events 2 and 3
inline constexpr UINT WM_BURN_WRITE_STATUS = WM_USER + 116;  // event 9; wParam the status
inline constexpr UINT WM_BURN_CLOSING = WM_USER + 117;       // event 8
inline constexpr UINT WM_BURN_PROGRESS = WM_USER + 128;      // event 7; wParam 0..65535

// How long the start of a burn waits for the drive to report a medium once
// the user has been asked to insert one, in every window.
inline constexpr std::chrono::seconds kMediumWait{20};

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

// The lines the two windows word differently.
struct DvdBurnTexts {
  QString maxSpeedLine;   // after a prompt, when the engine lists speeds
  QString autoSpeedLine;  // after a prompt, when it lists none
};

// What a burn starts with, as the burn step hands it over.
struct DvdBurnRequest {
  int speedIndex = 0;   // the item of the speed list chosen when writing starts
  QString volumeLabel;  // the volume box's text
  QString ifoPath;      // an IFO file of the VIDEO_TS folder to burn
  // When not empty, the IFO file is looked for once a medium is in, and
  // this is the message when it is gone (the disc builder's own folder).
  QString missingFolderText;
};

class DvdBurnSession {
 public:
  DvdBurnSession(BurnObserver& observer, const BurnClock& clock, DvdBurnTexts texts);
  // Releases the engine.
  ~DvdBurnSession();
  DvdBurnSession(const DvdBurnSession&) = delete;
  DvdBurnSession& operator=(const DvdBurnSession&) = delete;

  // The DVD bring-up of a window's set-up: binds the engine (releasing an
  // earlier binding first), registers window as the receiver of its events
  // and lists the writers with the first one's speeds. Not ok when the
  // library or an entry point is missing, the engine fails (after its
  // notice) or lists no writer; a machine without a DVD writer is ok, with
  // no drives and "No Support!".
  BurnSetUp InitBurner(HWND window);
  // Every set-up of the window clears the ready flag, whatever the disc.
  void ResetForSetUp() { BurnEngineReady = false; }
  // The speeds of the writer at that index of the drive list; nothing for
  // an index below 0.
  std::optional<SpeedChoice> FillWriteSpeeds(int driveIndex);

  // The engine is bound, lists a writer and has selected one.
  bool Ready() const { return BurnEngineReady; }
  // The engine's library is loaded.
  bool Bound() const { return bool(BurnEngineModule); }

  // The engine's side of the check before a run: an accepted medium in the
  // selected writer. False unless Ready.
  bool HasAcceptedMedium();
  // Waits for an accepted medium (asking the user to insert one, at most
  // kMediumWait per answer), then starts writing the request's folder.
  // True when writing started; false when the run has ended (ended here
  // after its message, or by the window meanwhile).
  bool StartDVDBurn(const DvdBurnRequest& request);

  // Routes the four burning messages; false for any other message. Write
  // reports count only while this session's write runs.
  bool Dispatch(TMessage& message);

  // The window's run has ended: a medium wait ends without another engine
  // call, and reports of the write still to come are dropped.
  void EndRun() { stage_ = Stage::Idle; }

  // The engine steps of closing a window: abort a write, close the tray
  // (false when there is no engine instance, so the caller closes the CD
  // drive's instead), release the instance and the module.
  void AbortStep();
  bool TrayStep();
  void ReleaseStep();

 private:
  enum class Stage { Idle, Waiting, Writing };

  bool LoadBurnEngine();
  void UnloadBurnEngine();
  bool HasEngine() const { return BurnEngineModule && BurnEngineHandle != 0; }
  // Frees an instance and the module after a failed bring-up.
  void ReleaseAfterFailure();
  // The speed box after the engine filled DvdWriteSpeeds (filled) or not.
  SpeedChoice SpeedsFromTable(bool filled);
  bool ReadSpeeds();
  // Asks for a blank DVD with the tray open; false when the user declines.
  bool AskForMedium();
  // Runs the GUI thread's events until a medium event, the end of the run
  // or kMediumWait; false when the run ended meanwhile.
  bool WaitForMediumEvent();
  std::optional<QString> FolderToBurn(const DvdBurnRequest& request);
  void SetSpeed(bool firstPass, int speedIndex);
  void StartWriting(const QString& folder, const QString& volumeLabel);
  void End(bool finished);

  void OnBurnMediaStatus(TMessage& message);
  void OnBurnWriteStatus(TMessage& message);
  void OnBurnClosingSession(TMessage& message);
  void OnBurnProgress(TMessage& message);

  BurnObserver& observer_;
  const BurnClock& clock_;
  const DvdBurnTexts texts_;

  // The engine's entry points, bound by name; all cleared with the module.
  struct HweEntries {
    Hwe_InitFn Init = nullptr;
    Hwe_RegisterCallbackFn RegisterCallback = nullptr;
    Hwe_HandleFn GetDvdWritersCount = nullptr;
    Hwe_GetDvdWriterNameFn GetDvdWriterName = nullptr;
    Hwe_HandleIntFn SetWriter = nullptr;
    Hwe_GetWriteSpeedsFn GetWriteSpeeds = nullptr;
    Hwe_HandleIntFn SetWriteSpeed = nullptr;
    Hwe_HandleFn GetMediaType = nullptr;
    Hwe_HandleFn GetMediaStatus = nullptr;
    Hwe_StartWritingFn StartWriting = nullptr;
    Hwe_HandleFn OpenTray = nullptr;
    Hwe_HandleFn CloseTray = nullptr;
    Hwe_HandleFn AbortWrite = nullptr;
    Hwe_HandleFn Free = nullptr;
  };

  LoadedLibrary BurnEngineModule;
  HweEntries Hwe;
  int BurnEngineHandle = 0;
  bool BurnEngineReady = false;
  std::array<int, 50> DvdWriteSpeeds{};
  // The speed box lists the table's speeds (not "No Support!").
  bool speedsListed_ = false;
  bool SessionClosingLogged = false;
  bool MediaAccepted = false;
  bool MediaEventSeen = false;
  Stage stage_ = Stage::Idle;
};
