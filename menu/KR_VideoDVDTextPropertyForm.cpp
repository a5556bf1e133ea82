/*
 * Lets the user edit a text and its font against a live sample. The sample label holds the working
 * font: each handler reads it with FontOf, changes its own part, and writes it back with
 * ApplyFont, so the label is the state the controls share. SetTextFont fills the controls and the
 * sample, and GetTextFont reads the font from the sample but the text from the edit box, since
 * LayoutSample may shorten the sample's text. Changes that can alter the sample's size from the
 * font, size, style and text boxes end in LayoutSample.
 */
#include "menu/KR_VideoDVDTextPropertyForm.h"

#include "platform/skin/FormControls.h"

TKR_Video_DVD_Text_Property_Form* KR_Video_DVD_Text_Property_Form = nullptr;

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 330;
// The "Sample" group box is 180 wide, so a centred sample of this width keeps 5 pixels free on
// either side.
constexpr int kSampleLimit = 170;  // widest sample in pixels

}  // namespace

TKR_Video_DVD_Text_Property_Form::TKR_Video_DVD_Text_Property_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Text_Property_Form");
  setWindowTitle("Text Property");
  SetClientSize(kWidth, kHeight);
  CreateControls();
  // Needs the sample label and its group box, so it has to follow CreateControls.
  LayoutSample();
}

void TKR_Video_DVD_Text_Property_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "TextPropertyForm.png");
  suiSkinForm1->SetCaption("Text Property");
  Label1 = MakeLabel(this, "Label1", "Font :", QRect(24, 54, 0, 0));
  suiFontComboBox = Placed(new TsuiFontComboBox(this), "suiFontComboBox", QRect(104, 50, 272, 22));
  Label3 = MakeLabel(this, "Label3", "Font style :", QRect(24, 86, 0, 0));
  suiComboBox = Placed(new TsuiComboBox(this), "suiComboBox", QRect(104, 82, 130, 22));
  // UpdateSampleStyle decodes the style by position in this list, so the order here and the
  // numbers there must change together.
  suiComboBox->addItems({"Regular", "Italic", "Bold", "Bold Italic"});
  Label5 = MakeLabel(this, "Label5", "Size :", QRect(254, 86, 0, 0));
  suiFontSizeComboBox =
      Placed(new TsuiFontSizeComboBox(this), "suiFontSizeComboBox", QRect(296, 82, 80, 22));

  suiGroupBox1 =
      Placed(new TsuiGroupBox("Effects", this), "suiGroupBox1", QRect(24, 116, 166, 104));
  suiCheckBox1 =
      Placed(new TsuiCheckBox("  Strikeout", suiGroupBox1), "suiCheckBox1", QRect(12, 20, 140, 20));
  suiCheckBox2 =
      Placed(new TsuiCheckBox("  Underline", suiGroupBox1), "suiCheckBox2", QRect(12, 44, 140, 20));
  Label6 = MakeLabel(suiGroupBox1, "Label6", "Color :", QRect(12, 76, 0, 0));
  suiColorBox = Placed(new TsuiColorBox(suiGroupBox1), "suiColorBox", QRect(56, 72, 98, 22));

  suiGroupBox2 =
      Placed(new TsuiGroupBox("Sample", this), "suiGroupBox2", QRect(198, 116, 180, 104));
  Label_Sample = MakeLabel(suiGroupBox2, "Label_Sample", QString(), QRect(0, 0, 0, 0));
  // Gives the handlers a complete font to start from even before SetTextFont has been called.
  ApplyFont(Label_Sample, TFont{QFont("Arial", 12), Qt::black});

  Label9 = MakeLabel(this, "Label9", "Input Text :", QRect(24, 236, 0, 0));
  suiEdit_Sample = Placed(new TsuiEdit(this), "suiEdit_Sample", QRect(104, 232, 272, 22));

  const DialogButtons buttons = MakeDialogButtons(this, kWidth, kHeight, true);
  suiImageButton2 = buttons.ok;
  suiImageButton1 = buttons.second;
  suiImageButton_Close = buttons.close;

  // Connected last on purpose: filling a combo box already changes its index, and the handlers use
  // Label_Sample, which does not exist when the style box is filled.
  connect(suiFontComboBox, &QFontComboBox::currentFontChanged, this,
          [this] { suiFontComboBoxChange(); });
  connect(suiFontSizeComboBox, &QComboBox::currentIndexChanged, this,
          [this] { suiFontSizeComboBoxChange(); });
  connect(suiColorBox, &QComboBox::currentIndexChanged, this, [this] { suiColorBoxChange(); });
  connect(suiComboBox, &QComboBox::currentIndexChanged, this, [this] { suiComboBoxChange(); });
  // QCheckBox::clicked reports the user's clicks but not setChecked, so setting a box from code
  // would leave the sample unchanged.
  connect(suiCheckBox1, &QCheckBox::clicked, this, [this] { suiCheckBox1Click(); });
  connect(suiCheckBox2, &QCheckBox::clicked, this, [this] { suiCheckBox2Click(); });
  connect(suiEdit_Sample, &QLineEdit::textChanged, this, [this] { suiEdit_SampleChange(); });
}

