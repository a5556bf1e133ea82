// The burn of an SVCD or VCD CUE/BIN image with the program's own CD-writing
// units, as both burning windows carry it: the drive list and speeds, the
// checks and questions before the burn, the burn itself on the burner's
// threads, its progress and its completion, brought to the GUI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>

#include "burn/BurnControls.h"
#include "burn/scsi/mbCueBurner.h"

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

class CdImageBurn : public QObject {
 public:
  // The burn bar counts kilobytes while a burn writes.
  explicit CdImageBurn(BurnControls window);
  // Stops a burn still running and waits for its threads.
  ~CdImageBurn() override;

  // The CD set-up: the SCSI transport and the drive list. False (after its
  // message) when there is no transport or no drive.
  bool InitBurner();
  // Refills the speed box for the drive box's selected drive.
  void FillWriteSpeeds(int driveIndex);
  // The drive is ready (5 s at most).
  bool UnitReady();
  // Opens (true) or closes the selected drive's tray.
  void LoadMedium(bool eject);

  // Burns the image CueFileName/BinFileName names, after the checks and
  // the user's answers; the run ends through the window's finish step.
  void BurnDiscImage();
  // The timer's part while CDBurning: the bar follows the bytes written.
  void TimerTick();

  // True from the start of writing until its completion was handled.
  bool Writing() const { return writing_; }
  // Stops a running burn and runs the window's events until its completion
  // has been handled (the run then ends as terminated).
  void AbortAndWait();

  TCueBurner& Burner() { return *CueBurnerDoburn; }

  std::unique_ptr<TCueBurner> CueBurnerDoburn;
  bool CDBurning = false;
  QString CueFileName;
  QString BinFileName;

 private:
  // Asks for a blank CD with the tray open; false when the user declines.
  bool AskForDisc();
  bool CheckDisc();
  bool CheckImageFiles();
  bool CheckFreeSpace();
  void StartBurn();
  void CueBurnerDoburnWriteDone(const QString& error);
  void Log(const QString& line);

  BurnControls w_;
  bool writing_ = false;
  // Set on the writer thread when the burn reported its end.
  std::shared_ptr<std::atomic<bool>> completionRaised_;
};
