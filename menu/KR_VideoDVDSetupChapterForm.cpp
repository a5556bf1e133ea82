/*
 * Edits the chapter starts of one clip as a sorted list of whole seconds. InitChapterEditor copies
 * the starts into ChapterTimes, and the buttons change only that copy: nothing here writes back to
 * MyDVDChapter. The first ChapterCount places are in use and the rest are spare, so searches and
 * sorts stop at that count. A change first passes its checks, then alters the array, and at last
 * rebuilds and reselects the list with its signals blocked, so that the list's click handler does
 * not overwrite the time boxes.
 */
#include "menu/KR_VideoDVDSetupChapterForm.h"

#include <algorithm>

#include "core/Burnpubfunction.h"
#include "core/Kr_pubfunction.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Dialogs.h"

TKR_Video_DVD_Setup_Chapter_Form* KR_Video_DVD_Setup_Chapter_Form = nullptr;

namespace {

constexpr int kWidth = 462;
constexpr int kHeight = 331;

void Inform(const QString& text) { MessageDlg(text, TMsgDlgType::mtInformation, mbOK); }

}  // namespace

TKR_Video_DVD_Setup_Chapter_Form::TKR_Video_DVD_Setup_Chapter_Form(QWidget* owner) : TForm(owner) {
  setObjectName("KR_Video_DVD_Setup_Chapter_Form");
  setWindowTitle("Chapter");
  SetClientSize(kWidth, kHeight);
  CreateControls();
}

void TKR_Video_DVD_Setup_Chapter_Form::CreateControls() {
  suiSkinForm1 = new TsuiSkinForm(this, "ChapterForm.png");
  suiSkinForm1->SetCaption("Setup Chapter");
  Label1 = MakeLabel(this, "Label1", "Current Chapter List :", QRect(24, 48, 0, 0));
  suiListBox_Time = Placed(new TsuiListBox(this), "suiListBox_Time", QRect(24, 68, 190, 190));
  suiListBox_Time->setUniformItemSizes(true);
  suiListBox_Time->setStyleSheet("QListWidget::item { height: 16px; }");
  suiListBox_Time->clear();

  Label2 = MakeLabel(this, "Label2", "Input Split Chapter Time :", QRect(240, 48, 0, 0));
  auto spin = [this](const char* name, int top, int maximum) {
    auto* edit = Placed(new TsuiSpinEdit(this), name, QRect(300, top, 70, 22));
    edit->setRange(0, maximum);
    return edit;
  };
  Label3 = MakeLabel(this, "Label3", "Hour :", QRect(240, 80, 0, 0));
  suiSpinEdit_Hour = spin("suiSpinEdit_Hour", 76, 23);
  Label5 = MakeLabel(this, "Label5", "Min. :", QRect(240, 112, 0, 0));
  suiSpinEdit_Min = spin("suiSpinEdit_Min", 108, 59);
  Label4 = MakeLabel(this, "Label4", "Sec. :", QRect(240, 144, 0, 0));
  suiSpinEdit_Sec = spin("suiSpinEdit_Sec", 140, 59);

  suiButton_Insert = MakeButton(this, "suiButton_Insert", "Insert", QRect(240, 186, 64, 26));
  suiButton_Modify = MakeButton(this, "suiButton_Modify", "Modify", QRect(310, 186, 64, 26));
  suiButton_Delete = MakeButton(this, "suiButton_Delete", "Delete", QRect(380, 186, 64, 26));

  const DialogButtons buttons = MakeDialogButtons(this, kWidth, kHeight, true);
  suiImageButton2 = buttons.ok;
  suiImageButton1 = buttons.second;
  suiImageButton_Close = buttons.close;

  // A click counts also on the row already selected (the time typed since
  // is replaced by the row's), and a selection moved by the keys counts too.
  connect(suiListBox_Time, &QListWidget::currentRowChanged, this,
          [this] { suiListBox_TimeClick(); });
  connect(suiListBox_Time, &QListWidget::itemClicked, this, [this] { suiListBox_TimeClick(); });
  connect(suiButton_Insert, &QPushButton::clicked, this, [this] { suiButton_InsertClick(); });
  connect(suiButton_Modify, &QPushButton::clicked, this, [this] { suiButton_ModifyClick(); });
  connect(suiButton_Delete, &QPushButton::clicked, this, [this] { suiButton_DeleteClick(); });
}

void TKR_Video_DVD_Setup_Chapter_Form::InitChapterEditor(int clipIndex) {
  ClipIndex = clipIndex;
  // Remains -1 even with row 0 shown as selected, since SelectRow raises no signal.
  SelectedIndex = -1;
  std::fill(ChapterTimes.begin(), ChapterTimes.end(), 0);
  ChapterCount = 0;
  if (clipIndex >= 0 && clipIndex < static_cast<int>(MyDVDChapter.size())) {
    const std::vector<double>& times = MyDVDChapter[static_cast<size_t>(clipIndex)].Times;
    ChapterCount = std::min(static_cast<int>(times.size()), kMaxChapters);
    for (int i = 0; i < ChapterCount; ++i)
      ChapterTimes[static_cast<size_t>(i)] = ClampToInt(times[static_cast<size_t>(i)]);
  }
  const TKR_MovieImage* clip = MyMovieImage[clipIndex];
  ClipLength = clip != nullptr ? clip->TotalLength : 0;
  // Sorting the whole array instead would bring the zeros of the spare places to the front.
  QuickSortInts(ChapterTimes, 0, ChapterCount - 1);
  RebuildList();
  if (ChapterCount > 0) SelectRow(0);
  ShowTime(0);
}

