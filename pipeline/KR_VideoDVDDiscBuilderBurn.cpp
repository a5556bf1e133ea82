// The disc builder's burning steps: the burn session brought up by disc
// type, the check before a run, and the burn of the DVD folder or CD image
// the run has built, handed over to the session.
#include <QComboBox>

#include "pipeline/KR_VideoDVDDiscBuilderForm.h"
#include "platform/vcl/Dialogs.h"

void TKR_Video_DVD_Disc_Builder_Form::CreateBurners() {
  burnView_ = {[this](const BurnQuestion& question) { return AskBurnQuestion(question); }, Memo1,
               suiProgressBar, suiComboBox_WriteSpeed,
               [this](bool finished) { run_->FinishProcess(finished); }};
  Burner = std::make_unique<BurnSession>(
      burnView_, DvdBurnTexts{"Set Max. writing speed. ", "Auto set writing speed. "});
  connect(suiComboBox_Drive, &QComboBox::activated, this, [this] { suiComboBox_DriveChange(); });
}

int TKR_Video_DVD_Disc_Builder_Form::AskBurnQuestion(const BurnQuestion& question) {
  const int answer = MessageDlg(question.text, question.type, question.buttons);
  repaint();
  return answer;
}

bool TKR_Video_DVD_Disc_Builder_Form::InitBurner(int discType) {
  return ShowSetUp(*suiComboBox_Drive, *suiComboBox_WriteSpeed,
                   Burner->InitBurner(discType, Handle()));
}

void TKR_Video_DVD_Disc_Builder_Form::suiComboBox_DriveChange() {
  ShowSpeeds(*suiComboBox_WriteSpeed, Burner->FillWriteSpeeds(suiComboBox_Drive->currentIndex()));
}

bool TKR_Video_DVD_Disc_Builder_Form::CheckDiscInBurner() { return Burner->CheckDiscInBurner(); }

BuilderBurning TKR_Video_DVD_Disc_Builder_Form::Burning() {
  BuilderBurning burning;
  burning.checkDisc = [this] { return CheckDiscInBurner(); };
  burning.burnFolder = [this](const DvdBurnRequest& request) {
    if (!Burner->StartDVDBurn(request)) Timer->SetEnabled(false);
  };
  burning.burnImage = [this](const CdBurnRequest& request) { Burner->BurnDiscImage(request); };
  burning.cdBurning = [this] { return Burner->CDBurning(); };
  burning.burnTick = [this] { Burner->TimerTick(); };
  burning.close = [this](bool abortWrite) { Burner->CloseSteps(abortWrite); };
  return burning;
}

void TKR_Video_DVD_Disc_Builder_Form::ReleaseBurner() { Burner->ReleaseStep(); }
