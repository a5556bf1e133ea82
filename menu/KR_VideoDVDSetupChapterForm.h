// The chapter editor: the user sets the chapter starts of one clip by hand
// (whole seconds from the start of the source clip). The menu designer
// prepares it with InitChapterEditor, shows it and, on the modal result 1,
// reads ChapterCount and the first ChapterCount entries of ChapterTimes.
#pragma once

#include <QLabel>
#include <vector>

#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"

inline constexpr int kMaxChapters = 12;

class TKR_Video_DVD_Setup_Chapter_Form : public TForm {
  Q_OBJECT

 public:
  explicit TKR_Video_DVD_Setup_Chapter_Form(QWidget* owner = nullptr);

  // Prepares the dialog for the clip at index of MyMovieImage and
  // MyDVDChapter; replaces all of its state.
  void InitChapterEditor(int clipIndex);

  int ClipIndex = -1;
  int SelectedIndex = -1;
  double ClipLength = 0;  // seconds: the upper bound of a chapter start
  // Seconds, ascending in the first ChapterCount entries.
  std::vector<int> ChapterTimes = std::vector<int>(kMaxChapters, 0);
  int ChapterCount = 0;

  TsuiSkinForm* suiSkinForm1;
  QLabel* Label1;
  TsuiListBox* suiListBox_Time;
  QLabel* Label2;
  QLabel* Label3;
  TsuiSpinEdit* suiSpinEdit_Hour;
  QLabel* Label5;
  TsuiSpinEdit* suiSpinEdit_Min;
  QLabel* Label4;
  TsuiSpinEdit* suiSpinEdit_Sec;
  TsuiButton* suiButton_Insert;
  TsuiButton* suiButton_Modify;
  TsuiButton* suiButton_Delete;
  TsuiImageButton* suiImageButton2;  // OK, modal result 1
  TsuiImageButton* suiImageButton1;  // modal result 7
  TsuiImageButton* suiImageButton_Close;

  void suiListBox_TimeClick();
  void suiButton_InsertClick();
  void suiButton_ModifyClick();
  void suiButton_DeleteClick();

 private:
  void CreateControls();
  // The time the spin edits show, in seconds.
  int EnteredTime() const;
  // False (after telling the user why) when t cannot be a chapter start.
  bool AcceptableTime(int t);
  // The selected row for a change, or -1: none, or row 0 (after telling the
  // user it cannot change).
  int ChangeableRow(const QString& refusal);
  void SortAndShow(int selectTime);
  void RebuildList();
  void SelectRow(int row);
  void ShowTime(int t);
};

extern TKR_Video_DVD_Setup_Chapter_Form* KR_Video_DVD_Setup_Chapter_Form;
