// The burn of an SVCD or VCD CUE/BIN image with the program's own
// CD-writing units, as both burning windows run it: the drive list and
// speeds, the checks and questions before the burn, the burn itself on the
// burner's threads, its progress and its completion, brought to the GUI
// thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <memory>
#include <optional>

#include "burn/BurnObserver.h"

class TCueBurner;
class TScsiSleeper;

inline constexpr std::array<const char*, 8> CdSpeedLabels = {
    "CD-1 X", "CD-2 X", "CD-4 X", "CD-8 X", "CD-16 X", "CD-32 X", "CD-48 X", "CD-52 X"};
inline constexpr std::array<int, 8> CdSpeedFactors = {1, 2, 4, 8, 16, 32, 48, 52};
inline constexpr int kCdSpeedUnit = 176;  // kilobytes per second of 1x

// The speed labels a drive offers: every factor up to its maximum speed
// (kilobytes per second) over 1x, then "Max."; empty when it offers none.
QStringList CdSpeedItems(int maxWriteSpeed);
// The speed for the selected item of those: "Max." (the last item) or a
// lone "No Support!" gives the drive's maximum.
int CdSpeedOfItem(int selectedIndex, int itemCount, int maxWriteSpeed);

// What a burn starts with, as the burn step hands it over.
struct CdBurnRequest {
  QString cueFile;
  QString binFile;
  int speedIndex = -1;  // the item of the speed list chosen when writing starts
  QString volumeName;   // the burner keeps it as the disc's title
};

class CdBurnSession : public QObject {
 public:
  // The burner's waits go through sleeper when one is given (tests run
  // them in virtual time), else in real time.
  explicit CdBurnSession(BurnObserver& observer, std::shared_ptr<TScsiSleeper> sleeper = nullptr);
  // Stops a burn still running and waits for its threads.
  ~CdBurnSession() override;

  // The CD set-up: the SCSI transport and the drive list with the first
  // drive's speeds. Not ok (after its notice) when there is no transport
  // or no drive.
  BurnSetUp InitBurner();
  // The speeds of the drive at that index of the drive list; nothing for
  // an index below 0. They depend on a writable disc being in the drive.
  std::optional<SpeedChoice> FillWriteSpeeds(int driveIndex);
  // The selected drive is ready (5 s at most).
  bool UnitReady();
  // Opens (true) or closes the selected drive's tray.
  void LoadMedium(bool eject);

  // Burns the image after the checks and the user's answers; the run ends
  // through the observer, now or when the burner reports its end.
  void BurnDiscImage(const CdBurnRequest& request);
  // The window timer's part: while CDBurning, the bar follows the bytes
  // written until it reaches the image's size.
  void TimerTick();
  bool CDBurning() const { return CDBurning_; }
  // True from the start of writing until its completion was handled.
  bool Writing() const { return writing_; }
  // Stops a running burn and runs the GUI thread's events until its
  // completion has been handled (the run then ends as terminated).
  void AbortAndWait();
  // The CD burner component, for a look at its published properties.
  const TCueBurner& Burner() const { return *CueBurnerDoburn; }

 private:
  // Asks for a blank CD with the tray open; false when the user declines.
  bool AskForDisc();
  bool CheckDisc();
  bool CheckImageFiles();
  bool CheckFreeSpace();
  void StartBurn(int speedIndex);
  void CueBurnerDoburnWriteDone(const QString& error);
  // Ends the run here, then shows the notice when there is one.
  void Terminate(const QString& notice = QString());

  BurnObserver& observer_;
  std::unique_ptr<TCueBurner> CueBurnerDoburn;
  QStringList devices_;
  // How many items the last speed list had.
  int speedItems_ = 0;
  QString CueFileName;
  QString BinFileName;
  bool CDBurning_ = false;
  bool writing_ = false;
  int barMaximum_ = 0;
  // Set on the writer thread when the burn reported its end.
  std::shared_ptr<std::atomic<bool>> completionRaised_;
};
