/*
 * Lets the user pick one of three disc types for the task that the caller has put in Task.
 * FormShow resets the choice and fills in the texts for that task, so Task must be set before the
 * window is shown. DiscType holds the chosen type, while DescriptionShown records whose
 * description is in the memo; the two differ while the mouse previews another type. The caller
 * reads DiscType after the window closes: OK leaves the choice in place and Cancel replaces it
 * with kDiscNone.
 */
#include "app/TKR_VideoDVDSelectForm.h"

#include "platform/skin/FormControls.h"

TKR_Video_DVD_Select_Form* KR_Video_DVD_Select_Form = nullptr;

namespace {

// The row is the task code, 0 to 2, and the column is the disc type less one. Task 1 with type 2
// gives row 1, column 1, "MPG2 - SVCD Files". kDescriptions has the same layout, so both tables
// must change together.
const char* const kCaptions[3][3] = {
    {"DVD Disc", "SVCD Disc", "VCD Disc"},
    {"VOB - DVD Files", "MPG2 - SVCD Files", "MPG1 - VCD Files"},
    {"Burn DVD Disc", "Burn SVCD Disc", "Burn VCD Disc"},
};

const char* const kDescriptions[3][3] = {
    {"Output for DVD Disc format. The Lumora DVD Author will convert the source video clips and "
     "the burn it to blank DVD Disc, so that you can play the DVD Disc with your home DVD player.",
     "Output for SVCD Disc format. The Lumora DVD Author will convert the source video clips and "
     "the burn it to blank CD Disc, so that you can play the SVCD Disc with your home DVD or VCD "
     "player.",
     "Output for VCD Disc format. The Lumora DVD Author will convert the source video clips and "
     "the burn it to blank VCD Disc, so that you can play the VCD Disc with your home DVD or VCD "
     "player."},
    {"Output for DVD format(*.VOB files). The Lumora DVD Author will convert all the source video "
     "clips to the DVD format.",
     "Output for SVCD format(*.mpg compatible Mpeg2 files). The Lumora DVD Author will convert "
     "all the source video clips to the SVCD format.",
     "Output for VCD format(*.mpg compatible Mpeg1 files). The Lumora DVD Author will convert all "
     "the source video clips to the VCD format."},
    {"Burn exist VOB files to blank DVD disc, so that you can play the DVD disc with your home "
     "DVD player.",
     "Burn exist SVCD compatible Mpeg2 files to blank CD disc, so that you can play the SVCD disc "
     "with your home DVD and VCD player.",
     "Burn exist VCD compatible Mpeg1 files to blank CD disc, so that you can play the VCD disc "
     "with your home DVD and VCD player."},
};

// Indexed by the disc type itself, without subtracting one; entry 0 only fills the place before
// type 1. The values repeat the left edges of the three radio buttons made in the constructor, so
// moving a button means changing its entry here.
constexpr int kMarkerLeft[4] = {96, 96, 274, 451};

// Guards the table lookups below. Codes outside the ranges give an empty string instead of a read
// past the arrays.
bool ValidCodes(int task, int discType) {
  return task >= 0 && task <= 2 && discType >= 1 && discType <= 3;
}

}  // namespace

QString DiscCaption(int task, int discType) {
  return ValidCodes(task, discType) ? kCaptions[task][discType - 1] : QString();
}

QString DiscDescription(int task, int discType) {
  return ValidCodes(task, discType) ? kDescriptions[task][discType - 1] : QString();
}

