// The subtitle property dialog: attaches a SubRip (.srt) file to one clip
// and chooses the subtitle's font size and language, with a preview of the
// first subtitle text over the clip's frame at the disc type's picture size.
// The clip list prepares it with InitSubtitleProperty and shows it; only OK
// writes to the clip.
#pragma once

#include <QLabel>
#include <QStringList>

#include "core/DiscType.h"
#include "core/KR_MovieImage.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"

// The preview picture size of a disc type: its PAL output size.
QSize SubtitlePreviewSize(DiscType disc);

// The text shown for a subtitle entry: the first text line after the
// entry's timing line (a line holding "-->", counted from 0 from the second
// line on) without its formatting tags, or "Can not get text from Subtitle
// file" when there is none.
QString SubtitleTextOf(const QStringList& lines, int entry);

class TKR_Video_DVD_Subtitle_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Subtitle_Property_Form(QWidget* owner = nullptr);

  // Prepares the dialog for a clip; false without one.
  bool InitSubtitleProperty(TKR_MovieImage* clip, int discType);
  void DrawSubtitlePreview();
  // SubtitleTextOf the file's lines; the default text when it cannot be read.
  QString GetSubtitleText(const QString& path, int entry) const;

  TKR_MovieImage* Clip = nullptr;
  QString SubtitlePath;  // empty: none
  int DiscType = 1;
  // The kind of disc of DiscType.
  ::DiscType Disc() const { return DiscTypeOf(DiscType); }
  int EntryIndex = 0;  // the entry drawn in the preview

  TsuiSkinForm* suiSkinForm1;
  QLabel* Label_SubTitle;
  TsuiButton* suiButton_LoadSubtitle;  // "Load File" or "Clear File"
  TOpenDialog OpenDialog1;
  QLabel* Label2;
  TsuiComboBox* suiComboBox_Language;
  QLabel* Label5;
  TsuiFontSizeComboBox* suiFontSizeComboBox;
  QLabel* Label1;
  TsuiFontComboBox* suiFontComboBox;
  TsuiPageControl* suiPageControl1;
  QWidget* suiTabSheet1;  // "Image"
  QLabel* Image;
  QWidget* suiTabSheet2;  // "Text"
  TsuiMemo* RichEdit_Text;
  TsuiRadioGroup* suiRadioGroup_View;
  TsuiImageButton* suiImageButton2;  // OK
  TsuiImageButton* suiImageButton1;  // cancel
  TsuiImageButton* suiImageButton_Close;
  QLabel* Label_Text;

  void FormCreate();
  void suiButton_LoadSubtitleClick();
  void suiFontComboBoxChange();
  void suiFontSizeComboBoxChange() { DrawSubtitlePreview(); }
  void suiImageButton2Click();
  void suiImageButton1Click() { SetModalResult(mrCancel); }
  void suiRadioGroup_ViewClick() {}

 private:
  void CreateControls();
  // Shows the chosen file (or none) in the label, the button and the boxes.
  void ShowChosenFile(bool chosen);
  // Loads the text page; false (after the error box) when the file cannot
  // be read.
  bool LoadTextPage(const QString& path);
};

extern TKR_Video_DVD_Subtitle_Property_Form* KR_Video_DVD_Subtitle_Property_Form;
