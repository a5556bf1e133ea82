/*
 * Drives the text property dialog through its own widgets and checks what a caller gets back: the
 * font, colour and text from GetTextFont, the sample label, and the result of a modal show. The
 * fixture gives each test a new form. The first three tests load a font and text with SetTextFont,
 * change controls and read the outcome through Returned. The last one shows the form modally
 * instead, with a script that clicks the button under test.
 */
#include <gtest/gtest.h>

#include "menu/KR_VideoDVDTextPropertyForm.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestSupport.h"

namespace {

struct TextProperty : ::testing::Test {
  testsupport::TempProgramFolder program;
  TKR_Video_DVD_Text_Property_Form form;

  // click() toggles the box and emits clicked, which setChecked() would not do. It is therefore
  // called only when the state differs, since a second click would undo the first.
  void Tick(QCheckBox* box, bool ticked) {
    if (box->isChecked() != ticked) box->click();
  }
  TFont Returned(QString* text = nullptr) {
    TFont font;
    QString t;
    form.GetTextFont(font, t);
    if (text) *text = t;
    return font;
  }
};

TFont Font(const char* family, int size, QColor colour = Qt::black) {
  QFont font(family);
  font.setPointSize(size);
  return TFont{font, colour};
}

TEST_F(TextProperty, StyleBoxAndEffectsMakeTheSampleAndTheReturnedFont) {
  form.SetTextFont(Font("Liberation Sans", 14, Qt::blue), "Title");
  struct Case {
    int style;
    bool strike, underline;
    bool bold, italic;
  };
  // Style index 0 is plain, 1 italic, 2 bold and 3 bold italic. The last row goes back from 3 to
  // 0, so flags must be cleared as well as set, while size 14 and blue survive each row.
  const Case cases[] = {
      {0, false, false, false, false}, {1, false, false, false, true},
      {2, true, false, true, false},   {3, false, true, true, true},
      {3, true, true, true, true},     {0, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " strike " << c.strike);
    Tick(form.suiCheckBox1, c.strike);
    Tick(form.suiCheckBox2, c.underline);
    form.suiComboBox->setCurrentIndex(c.style);
    form.UpdateSampleStyle();  // the style box may not have changed
    const TFont font = Returned();
    EXPECT_EQ(font.Font.bold(), c.bold);
    EXPECT_EQ(font.Font.italic(), c.italic);
    EXPECT_EQ(font.Font.underline(), c.underline);
    EXPECT_EQ(font.Font.strikeOut(), c.strike);
    EXPECT_EQ(form.Label_Sample->font().bold(), c.bold);
    EXPECT_EQ(font.Font.pointSize(), 14);
    EXPECT_EQ(font.Color, QColor(Qt::blue));
  }
}

TEST_F(TextProperty, LoadedFontKeepsTheStyleBoxUntilAStyleControlChanges) {
  form.suiComboBox->setCurrentIndex(1);  // "Italic" from an earlier use
  TFont bold = Font("Liberation Serif", 20, Qt::red);
  bold.Font.setBold(true);
  form.SetTextFont(bold, "Menu");
  EXPECT_EQ(form.suiComboBox->currentText(), "Italic");
  EXPECT_EQ(form.suiFontSizeComboBox->FontSize(), 20);
  EXPECT_EQ(form.suiColorBox->Selected(), QColor(Qt::red));
  EXPECT_EQ(form.suiEdit_Sample->text(), "Menu");
  TFont font = Returned();
  EXPECT_TRUE(font.Font.bold());
  EXPECT_FALSE(font.Font.italic());
  EXPECT_EQ(font.Font.family(), "Liberation Serif");

  form.suiCheckBox2->click();  // Underline: the style box now counts
  font = Returned();
  EXPECT_FALSE(font.Font.bold());
  EXPECT_TRUE(font.Font.italic());
  EXPECT_TRUE(font.Font.underline());

  // Size, colour and face changes reach the sample.
  form.suiFontSizeComboBox->setCurrentText("28");
  form.suiColorBox->SetSelected(QColor(0, 128, 0));
  form.suiFontComboBox->setCurrentFont(QFont("Liberation Mono"));
  font = Returned();
  EXPECT_EQ(font.Font.pointSize(), 28);
  EXPECT_EQ(font.Color, QColor(0, 128, 0));
  EXPECT_EQ(font.Font.family(), "Liberation Mono");
  EXPECT_EQ(form.suiFontSizeComboBox->FontSize(), 28) << "the size follows the new face";
}

TEST_F(TextProperty, LongTextIsCutInTheSampleOnlyAndTheSampleIsCentred) {
  const QString text = "A very long title for the main menu of this disc";
  form.SetTextFont(Font("Liberation Sans", 18), text);
  QString returned;
  Returned(&returned);
  EXPECT_EQ(returned, text);
  // The label gets only a leading part of the text, short enough for 180 pixels, while GetTextFont
  // still returns the whole.
  const QString shown = form.Label_Sample->text();
  EXPECT_LT(shown.size(), text.size());
  EXPECT_TRUE(text.startsWith(shown));
  EXPECT_LE(form.Label_Sample->width(), 180);
  // Integer division drops the odd pixel: a box 201 wide and a label 180 wide give x = 10.
  EXPECT_EQ(form.Label_Sample->x(), (form.suiGroupBox2->width() - form.Label_Sample->width()) / 2);
  EXPECT_EQ(form.Label_Sample->y(),
            (form.suiGroupBox2->height() - form.Label_Sample->height()) / 2);

  form.suiEdit_Sample->setText("Short");  // typing shows the new text whole
  EXPECT_EQ(form.Label_Sample->text(), "Short");
}

TEST_F(TextProperty, EachButtonEndsTheShowWithItsResult) {
  const std::pair<TsuiImageButton * TKR_Video_DVD_Text_Property_Form::*, int> buttons[] = {
      {&TKR_Video_DVD_Text_Property_Form::suiImageButton2, mrOk},
      {&TKR_Video_DVD_Text_Property_Form::suiImageButton1, 7},
      {&TKR_Video_DVD_Text_Property_Form::suiImageButton_Close, 2}};
  // One form is shown three times, so a result left over from the show before would fail here.
  for (const auto& [button, result] : buttons) {
    testsupport::ModalScript script;
    // The click is queued before ShowModal, which does not return until the form ends its show.
    script.Expect("KR_Video_DVD_Text_Property_Form",
                  [this, button](TForm*) { (form.*button)->click(); });
    EXPECT_EQ(form.ShowModal(), result);
    EXPECT_TRUE(script.AllUsed());
  }
}

}  // namespace
