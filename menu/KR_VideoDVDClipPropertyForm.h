// The clip property dialog: the menu designer lets the user pick a frame of
// a clip in a small preview (the shared preview graph GRAPH) and, for a
// main-menu button, edit the caption's text and font. The dialog leaves the
// graph paused on the chosen frame; the caller takes the frame, ChosenTime
// and, for a button, the font and text, then calls ClosePreview.
#pragma once

#include <QFrame>
#include <QLabel>

#include "core/KR_MovieImage.h"
#include "platform/skin/GrooveTrackBar.h"
#include "platform/skin/Skin.h"
#include "platform/vcl/Font.h"
#include "platform/vcl/Forms.h"

class TKR_Video_DVD_Clip_Property_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Clip_Property_Form(QWidget* owner = nullptr);
  ~TKR_Video_DVD_Clip_Property_Form() override;

  // Opens the preview of that clip of MyMovieImage, paused at its begin
  // point; false (and no preview) when the clip or its file is missing or
  // the graph fails.
  bool OpenPreview(int clipIndex);
  // Stops and frees the preview graph; always true.
  bool ClosePreview();
  // true: font controls shown, preview at the left; false: the preview
  // alone, centred, with "Redefine chapter start :".
  void ShowFontControls(bool shown);
  void SetTextFont(const TFont& font, const QString& text);
  // Name, colour and size from the boxes (the style stays), and the text.
  void GetTextFont(TFont& font, QString& text) const;

  double TotalLength = 0;  // seconds
  bool PreviewOpen = false;
  TKR_MovieImage* CurrentClip = nullptr;  // not owned
  float ChosenTime = 0;                   // seconds

  TsuiSkinForm* suiSkinForm1;
  QWidget* Panel_Preview;
  TsuiGrooveTrackBar* suiTrackBar;
  QLabel* Label2;
  QLabel* Label1;
  TsuiFontComboBox* suiFontComboBox;
  QLabel* Label5;
  TsuiFontSizeComboBox* suiFontSizeComboBox;
  QLabel* Label6;
  TsuiColorBox* suiColorBox;
  QLabel* Label9;
  TsuiEdit* suiEdit_Sample;
  QFrame* Bevel1;
  TsuiImageButton* suiImageButton2;  // OK, modal result 1
  TsuiImageButton* suiImageButton1;  // modal result 7
  TsuiImageButton* suiImageButton_Close;

  void suiTrackBarMouseUp();
  void Dispatch(TMessage& message) override;

 private:
  void CreateControls();
  // The graph steps after opening the file; false at the first failure.
  bool StartPausedAtBegin();
};

extern TKR_Video_DVD_Clip_Property_Form* KR_Video_DVD_Clip_Property_Form;
