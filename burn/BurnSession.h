// The burn session of a burn step (the disc builder's run and the burn
// task's alike): set up by disc type, it burns a DVD folder through the
// burning engine or an SVCD/VCD image with the program's own CD units. The
// step's calls into burning are these few: set up, fill the speeds of a
// drive, check the medium before a run, burn the folder or the image, the
// timer's tick, the engine's messages, the end of a run and closing.
// Everything it has to say goes to the step's observer.
#pragma once

#include <optional>

#include "burn/BurnObserver.h"
#include "burn/CdBurnSession.h"
#include "burn/DvdBurnSession.h"

class BurnSession {
 public:
  BurnSession(BurnObserver& observer, DvdBurnTexts texts,
              const BurnClock& clock = SteadyBurnClock());
  ~BurnSession();
  BurnSession(const BurnSession&) = delete;
  BurnSession& operator=(const BurnSession&) = delete;

  // The burner's set-up for the disc type (0 and 1 DVD, 2 SVCD, 3 VCD):
  // the DVD engine registers window as the receiver of its events. Any
  // other type fails after "Burning mode error!".
  BurnSetUp InitBurner(int discType, HWND window);
  // The speeds of the drive at that index of the drive list (the drive
  // box's OnChange); nothing for an index below 0.
  std::optional<SpeedChoice> FillWriteSpeeds(int driveIndex);
  // Asked before a run starts: an accepted DVD when the engine is up, else
  // a ready CD drive; failing that, the user decides. True: go on.
  bool CheckDiscInBurner();

  // Waits for an accepted DVD and starts writing; true when it writes.
  bool StartDVDBurn(const DvdBurnRequest& request);
  // Burns a CD image; the run ends through the observer.
  void BurnDiscImage(const CdBurnRequest& request);
  // The window timer's part while a CD burn writes.
  void TimerTick();
  bool CDBurning() const;
  // The burning engine's messages; false for any other message.
  bool Dispatch(TMessage& message);
  // The window's finish step: the run has ended.
  void EndRun();

  // Held by a window's Close from its question to its end. While one is
  // held, BeginClose gives none: a second Close (awaiting the CD writer
  // runs the window's events) then does nothing at all.
  class CloseScope {
   public:
    explicit CloseScope(bool& closing) : closing_(&closing) { closing = true; }
    CloseScope(CloseScope&& other) noexcept : closing_(other.closing_) { other.closing_ = nullptr; }
    CloseScope& operator=(CloseScope&&) = delete;
    ~CloseScope() {
      if (closing_) *closing_ = false;
    }

   private:
    bool* closing_;
  };
  std::optional<CloseScope> BeginClose();
  // The burner's steps of a window's Close: the DVD write aborted (when
  // abortWrite), the CD writer stopped and its end awaited, the drive's
  // tray closed.
  void CloseSteps(bool abortWrite);
  // The window closes: the engine is released.
  void ReleaseStep();

 private:
  BurnObserver& observer_;
  DvdBurnSession dvd_;
  CdBurnSession cd_;
  bool dvdDisc_ = true;
  bool closing_ = false;
};
