// The menu designer's chapter pages: one page per clip with up to 12
// chapter buttons, built on the timer's first tick or by hand through the
// chapter editor, each button's picture grabbed from the clip at its start.
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cmath>

#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "core/Kr_pubfunction.h"
#include "menu/ChapterRules.h"
#include "menu/KR_VideoDVDClipPropertyForm.h"
#include "menu/KR_VideoDVDSetupChapterForm.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "platform/vcl/ControlHandle.h"
#include "platform/vcl/Graphics.h"

namespace {

// How long a chapter's frame may take to arrive.
constexpr int kFrameWaitMilliseconds = 10000;

void Inform(const QString& text) { MessageDlg(text, TMsgDlgType::mtInformation, mbOK); }

// A frame saved by a graph, or a null picture; the file of an earlier save
// never stands in for it.
QImage SaveFrame(GraphGroup& graph, const QString& path) {
  QFile::remove(path);
  graph.SaveFrameAsBitmap(path);
  return LoadBitmapFile(path);
}

}  // namespace

// --- the automatic build ---------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::TimerTimer() {
  // The timer is used as a one-shot. It is stopped before the build, because the build pumps
  // messages while it waits for frames and a further tick could arrive in the middle of it.
  Timer->SetEnabled(false);
  if (MyMovieImage.Empty() || building_ || !Shown) return;
  EnterBusyState();
  BuildChapterMenus();
  LeaveBusyState();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::EnterBusyState() {
  building_ = true;
  // The order matters: the whole form is disabled first, then the parts that must stay alive are
  // enabled again.
  EnableControlTree(false, this);
  EnableControlTree(true, suiImagePanel_Preview);
  EnableControlTree(true, Panel_Progress);
  // Exit stays usable during the build. Closing the window clears Shown, which the build loops
  // test, so this is how the user can break off a long build.
  suiImageButton_Exit->setEnabled(true);
  suiProgressBar1->setValue(0);
  Panel_Progress->show();
  Panel_Progress->raise();
  repaint();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::LeaveBusyState() {
  Panel_Progress->hide();
  EnableControls();
  building_ = false;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::BuildChapterMenus() {
  // One page per clip slot, empty slots included, so that a page number is also the index of its
  // clip in MyMovieImage.
  MyDVDChapter.resize(static_cast<size_t>(MyMovieImage.Count()));
  ChapterTotal = ChapterDone = 0;
  std::vector<int> counts;
  for (int i = 0; i < MyMovieImage.Count(); ++i) {
    const TKR_MovieImage* clip = MyMovieImage[i];
    // An empty slot counts as one chapter, matching the single start of 0.0 that
    // BuildChapterPage() uses for it. Counts of 5, 1 and 12 give a ChapterTotal of 18 for the
    // progress bar.
    counts.push_back(clip == nullptr ? 1
                                     : AutoChapterCount(clip->StartTime, clip->EndTime,
                                                        clip->Seekable, ChapterInterval));
    ChapterTotal += counts.back();
  }
  for (int page = 0; page < MyMovieImage.Count(); ++page) {
    ClearChapterPage(page);
    // A window closed meanwhile ends the build; its pages go with the next set-up.
    if (Shown) BuildChapterPage(page, counts[static_cast<size_t>(page)]);
  }
  suiImageButton_PreviousChapter->setEnabled(true);
  suiImageButton_NextChapter->setEnabled(true);
}

QImage TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterPageBackground() const {
  if (MyBackground.empty()) return BlankChapterPage();
  // With three or more backgrounds the second one is used for chapter pages; with one or two it is
  // the first. A picture that cannot be read falls back to the blank page.
  const BackgroundProperty& entry = MyBackground[MyBackground.size() > 2 ? 1 : 0];
  const QImage picture = LoadJpegFile(ProgramFolderPath() + "Background/" + entry.Name + ".jpg");
  return picture.isNull() ? BlankChapterPage() : picture;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::BuildChapterPage(int Page, int Count) {
  DVDChapter& page = MyDVDChapter[static_cast<size_t>(Page)];
  page.Clip = MyMovieImage[Page];
  page.Background = ChapterPageBackground();
  const TKR_MovieImage* clip = page.Clip;
  const std::vector<double> times =
      clip == nullptr
          ? std::vector<double>{0.0}
          : AutoChapterTimes(clip->StartTime, clip->EndTime, clip->Seekable, ChapterInterval);
  for (int j = 0; j < Count && j < static_cast<int>(times.size()); ++j)
    MakeChapter(Page, j, times[static_cast<size_t>(j)]);
  GrabChapterFrames(Page);
}

QString TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterCaption(double start) const {
  // Part seconds are dropped, not rounded: a start of 75.9 is captioned as 75 seconds.
  // GrabChapterFrames() truncates in the same way, so caption and picture agree.
  return SecondsToTimeText(ClampToInt(std::trunc(start)));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::MakeChapter(int page, int chapter, double start) {
  DVDChapter& p = MyDVDChapter[static_cast<size_t>(page)];
  // A new button is born in pageStore_, off the canvas, and is moved to the canvas at the end only
  // if its page is the one shown.
  auto* button = new TKR_Image(pageStore_);
  button->setGeometry(QRect(ChapterGridPlace(chapter), kChapterButtonSize));
  button->setCursor(Qt::PointingHandCursor);
  button->OnMouseDown = [this](TKR_Image* b, QMouseEvent* e) { ChapterButtonMouseDown(b, e); };
  button->OnMouseMove = [this](TKR_Image* b, QMouseEvent* e) { ChapterButtonMouseMove(b, e); };
  button->OnMouseUp = [this](TKR_Image* b, QMouseEvent* e) { ChapterButtonMouseUp(b, e); };
  button->OnDblClick = [this](TKR_Image* b) { ChapterButtonDblClick(b); };
  auto* label = new QLabel(ChapterCaption(start), pageStore_);
  label->setAttribute(Qt::WA_TranslucentBackground);
  label->adjustSize();
  // Images, Labels, Times and Bitmaps are parallel: entry n of each belongs to chapter n. The
  // chapter argument must therefore equal the size before these pushes, or RenderChapterThumb()
  // below would look up another entry or none.
  p.Images.push_back(button);
  p.Labels.push_back(label);
  p.Times.push_back(start);
  // This picture stays on the button when no frame can be grabbed for the chapter.
  p.Bitmaps.push_back(LoadBitmapFile(ProgramFolderPath() + "BMP/VideoP.bmp"));
  RenderChapterThumb(page, chapter);
  if (page == CurrentPage) {
    ShowOnCurrentPage(button);
    ShowOnCurrentPage(label);
  }
}

QImage TKR_Video_DVD_Setup_DVD_Menu_Form::WaitForChapterFrame(GraphGroup& graph,
                                                              const QString& path) {
  QElapsedTimer clock;
  clock.start();
  // The wait ends at the first grabbed frame, at the time limit or when the window is closed.
  // Messages are pumped on each pass, since otherwise the close could not be noticed; the short
  // sleep keeps the loop from spinning.
  while (Shown && graph.Grabbed().count == 0 && clock.elapsed() < kFrameWaitMilliseconds) {
    ProcessMessages();
    QThread::msleep(10);
  }
  // Running out of time does not return early: the save is still tried, and a null picture results
  // if it leaves no readable file.
  return Shown ? SaveFrame(graph, path) : QImage();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::GrabChapterFrames(int Page) {
  // This reference is held while messages are pumped in the wait below, so MyDVDChapter must not
  // be resized until the loop is done.
  DVDChapter& page = MyDVDChapter[static_cast<size_t>(Page)];
  const TKR_MovieImage* clip = page.Clip;
  if (clip == nullptr) return;
  const QString snapshot = SnapshotFolder() + "s-chapter.bmp";
  for (size_t j = 0; j < page.Times.size() && Shown; ++j) {
    // A graph of its own for each chapter: its grabber's first frame is the
    // chapter's, never one left from the chapter before.
    GraphGroup graph;
    graph.GrabVideo = true;
    graph.MuteAudio = true;
    graph.BuildGraph();
    graph.OpenFile(clip->WideFileName);
    graph.SetVideoVisible(false);
    // The video gets a window of zero size in the preview panel and is hidden again afterwards,
    // which keeps the grabbing off the canvas.
    const HRESULT window = graph.SetVideoWindow(ControlHandle(suiImagePanel_Preview), 0, 0, 0, 0);
    graph.SetVideoVisible(false);
    const double start = std::trunc(page.Times[j]);
    // REFERENCE_TIME counts units of 100 nanoseconds, so a start of 90 seconds becomes
    // 900,000,000. For a clip that cannot seek, the result of the window call takes the place of
    // the seek result.
    const HRESULT seek =
        clip->Seekable ? graph.Seek(static_cast<REFERENCE_TIME>(start * kUnitsPerSecond)) : window;
    const HRESULT run = graph.Run();
    // On a failed seek or run the chapter keeps its earlier picture and is not counted in the
    // progress, but the graph is still stopped and released below.
    if (SUCCEEDED(seek) && SUCCEEDED(run)) {
      const QImage frame = WaitForChapterFrame(graph, snapshot);
      if (!frame.isNull()) page.Bitmaps[j] = frame;
      graph.Pause();
      RenderChapterThumb(Page, static_cast<int>(j));
      ++ChapterDone;
      // ChapterDone runs on over all pages of a build, so the bar does not start again with each
      // page: 3 of 18 shows 16. The test avoids a division by zero.
      if (ChapterTotal > 0) suiProgressBar1->setValue(ChapterDone * 100 / ChapterTotal);
    }
    graph.Stop();
    graph.ReleaseGraph();
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::RenderChapterThumb(int Page, int Chapter) {
  DVDChapter& page = MyDVDChapter[static_cast<size_t>(Page)];
  if (Chapter < 0 || Chapter >= static_cast<int>(page.Images.size())) return;
  TKR_Image* button = page.Images[static_cast<size_t>(Chapter)];
  // The picture is scaled anew from the kept frame, not from what the button last showed, so
  // repeated resizing does not wear it down. The label then goes 5 pixels below the button.
  button->SetPicture(
      FitFrame(page.Bitmaps[static_cast<size_t>(Chapter)], button->width(), button->height()));
  page.Labels[static_cast<size_t>(Chapter)]->move(button->x(), button->y() + button->height() + 5);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClearChapterPage(int Page) {
  if (Page < 0 || Page >= static_cast<int>(MyDVDChapter.size())) return;
  DVDChapter& page = MyDVDChapter[static_cast<size_t>(Page)];
  // A drag may be under way on a button that is deleted below; the pointer is dropped first so
  // that no later mouse event reaches a deleted widget.
  if (DragChapter != nullptr &&
      std::find(page.Images.begin(), page.Images.end(), DragChapter) != page.Images.end())
    DragChapter = nullptr;
  page.Clip = nullptr;
  page.Background = BlankChapterPage();
  for (TKR_Image* button : page.Images) delete button;
  for (QLabel* label : page.Labels) delete label;
  page.Images.clear();
  page.Labels.clear();
  page.Times.clear();
  page.Bitmaps.clear();
  // No chapter page counts as shown after a clear, whichever page it was. Buttons made next stay
  // in pageStore_ unless the caller sets CurrentPage again, as CreateChpaterbyManual1Click() does.
  CurrentPage = -1;
}

// --- pages ----------------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::Park(QWidget* control) { control->setParent(pageStore_); }

void TKR_Video_DVD_Setup_DVD_Menu_Form::ShowOnCurrentPage(QWidget* control) {
  // Qt hides a widget when its parent changes, so the show() is needed here, and Park() needs no
  // hide().
  control->setParent(suiImagePanel_Preview);
  control->show();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ShowMenuPage(int Page) {
  if (Page < -1 || Page >= static_cast<int>(MyDVDChapter.size())) return;
  // Applies act to everything that belongs to one page: clips, captions and title for the main
  // menu (-1), buttons and labels for a chapter page. A page number past the end does nothing, so
  // a stale CurrentPage does no harm.
  auto each = [this](int page, const std::function<void(QWidget*)>& act) {
    if (page < 0) {
      for (int i = 0; i < MyMovieImage.Count(); ++i)
        if (TKR_MovieImage* clip = MyMovieImage[i]) act(clip);
      for (QLabel* caption : ButtonCaption) act(caption);
      act(Label_Title);
    } else if (page < static_cast<int>(MyDVDChapter.size())) {
      for (TKR_Image* button : MyDVDChapter[static_cast<size_t>(page)].Images) act(button);
      for (QLabel* label : MyDVDChapter[static_cast<size_t>(page)].Labels) act(label);
    }
  };
  // The old page is parked while CurrentPage still names it; only then does the new page move onto
  // the canvas.
  each(CurrentPage, [this](QWidget* control) { Park(control); });
  CurrentPage = Page;
  each(Page, [this](QWidget* control) { ShowOnCurrentPage(control); });
  ShowOnCanvas(Page < 0 ? MenuBackground : MyDVDChapter[static_cast<size_t>(Page)].Background);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_NextChapterClick() {
  // The selected clip's ListIndex is its page number. Without a selection, or with that page
  // already shown, nothing happens.
  if (::OldMovieImage != nullptr && CurrentPage != ::OldMovieImage->ListIndex)
    ShowMenuPage(::OldMovieImage->ListIndex);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_PreviousChapterClick() {
  if (::OldMovieImage != nullptr && CurrentPage >= 0) ShowMenuPage(-1);
}

// --- chapter buttons --------------------------------------------------------------------

int TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterIndexOnShownPage(const TKR_Image* button) const {
  // On the main menu (-1) there are no chapter buttons, so the answer is -1, the same as for a
  // button that is not on the shown page.
  if (CurrentPage < 0 || CurrentPage >= static_cast<int>(MyDVDChapter.size())) return -1;
  const auto& images = MyDVDChapter[static_cast<size_t>(CurrentPage)].Images;
  const auto found = std::find(images.begin(), images.end(), button);
  return found == images.end() ? -1 : static_cast<int>(found - images.begin());
}

std::vector<QRect> TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonPlaces(
    int page, const TKR_Image* except) const {
  std::vector<QRect> places;
  if (page < 0 || page >= static_cast<int>(MyDVDChapter.size())) return places;
  for (const TKR_Image* button : MyDVDChapter[static_cast<size_t>(page)].Images)
    if (button != except) places.push_back(button->geometry());
  return places;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonMouseDown(TKR_Image* button,
                                                               QMouseEvent* event) {
  if (IgnoreMouseDown) {
    IgnoreMouseDown = false;
    return;
  }
  DragChapter = button;
  StartDrag(button, event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonMouseMove(TKR_Image* button,
                                                               QMouseEvent* event) {
  if (DragChapter == nullptr) {
    FollowCursorShape(button, event->position().toPoint());
    return;
  }
  // It is the pressed button that is dragged, not the one that reports the event.
  ContinueDrag(DragChapter, event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonMouseUp(TKR_Image*, QMouseEvent* event) {
  if (DragChapter == nullptr) return;
  TKR_Image* button = DragChapter;
  DragChapter = nullptr;
  // The index is needed after the drop to refit the picture to the button's new size and to bring
  // its label along.
  const int index = ChapterIndexOnShownPage(button);
  SettleDrop(button, ChapterButtonPlaces(CurrentPage, button));
  if (index >= 0) RenderChapterThumb(CurrentPage, index);
  // The menu opens at the release of the right button. SelectedChapter is stored before it,
  // because DeleteChapter1Click() reads it when the entry is chosen.
  if (event->button() == Qt::RightButton && index >= 0) {
    SelectedChapter = index;
    PopupMenu->popup(event->globalPosition().toPoint());
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClampChapterButton() {
  if (DragChapter != nullptr)
    DragChapter->setGeometry(ClampToCanvas(DragChapter->geometry(), BackPngHeight));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::SetChapterTime(int page, int chapter, double start) {
  DVDChapter& p = MyDVDChapter[static_cast<size_t>(page)];
  p.Times[static_cast<size_t>(chapter)] = start;
  QLabel* label = p.Labels[static_cast<size_t>(chapter)];
  label->setText(ChapterCaption(start));
  label->adjustSize();
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ChapterButtonDblClick(TKR_Image* button) {
  // The page is noted before the dialog runs, and it doubles as the clip index for OpenPreview().
  const int page = CurrentPage;
  auto* dialog = KR_Video_DVD_Clip_Property_Form;
  if (page < 0 || !dialog->OpenPreview(page)) return;
  dialog->ShowFontControls(false);
  if (dialog->ShowModal() == mrOk) {
    repaint();
    const int index = ChapterIndexOnShownPage(button);
    if (GRAPH != nullptr && index >= 0) {
      const QImage frame = SaveFrame(*GRAPH, SnapshotFolder() + "t-1.bmp");
      // Picture and start time change together or not at all: without a readable frame the chapter
      // keeps both.
      if (!frame.isNull()) {
        MyDVDChapter[static_cast<size_t>(page)].Bitmaps[static_cast<size_t>(index)] = frame;
        RenderChapterThumb(page, index);
        // The first chapter always starts where the clip does.
        if (index != 0) SetChapterTime(page, index, dialog->ChosenTime);
      }
    }
    dialog->ClosePreview();
  }
  IgnoreMouseDown = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::DeleteChapter1Click() {
  if (MessageDlg("Delete operation can not get back.\nSure to delete?", TMsgDlgType::mtWarning,
                 mbYes | mbNo) != mrYes)
    return;
  if (SelectedChapter == 0) {
    Inform("Can not delete the first chapter!");
    return;
  }
  if (CurrentPage < 0 || MyDVDChapter[static_cast<size_t>(CurrentPage)].Images.size() < 2) {
    Inform("The menu must has one chapter at least!");
    return;
  }
  DVDChapter& page = MyDVDChapter[static_cast<size_t>(CurrentPage)];
  // An index past the end falls back to the last chapter: 9 on a page of 4 becomes 3.
  const size_t index = std::min(static_cast<size_t>(SelectedChapter), page.Images.size() - 1);
  delete page.Images[index];
  delete page.Labels[index];
  // The four parallel lists lose the same entry, so that the chapters behind it still line up.
  page.Images.erase(page.Images.begin() + static_cast<long>(index));
  page.Labels.erase(page.Labels.begin() + static_cast<long>(index));
  page.Bitmaps.erase(page.Bitmaps.begin() + static_cast<long>(index));
  page.Times.erase(page.Times.begin() + static_cast<long>(index));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateChpaterbyManual1Click() {
  const int p = CurrentPage;
  if (p < 0 || p >= static_cast<int>(MyDVDChapter.size())) return;
  const TKR_MovieImage* clip = MyMovieImage[p];
  if (clip == nullptr || !clip->Seekable) {
    Inform("Can not create DVD chapter because this clip can't support seek!");
    return;
  }
  auto* editor = KR_Video_DVD_Setup_Chapter_Form;
  editor->InitChapterEditor(p);
  if (editor->ShowModal() != mrOk) return;
  ClearChapterPage(p);
  // ClearChapterPage() has just set CurrentPage to -1. It is set back here so that MakeChapter()
  // puts the new buttons straight onto the canvas.
  CurrentPage = p;
  EnterBusyState();
  DVDChapter& page = MyDVDChapter[static_cast<size_t>(p)];
  page.Clip = MyMovieImage[p];
  page.Background = ChapterPageBackground();
  // A page keeps at least one chapter. If the editor returns none, a single chapter is made at the
  // clip's start in whole seconds, for example 12 for a start of 12.7.
  const int count = std::clamp(editor->ChapterCount, 1, kMaxChapterCount);
  for (int j = 0; j < count; ++j)
    MakeChapter(p, j,
                editor->ChapterCount > 0 ? editor->ChapterTimes[static_cast<size_t>(j)]
                                         : std::trunc(clip->StartTime));
  // The counters start again for this page alone, so the bar runs its full length.
  ChapterDone = 0;
  ChapterTotal = count;
  GrabChapterFrames(p);
  // The canvas shows the page as it will be written.
  ShowOnCanvas(page.Background);
  LeaveBusyState();
}