TKR_Video_DVD_Select_Form::TKR_Video_DVD_Select_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Select_Form");
  setWindowTitle("Select");
  SetClientSize(570, 418);
  suiSkinForm1 = new TsuiSkinForm(this, "SelectForm.png");
  suiSkinForm1->SetCaption("Select disc type");
  // The background handler brings back the chosen type's description once the mouse has left a
  // previewed one.
  suiSkinForm1->OnMouseMove = [this](int, int) { suiSkinForm1MouseMove(); };

  suiImageButton_SelectDVD =
      MakeImageButton(this, "suiImageButton_SelectDVD", "DiscDVD.png", {56, 64, 100, 106});
  suiImageButton_SelectSVCD =
      MakeImageButton(this, "suiImageButton_SelectSVCD", "DiscSVCD.png", {232, 64, 100, 106});
  suiImageButton_SelectVCD =
      MakeImageButton(this, "suiImageButton_SelectVCD", "DiscVCD.png", {408, 64, 100, 106});
  suiImageButton3 = MakeImageButton(this, "suiImageButton3", "Radio.png", {96, 192, 20, 20});
  suiImageButton4 = MakeImageButton(this, "suiImageButton4", "Radio.png", {274, 192, 20, 20});
  suiImageButton5 = MakeImageButton(this, "suiImageButton5", "Radio.png", {451, 192, 20, 20});
  // Created after the radio buttons, so it is stacked above them and covers the one it is moved
  // to.
  suiImageButton6 = MakeImageButton(this, "suiImageButton6", "RadioMarker.png", {96, 192, 20, 20});
  suiImageButton1 =
      MakeImageButton(this, "suiImageButton1", "ButtonCancel.png", {412, 348, 50, 50}, "Cancel");
  suiImageButton2 =
      MakeImageButton(this, "suiImageButton2", "ButtonOK.png", {467, 348, 50, 50}, "OK");
  suiImageButton_Close =
      MakeImageButton(this, "suiImageButton_Close", "ButtonClose.png", {514, 20, 20, 20}, "Close");

  // The labels are 150 wide and centre their text, so x is the picture's centre less 75. For DVD
  // the picture spans 56 to 156 with its centre at 106, which gives 31.
  auto label = [this](const char* name, int x) {
    auto* l = new QLabel(this);
    l->setObjectName(name);
    l->setGeometry(x, 175, 150, 16);
    l->setAlignment(Qt::AlignHCenter);
    return l;
  };
  Label_DVD = label("Label_DVD", 31);
  Label_SVCD = label("Label_SVCD", 207);
  Label_VCD = label("Label_VCD", 383);

  Memo1 = new TsuiMemo(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(56, 232, 457, 105);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setReadOnly(true);
  // Read-only alone would still allow selecting text and taking the focus; disabled, the memo
  // serves purely as a display.
  Memo1->setEnabled(false);

  connect(suiImageButton_SelectDVD, &QAbstractButton::clicked, this,
          [this] { suiImageButton_SelectDVDClick(); });
  connect(suiImageButton3, &QAbstractButton::clicked, this, [this] { suiImageButton3Click(); });
  connect(suiImageButton_SelectSVCD, &QAbstractButton::clicked, this,
          [this] { suiImageButton_SelectSVCDClick(); });
  connect(suiImageButton4, &QAbstractButton::clicked, this, [this] { suiImageButton4Click(); });
  connect(suiImageButton_SelectVCD, &QAbstractButton::clicked, this,
          [this] { suiImageButton_SelectVCDClick(); });
  connect(suiImageButton5, &QAbstractButton::clicked, this, [this] { suiImageButton5Click(); });
  connect(suiImageButton_Close, &QAbstractButton::clicked, this,
          [this] { suiImageButton_CloseClick(); });
  connect(suiImageButton1, &QAbstractButton::clicked, this, [this] { suiImageButton1Click(); });
  connect(suiImageButton2, &QAbstractButton::clicked, this, [this] { suiImageButton2Click(); });
  suiImageButton_SelectDVD->OnMouseMove = [this](int, int) { suiImageButton_SelectDVDMouseMove(); };
  suiImageButton3->OnMouseMove = [this](int, int) { suiImageButton3MouseMove(); };
  suiImageButton_SelectSVCD->OnMouseMove = [this](int, int) {
    suiImageButton_SelectSVCDMouseMove();
  };
  suiImageButton4->OnMouseMove = [this](int, int) { suiImageButton4MouseMove(); };
  suiImageButton_SelectVCD->OnMouseMove = [this](int, int) { suiImageButton_SelectVCDMouseMove(); };
  suiImageButton5->OnMouseMove = [this](int, int) { suiImageButton5MouseMove(); };
  // The marker sits on a radio button; clicks on it go to that button.
  suiImageButton6->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TKR_Video_DVD_Select_Form::FormShow() {
  // A choice left from an earlier showing, or kDiscNone after Cancel, is replaced, so pressing OK
  // straight away means DVD.
  DiscType = kDiscDVD;
  suiImageButton6->move(kMarkerLeft[kDiscDVD], 192);
  ShowDescription(kDiscDVD);
  // The captions are set here and not in the constructor because they depend on Task, which can
  // differ at each showing.
  Label_DVD->setText(DiscCaption(Task, kDiscDVD));
  Label_SVCD->setText(DiscCaption(Task, kDiscSVCD));
  Label_VCD->setText(DiscCaption(Task, kDiscVCD));
}

void TKR_Video_DVD_Select_Form::ShowDescription(int discType) {
  Memo1->clear();
  Memo1->appendPlainText(DiscDescription(Task, discType));
  // Leaves exactly one flag set for types 1 to 3, the one whose text is now in the memo. The mouse
  // handlers rely on this to tell whether the memo needs changing.
  for (int t = 1; t <= 3; ++t) DescriptionShown[t] = t == discType;
}

// Makes the choice itself, unlike PreviewType, which changes only the text. The type must be 1 to
// 3, as it indexes kMarkerLeft without a check. Type 3, for example, moves the marker to x 451 and
// keeps its height.
void TKR_Video_DVD_Select_Form::ChooseType(int discType) {
  DiscType = discType;
  suiImageButton6->move(kMarkerLeft[discType], suiImageButton6->y());
  ShowDescription(discType);
}

void TKR_Video_DVD_Select_Form::PreviewType(int discType) {
  // Mouse moves arrive in quick succession; without the test the memo would be cleared and filled
  // again at each one. DiscType and the marker stay as they are, so a preview never alters the
  // choice.
  if (!DescriptionShown[discType]) ShowDescription(discType);
}

void TKR_Video_DVD_Select_Form::suiSkinForm1MouseMove() {
  // The range is tested first because DiscType can hold kDiscNone, which has no description and
  // must not be used as an index.
  if (DiscType >= 1 && DiscType <= 3 && !DescriptionShown[DiscType]) ShowDescription(DiscType);
}

void TKR_Video_DVD_Select_Form::Cancel() {
  // Callers look at DiscType and not at the modal result, so this value is what tells them to drop
  // the task. It is set before Close so that it is in place when ShowModal returns.
  DiscType = kDiscNone;
  Close();
}

// DiscType is already up to date, from FormShow or the last ChooseType, so OK only has to end the
// modal showing.
void TKR_Video_DVD_Select_Form::suiImageButton2Click() { SetModalResult(mrOk); }
