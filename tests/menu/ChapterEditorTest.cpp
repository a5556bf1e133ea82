/*
 * Drives the chapter editor through its own spin edits, buttons and list, and compares its times,
 * rows, selection and messages. SetClip puts one clip and its chapter times into the global lists
 * and has the form load them; the steps that follow work on the form's own copy. Messages go to
 * the scripted prompter, which collects them until a test clears them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

#include "core/Burnpubfunction.h"
#include "menu/KR_VideoDVDSetupChapterForm.h"
#include "tests/support/ModalScript.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TestSupport.h"

namespace {

// The member order matters: the program folder and the prompter exist before the form is built and
// are destroyed after it.
struct ChapterEditor : ::testing::Test {
  testsupport::TempProgramFolder program;
  testsupport::ScopedPrompter prompter;
  TKR_Video_DVD_Setup_Chapter_Form form;

  // Replaces whatever the globals held with one clip and one chapter page, both at index 0, and
  // only then lets the form read them. A test may call it again to start over.
  void SetClip(double length, std::vector<double> times) {
    MyMovieImage.Clear();
    MyDVDChapter.clear();
    auto clip = std::make_unique<TKR_MovieImage>(nullptr, 0);
    clip->TotalLength = length;
    MyMovieImage.Append(std::move(clip));
    MyDVDChapter.resize(1);
    MyDVDChapter[0].Times = std::move(times);
    form.InitChapterEditor(0);
  }
  // The lists are global and outlive the fixture, so they are emptied for the next test.
  void TearDown() override {
    MyDVDChapter.clear();
    MyMovieImage.Clear();
  }
  // Only the first ChapterCount entries of ChapterTimes belong to the list.
  std::vector<int> Times() const {
    return {form.ChapterTimes.begin(), form.ChapterTimes.begin() + form.ChapterCount};
  }
  QStringList Rows() const {
    QStringList rows;
    for (int i = 0; i < form.suiListBox_Time->count(); ++i)
      rows << form.suiListBox_Time->item(i)->text();
    return rows;
  }
  void Enter(int h, int m, int s) {
    form.suiSpinEdit_Hour->setValue(h);
    form.suiSpinEdit_Min->setValue(m);
    form.suiSpinEdit_Sec->setValue(s);
  }
  // A click on a row of the list, as the window system sends it.
  void ClickRow(int row) {
    QListWidget* list = form.suiListBox_Time;
    // Lays the rows out now, so that visualItemRect gives a real place even though the form was
    // not shown.
    list->doItemsLayout();
    const QPointF at = list->visualItemRect(list->item(row)).center();
    // An item view takes its mouse events on the viewport. The release names the left button as
    // its cause but reports no button as still held.
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                        Qt::NoModifier);
      QApplication::sendEvent(list->viewport(), &event);
    }
  }
  std::vector<int> Spins() const {
    return {form.suiSpinEdit_Hour->value(), form.suiSpinEdit_Min->value(),
            form.suiSpinEdit_Sec->value()};
  }
};

enum class Act { Insert, Modify, Delete };

TEST_F(ChapterEditor, InsertModifyDeleteTable) {
  SetClip(1000, {600.7, 0});
  EXPECT_EQ(Times(), (std::vector<int>{0, 600})) << "truncated and sorted";
  EXPECT_EQ(form.suiListBox_Time->currentRow(), 0);
  EXPECT_EQ(Spins(), (std::vector<int>{0, 0, 0}));

  // One action and the state expected after it. A row of -1 leaves the selection as the previous
  // step left it.
  struct Step {
    Act act;
    int row;  // the row clicked first, -1 for none
    int h, m, s;
    const char* message;  // empty: none
    std::vector<int> times;
    int selected;
  };
  // The steps build on each other. With a clip of 1000 seconds, 20 minutes (1200) is refused while
  // 16:40 (1000) is taken. Changing 420 to 12 minutes (720) moves the entry behind 600, so the
  // selection goes from row 1 to row 2.
  const Step steps[] = {
      {Act::Insert, -1, 0, 5, 0, "", {0, 300, 600}, 1},
      {Act::Insert,
       -1,
       0,
       20,
       0,
       "Excceeding chapter time input, please check it out!",
       {0, 300, 600},
       1},
      {Act::Insert, -1, 0, 10, 0, "Equivalent chapter time input!", {0, 300, 600}, 1},
      {Act::Insert, -1, 0, 16, 40, "", {0, 300, 600, 1000}, 3},  // the clip's length itself
      {Act::Modify, 0, 0, 1, 0, "Can not modify chapter start point!", {0, 300, 600, 1000}, 0},
      {Act::Delete, 0, 0, 0, 0, "Can not delete chapter start point!", {0, 300, 600, 1000}, 0},
      {Act::Modify, 1, 0, 5, 0, "Equivalent chapter time input!", {0, 300, 600, 1000}, 1},
      {Act::Modify, 1, 0, 7, 0, "", {0, 420, 600, 1000}, 1},
      {Act::Modify, 1, 0, 12, 0, "", {0, 600, 720, 1000}, 2},
      {Act::Delete, 1, 0, 0, 0, "", {0, 720, 1000}, 0},
      {Act::Delete, 2, 0, 0, 0, "", {0, 720}, 0},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE(testing::Message() << "step " << i);
    // Emptied before each step, so the count below belongs to this step alone.
    prompter->messages.clear();
    if (step.row >= 0) form.suiListBox_Time->setCurrentRow(step.row);
    if (step.act != Act::Delete) Enter(step.h, step.m, step.s);
    if (step.act == Act::Insert) form.suiButton_Insert->click();
    if (step.act == Act::Modify) form.suiButton_Modify->click();
    if (step.act == Act::Delete) form.suiButton_Delete->click();
    if (*step.message) {
      // Fatal, because the next lines read element 0.
      ASSERT_EQ(prompter->messages.size(), 1u);
      EXPECT_EQ(prompter->messages[0].text, step.message);
      EXPECT_EQ(prompter->messages[0].type, TMsgDlgType::mtInformation);
    } else {
      EXPECT_TRUE(prompter->messages.empty());
    }
    EXPECT_EQ(Times(), step.times);
    EXPECT_EQ(form.suiListBox_Time->currentRow(), step.selected);
    EXPECT_EQ(Rows().size(), static_cast<int>(step.times.size()));
  }
  EXPECT_EQ(Rows(), (QStringList{"00:00:00", "00:12:00"}));
  EXPECT_EQ(Spins(), (std::vector<int>{0, 0, 0})) << "a delete clears the time";
}

// A click puts the row's time into the spin edits, also on the row that is
// already selected (after the user typed another time).
TEST_F(ChapterEditor, AClickOnARowShowsItsTimeAgain) {
  SetClip(1000, {0, 300, 600});
  ClickRow(1);
  EXPECT_EQ(form.SelectedIndex, 1);
  EXPECT_EQ(Spins(), (std::vector<int>{0, 5, 0}));
  // Types another time without leaving row 1. The second click then changes no current row, so the
  // spin edits are right only if the click itself is handled.
  Enter(0, 1, 1);
  ClickRow(1);
  EXPECT_EQ(form.suiListBox_Time->currentRow(), 1);
  EXPECT_EQ(Spins(), (std::vector<int>{0, 5, 0}));
}

TEST_F(ChapterEditor, TwelveChaptersLongTimesAndAStartBelowTheFirst) {
  std::vector<double> twelve;
  // Fourteen starts are offered, two more than the editor keeps.
  for (int i = 0; i < 14; ++i) twelve.push_back(i * 60.0);
  SetClip(100000, twelve);
  EXPECT_EQ(form.ChapterCount, 12) << "at most twelve are taken";
  Enter(23, 59, 59);  // beyond nothing: the limit is told before the time is looked at
  form.suiButton_Insert->click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"The maximum number of chapter is 12."});

  // 90000 seconds are 25 hours: the hour edit shows 25 - 24 = 1, and the row shows a text instead
  // of a time.
  SetClip(100000, {10, 90000});
  form.suiListBox_Time->setCurrentRow(1);
  EXPECT_EQ(Spins(), (std::vector<int>{1, 0, 0})) << "25 hours show as 1 in the hour edit";
  EXPECT_EQ(Rows()[1], "More than 1 day");

  Enter(0, 0, 5);  // below the first start: it becomes item 0 and stays there
  form.suiButton_Insert->click();
  EXPECT_EQ(Times(), (std::vector<int>{5, 10, 90000}));
  EXPECT_EQ(form.suiListBox_Time->currentRow(), 0);
  prompter->messages.clear();
  // The start point is whatever stands at row 0, here 5 seconds, and not only a chapter at time 0.
  form.suiButton_Delete->click();
  EXPECT_EQ(prompter->Texts(), std::vector<QString>{"Can not delete chapter start point!"});

  // OK hands the times over; the other buttons leave them to the caller.
  testsupport::ModalScript script;
  script.Expect("KR_Video_DVD_Setup_Chapter_Form",
                [this](TForm*) { form.suiImageButton2->click(); });
  script.Expect("KR_Video_DVD_Setup_Chapter_Form",
                [this](TForm*) { form.suiImageButton1->click(); });
  // The two clicks are scripted in the order of these calls: suiImageButton2 ends the first with
  // mrOk, suiImageButton1 the second with 7.
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(form.ShowModal(), 7);
}

TEST_F(ChapterEditor, AClipWithoutChapterPageOrOutOfRangeHasNoChapters) {
  MyMovieImage.Clear();
  MyDVDChapter.clear();
  // Index 3 lies outside both empty lists, so the form must come up empty instead of reading an
  // entry.
  form.InitChapterEditor(3);
  EXPECT_EQ(form.ChapterCount, 0);
  EXPECT_EQ(form.ClipLength, 0);
  EXPECT_EQ(form.suiListBox_Time->count(), 0);
  form.suiButton_Modify->click();  // nothing selected: nothing happens
  form.suiButton_Delete->click();
  EXPECT_TRUE(prompter->messages.empty());
}

}  // namespace