void TKR_Video_DVD_Setup_Chapter_Form::RebuildList() {
  // clear changes the current row, and unblocked that would run suiListBox_TimeClick in the middle
  // of the rebuild. The list is left without a current row, so callers select one afterwards.
  const QSignalBlocker quiet(suiListBox_Time);
  suiListBox_Time->clear();
  for (int i = 0; i < ChapterCount; ++i)
    suiListBox_Time->addItem(SecondsToTimeText(ChapterTimes[static_cast<size_t>(i)]));
}

void TKR_Video_DVD_Setup_Chapter_Form::SelectRow(int row) {
  const QSignalBlocker quiet(suiListBox_Time);
  suiListBox_Time->setCurrentRow(row);
}

void TKR_Video_DVD_Setup_Chapter_Form::ShowTime(int t) {
  suiSpinEdit_Hour->setValue(t / 3600 % 24);
  suiSpinEdit_Min->setValue(t / 60 % 60);
  suiSpinEdit_Sec->setValue(t % 60);
}

// The reverse of ShowTime; with the boxes' limits of 23, 59 and 59 the result lies between 0 and
// 86399.
int TKR_Video_DVD_Setup_Chapter_Form::EnteredTime() const {
  return suiSpinEdit_Hour->value() * 3600 + suiSpinEdit_Min->value() * 60 +
         suiSpinEdit_Sec->value();
}

void TKR_Video_DVD_Setup_Chapter_Form::suiListBox_TimeClick() {
  const int row = suiListBox_Time->currentRow();
  if (row < 0 || row >= ChapterCount) return;
  SelectedIndex = row;
  ShowTime(ChapterTimes[static_cast<size_t>(row)]);
}

bool TKR_Video_DVD_Setup_Chapter_Form::AcceptableTime(int t) {
  if (t > ClipLength) {
    Inform("Excceeding chapter time input, please check it out!");
    return false;
  }
  const auto end = ChapterTimes.begin() + ChapterCount;
  // Only the used places are searched, or a 0 in a spare place would make time 0 a duplicate. On
  // Modify the row's own time is among them, so an unchanged time is refused as well.
  if (std::find(ChapterTimes.begin(), end, t) != end) {
    Inform("Equivalent chapter time input!");
    return false;
  }
  return true;
}

void TKR_Video_DVD_Setup_Chapter_Form::SortAndShow(int selectTime) {
  QuickSortInts(ChapterTimes, 0, ChapterCount - 1);
  RebuildList();
  const auto end = ChapterTimes.begin() + ChapterCount;
  // The new time may land anywhere after the sort, so its row is looked up: inserting 450 into 0,
  // 300, 600 selects row 2. AcceptableTime has ruled out a second match.
  const auto found = std::find(ChapterTimes.begin(), end, selectTime);
  if (found != end) SelectRow(static_cast<int>(found - ChapterTimes.begin()));
}

void TKR_Video_DVD_Setup_Chapter_Form::suiButton_InsertClick() {
  // Checked before the write at index ChapterCount, which needs a spare place.
  if (ChapterCount >= kMaxChapters) {
    Inform("The maximum number of chapter is 12.");
    return;
  }
  const int t = EnteredTime();
  if (!AcceptableTime(t)) return;
  ChapterTimes[static_cast<size_t>(ChapterCount)] = t;
  ++ChapterCount;
  SortAndShow(t);
}

// Gives the row that Modify or Delete may work on, or -1: silently when nothing is selected, with
// the caller's message for row 0, the earliest start.
int TKR_Video_DVD_Setup_Chapter_Form::ChangeableRow(const QString& refusal) {
  const int row = suiListBox_Time->currentRow();
  if (row < 0 || row >= ChapterCount) return -1;
  SelectedIndex = row;
  if (row == 0) {
    Inform(refusal);
    return -1;
  }
  return row;
}

void TKR_Video_DVD_Setup_Chapter_Form::suiButton_ModifyClick() {
  const int row = ChangeableRow("Can not modify chapter start point!");
  if (row < 0) return;
  const int t = EnteredTime();
  if (!AcceptableTime(t)) return;
  // Overwrites in place; the sort may then move it, as 300 changed to 700 in 0, 300, 600 ends in
  // row 2.
  ChapterTimes[static_cast<size_t>(row)] = t;
  SortAndShow(t);
}

void TKR_Video_DVD_Setup_Chapter_Form::suiButton_DeleteClick() {
  const int row = ChangeableRow("Can not delete chapter start point!");
  if (row < 0) return;
  // By index: the later starts move up one place and the freed entry is cleared.
  ChapterTimes.erase(ChapterTimes.begin() + row);
  // Restores the size that erase reduced, so ChapterCount can index a spare place again: deleting
  // row 1 of 0, 300, 600 leaves 0, 600 and a spare 0, with a count of 2.
  ChapterTimes.push_back(0);
  --ChapterCount;
  RebuildList();
  // Row 0 cannot be deleted, so there is still a row to select.
  SelectRow(0);
  ShowTime(0);
}
