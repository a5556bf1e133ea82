// The text property dialog: edits a text and its font (face, style, size,
// colour, strike-out and underline) with a live sample. The menu designer
// loads the title's font and text with SetTextFont, shows the dialog and,
// on the modal result 1, takes them back with GetTextFont.
#pragma once

#include <QLabel>

#include "platform/skin/Skin.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Text_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Text_Property_Form(QWidget* owner = nullptr);

  // Loads a font and a text. The style and effect boxes keep their state.
  void SetTextFont(const TFont& font, const QString& text);
  // The sample's font and the whole text of the edit box.
  void GetTextFont(TFont& font, QString& text) const;

  TsuiSkinForm* suiSkinForm1;
  QLabel* Label1;
  TsuiFontComboBox* suiFontComboBox;
  QLabel* Label3;
  TsuiComboBox* suiComboBox;  // "Regular", "Italic", "Bold", "Bold Italic"
  QLabel* Label5;
  TsuiFontSizeComboBox* suiFontSizeComboBox;
  TsuiGroupBox* suiGroupBox1;  // "Effects"
  TsuiCheckBox* suiCheckBox1;  // strike-out
  TsuiCheckBox* suiCheckBox2;  // underline
  QLabel* Label6;
  TsuiColorBox* suiColorBox;
  TsuiGroupBox* suiGroupBox2;  // "Sample"
  QLabel* Label_Sample;        // its font is the dialog's working font
  QLabel* Label9;
  TsuiEdit* suiEdit_Sample;
  TsuiImageButton* suiImageButton2;  // OK, modal result 1
  TsuiImageButton* suiImageButton1;  // modal result 7
  TsuiImageButton* suiImageButton_Close;

  void suiFontComboBoxChange();
  void suiFontSizeComboBoxChange();
  void suiColorBoxChange();
  void suiComboBoxChange();
  void suiCheckBox1Click() { UpdateSampleStyle(); }
  void suiCheckBox2Click() { UpdateSampleStyle(); }
  void suiEdit_SampleChange();

  // Cuts a sample wider than 170 pixels and centres it in the group box.
  void LayoutSample();
  // The sample's style from the style box and the two effect boxes.
  void UpdateSampleStyle();

 private:
  void CreateControls();
};

extern TKR_Video_DVD_Text_Property_Form* KR_Video_DVD_Text_Property_Form;