void TKR_Video_DVD_Text_Property_Form::SetTextFont(const TFont& font, const QString& text) {
  {
    // Without the blockers, filling one box would run its handler on a sample that still has the
    // previous font.
    const QSignalBlocker quietFont(suiFontComboBox);
    const QSignalBlocker quietColour(suiColorBox);
    const QSignalBlocker quietEdit(suiEdit_Sample);
    suiFontComboBox->setCurrentFont(font.Font);
    // Takes the family the font box settled on, which can differ from the requested one when that
    // font is not installed.
    SetSizeBoxFont(suiFontSizeComboBox, suiFontComboBox->currentFont().family(),
                   font.Font.pointSize());
    // The size box is not blocked, so the sample's font is set after it; a size change handled on
    // the old font is then overwritten.
    ApplyFont(Label_Sample, font);
    suiColorBox->SetSelected(font.Color);
    suiEdit_Sample->setText(text);
  }
  // The blocked edit box did not pass its text on, so the sample is given it directly.
  Label_Sample->setText(text);
  LayoutSample();
}

void TKR_Video_DVD_Text_Property_Form::GetTextFont(TFont& font, QString& text) const {
  font = FontOf(Label_Sample);
  text = suiEdit_Sample->text();
}

void TKR_Video_DVD_Text_Property_Form::suiFontComboBoxChange() {
  TFont font = FontOf(Label_Sample);
  const QString family = suiFontComboBox->currentFont().family();
  // Only the family is replaced; size, style, effects and colour carry over from the sample.
  font.Font.setFamily(family);
  ApplyFont(Label_Sample, font);
  SetSizeBoxFont(suiFontSizeComboBox, family, font.Font.pointSize());
  LayoutSample();
}

void TKR_Video_DVD_Text_Property_Form::suiFontSizeComboBoxChange() {
  const int size = suiFontSizeComboBox->FontSize();
  // QFont::setPointSize accepts only sizes above zero, so without a usable size the sample keeps
  // its font.
  if (size <= 0) return;
  TFont font = FontOf(Label_Sample);
  font.Font.setPointSize(size);
  ApplyFont(Label_Sample, font);
  LayoutSample();
}

void TKR_Video_DVD_Text_Property_Form::suiColorBoxChange() {
  TFont font = FontOf(Label_Sample);
  // Colour does not affect the label's size, so no new layout is needed.
  font.Color = suiColorBox->Selected();
  ApplyFont(Label_Sample, font);
}

void TKR_Video_DVD_Text_Property_Form::suiComboBoxChange() {
  UpdateSampleStyle();
  LayoutSample();
}

void TKR_Video_DVD_Text_Property_Form::suiEdit_SampleChange() {
  Label_Sample->setText(suiEdit_Sample->text());
  LayoutSample();
}

void TKR_Video_DVD_Text_Property_Form::UpdateSampleStyle() {
  TFont font = FontOf(Label_Sample);
  // All four attributes are written on every call from the boxes alone. Index 3, "Bold Italic",
  // satisfies both tests; index 0, or -1 for no selection, gives an upright, normal weight.
  const int style = suiComboBox->currentIndex();
  font.Font.setStrikeOut(suiCheckBox1->isChecked());
  font.Font.setUnderline(suiCheckBox2->isChecked());
  font.Font.setItalic(style == 1 || style == 3);
  font.Font.setBold(style == 2 || style == 3);
  ApplyFont(Label_Sample, font);
}

void TKR_Video_DVD_Text_Property_Form::LayoutSample() {
  // The label still has its old size after a change of font or text, so it is fitted before its
  // width is measured.
  Label_Sample->adjustSize();
  const int width = Label_Sample->width();
  if (width > kSampleLimit) {
    const QString text = Label_Sample->text();
    // Cuts in proportion to the width: 40 characters measuring 340 pixels become 40 * 170 / 340 =
    // 20. This assumes characters of average width, so the result is close to the limit rather
    // than exact.
    Label_Sample->setText(text.left(static_cast<int>(text.size()) * kSampleLimit / width));
    Label_Sample->adjustSize();
  }
  Label_Sample->move((suiGroupBox2->width() - Label_Sample->width()) / 2,
                     (suiGroupBox2->height() - Label_Sample->height()) / 2);
}
