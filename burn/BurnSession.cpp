/*
 * Routes the calls of a burn to the DVD session or the CD session, both of which report to the
 * same observer. InitBurner settles which one FillWriteSpeeds uses, so it has to run first.
 * Starting, ticking and engine messages go straight to the session concerned.
 */
#include "burn/BurnSession.h"

#include "platform/vcl/Forms.h"

BurnSession::BurnSession(BurnObserver& observer, DvdBurnTexts texts, const BurnClock& clock)
    : observer_(observer), dvd_(observer, clock, std::move(texts)), cd_(observer) {}

BurnSession::~BurnSession() = default;

BurnSetUp BurnSession::InitBurner(int discType, HWND window) {
  // Runs for the CD types too: CheckDiscInBurner asks the DVD session first, whatever type was set
  // up.
  dvd_.ResetForSetUp();
  switch (discType) {
    case 0:
    case 1:
      dvdDisc_ = true;
      return dvd_.InitBurner(window);
    case 2:
    case 3:
      dvdDisc_ = false;
      return cd_.InitBurner();
    default:
      observer_.Ask({"Burning mode error!", TMsgDlgType::mtError, mbOK});
      return {};
  }
}

std::optional<SpeedChoice> BurnSession::FillWriteSpeeds(int driveIndex) {
  return dvdDisc_ ? dvd_.FillWriteSpeeds(driveIndex) : cd_.FillWriteSpeeds(driveIndex);
}

bool BurnSession::CheckDiscInBurner() {
  // With the DVD engine ready, a missing medium leads straight to the question; the CD drive is
  // not tried.
  if (dvd_.Ready() ? dvd_.HasAcceptedMedium() : cd_.UnitReady()) return true;
  return observer_.Ask({NoMatchedDiscQuestion(), TMsgDlgType::mtConfirmation, mbYes | mbCancel}) ==
         mrYes;
}

bool BurnSession::StartDVDBurn(const DvdBurnRequest& request) { return dvd_.StartDVDBurn(request); }

void BurnSession::BurnDiscImage(const CdBurnRequest& request) { cd_.BurnDiscImage(request); }

void BurnSession::TimerTick() { cd_.TimerTick(); }

bool BurnSession::CDBurning() const { return cd_.CDBurning(); }

bool BurnSession::Dispatch(TMessage& message) { return dvd_.Dispatch(message); }

void BurnSession::EndRun() { dvd_.EndRun(); }

std::optional<BurnSession::CloseScope> BurnSession::BeginClose() {
  if (closing_) return std::nullopt;
  // Built in place, the scope sets closing_ at once and clears it when destroyed. It points into
  // this session, so it must not outlive it.
  return std::optional<CloseScope>(std::in_place, closing_);
}

// abortWrite governs the DVD write alone; a CD burn is stopped either way.
void BurnSession::CloseSteps(bool abortWrite) {
  if (abortWrite) dvd_.AbortStep();
  // A CD burn is stopped and its end awaited before the window goes.
  cd_.AbortAndWait();
  // The tray comes after the wait, when the CD writer has ended; the CD units load the medium only
  // if TrayStep returns false.
  if (!dvd_.TrayStep()) cd_.LoadMedium(false);
}

void BurnSession::ReleaseStep() { dvd_.ReleaseStep(); }
