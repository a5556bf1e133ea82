/*
 * Brings the canvas widgets in line with the model, refitting item pictures and reapplying fonts
 * only where they differ. ShowPage first moves the main page's widgets between the canvas and a
 * hidden store widget, then refreshes title, buttons, chapters and picture; the single-item
 * methods serve after a small change or during a drag. Captions and chapter widgets are first
 * created or deleted to match the model's counts, so that one index means the same item in the
 * widget vectors and in the model.
 */
#include "menu/MenuCanvasView.h"

#include <cmath>

#include "core/Burnpubfunction.h"
#include "core/Kr_pubfunction.h"
#include "platform/vcl/Graphics.h"
#include "platform/win32/Numeric.h"

namespace {

// Puts a control under the parent, shown; nothing when it is there already
// (a new parent would hide it).
void MoveTo(QWidget* control, QWidget* parent) {
  if (control->parentWidget() == parent) return;
  control->setParent(parent);
  control->show();
}

bool SameFont(const TFont& a, const TFont& b) { return a.Font == b.Font && a.Color == b.Color; }

}  // namespace

MenuCanvasView::MenuCanvasView(Controls controls, const MenuModel& model,
                               std::function<void(TKR_Image*)> wireChapter)
    : c_(controls), model_(model), wireChapter_(std::move(wireChapter)) {
  // A hidden sibling of the canvas: widgets parked in it stay invisible even though MoveTo calls
  // show() on them, because a child of a hidden widget is not drawn.
  store_ = new QWidget(c_.Canvas->parentWidget());
  store_->hide();
}

void MenuCanvasView::ShowPage() {
  const bool main = model_.CurrentPage < 0;
  PlaceMainControls(main);
  ShowTitle();
  ShowButtons();
  ShowChapters();
  ShowPicture();
}

void MenuCanvasView::ShowPicture() {
  c_.PictureName->setText(model_.Main.PicturePath);
  const QImage picture = model_.ShownBackground();
  if (picture.isNull())
    c_.Picture->clear();
  else
    c_.Picture->setPixmap(QPixmap::fromImage(StretchPlain(picture, kCanvasWidth, kCanvasHeight)));
}

void MenuCanvasView::PlaceMainControls(bool shown) {
  QWidget* holder = Holder(shown);
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (TKR_MovieImage* clip = MyMovieImage[i]) MoveTo(clip, holder);
  for (QLabel* caption : captions_) MoveTo(caption, holder);
  MoveTo(c_.Title, holder);
}

void MenuCanvasView::ShowTitle() {
  const MenuTitle& title = model_.Main.Title;
  if (!SameFont(FontOf(c_.Title), title.Font)) ApplyFont(c_.Title, title.Font);
  c_.Title->setText(title.Text);
  c_.Title->setGeometry(title.Place);
}

void MenuCanvasView::MatchCaptions() {
  const size_t count = model_.Main.Buttons.size();
  while (captions_.size() > count) {
    delete captions_.back();
    captions_.pop_back();
  }
  while (captions_.size() < count) {
    auto* caption = new QLabel(Holder(model_.CurrentPage < 0));
    caption->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    caption->setAttribute(Qt::WA_TranslucentBackground);
    caption->show();
    captions_.push_back(caption);
  }
}

void MenuCanvasView::ShowButtons() {
  MatchCaptions();
  for (int i = 0; i < static_cast<int>(model_.Main.Buttons.size()); ++i) ShowButton(i);
}

void MenuCanvasView::ShowButton(int index) {
  if (index < 0 || index >= static_cast<int>(model_.Main.Buttons.size())) return;
  // ShowButton may be called alone after a button was added; without this step captions_ could be
  // too short for index.
  MatchCaptions();
  const MenuButton& button = model_.Main.Buttons[static_cast<size_t>(index)];
  if (TKR_MovieImage* clip = MyMovieImage[index]) {
    bool refit = false;
    // cacheKey tells whether two images share the same data, without comparing pixels; after the
    // assignment both keys are equal, so the next call does no refit.
    if (clip->Frame.cacheKey() != button.Frame.cacheKey()) {
      clip->Frame = button.Frame;
      refit = true;
    }
    if (clip->geometry() != button.Place) clip->setGeometry(button.Place);
    // While its edge is dragged the button shows its picture stretched; the
    // picture is made again at the size it is left at.
    const bool resizing = model_.Dragging({CanvasItemKind::Button, index});
    // A new frame is fitted even in mid-drag, a new size only when the drag is over: a button
    // pulled from 101 to 150 pixels wide keeps its 101-pixel thumbnail until the first call after
    // the drop.
    if (refit || (!resizing && clip->Thumbnail.size() != button.Place.size()))
      FitFrameToThumbnail(clip);
  }
  QLabel* caption = captions_[static_cast<size_t>(index)];
  if (!SameFont(FontOf(caption), button.CaptionFont)) ApplyFont(caption, button.CaptionFont);
  caption->setText(button.Caption);
  caption->setGeometry(button.CaptionPlace);
}

void MenuCanvasView::MatchChapters(size_t count) {
  while (chapters_.size() > count) {
    delete chapters_.back().Button;
    delete chapters_.back().Time;
    chapters_.pop_back();
  }
  while (chapters_.size() < count) {
    auto* button = new TKR_Image(c_.Canvas);
    button->setCursor(Qt::PointingHandCursor);
    // Runs once for each widget, at creation: a page change reuses the widgets that are there and
    // keeps their handlers.
    wireChapter_(button);
    button->show();
    auto* time = new QLabel(c_.Canvas);
    time->setAttribute(Qt::WA_TranslucentBackground);
    time->show();
    chapters_.push_back(ChapterControls{button, time});
  }
}

void MenuCanvasView::ShowChapters() {
  const int page = model_.CurrentPage;
  // The main page has no chapters, so the count 0 deletes the chapter widgets; a chapter page
  // reuses those left from the page before.
  MatchChapters(page < 0 ? 0 : model_.Chapters[static_cast<size_t>(page)].Places.size());
  for (int j = 0; j < static_cast<int>(chapters_.size()); ++j) ShowChapter(j);
}

void MenuCanvasView::ShowChapter(int chapter) {
  const int page = model_.CurrentPage;
  // The test is against the widgets, so ShowChapters has to run first after the page or its number
  // of chapters changed.
  if (page < 0 || chapter < 0 || chapter >= static_cast<int>(chapters_.size())) return;
  const DVDChapter& p = model_.Chapters[static_cast<size_t>(page)];
  const auto j = static_cast<size_t>(chapter);
  ChapterControls& controls = chapters_[j];
  TKR_Image* button = controls.Button;
  if (button->geometry() != p.Places[j]) button->setGeometry(p.Places[j]);
  const bool resizing = model_.Dragging({CanvasItemKind::Chapter, chapter});
  // Frame and size are both checked because either may change alone. The thumbnail is rendered
  // from the stored frame, not from the old thumbnail, so losses do not add up over repeated
  // resizing.
  if (!resizing && (controls.ShownFrame != p.Bitmaps[j].cacheKey() ||
                    button->Picture().size() != p.Places[j].size())) {
    button->SetPicture(model_.RenderChapterThumb(page, chapter, p.Places[j].size()));
    controls.ShownFrame = p.Bitmaps[j].cacheKey();
  }
  controls.Time->setText(SecondsToTimeText(ClampToInt(std::trunc(p.Times[j]))));
  controls.Time->adjustSize();
  controls.Time->move(p.CaptionPlaces[j]);
}

TKR_Image* MenuCanvasView::ChapterButton(int chapter) const {
  if (chapter < 0 || chapter >= static_cast<int>(chapters_.size())) return nullptr;
  return chapters_[static_cast<size_t>(chapter)].Button;
}

QLabel* MenuCanvasView::ChapterTime(int chapter) const {
  if (chapter < 0 || chapter >= static_cast<int>(chapters_.size())) return nullptr;
  return chapters_[static_cast<size_t>(chapter)].Time;
}

int MenuCanvasView::ChapterIndexOf(const TKR_Image* button) const {
  for (size_t j = 0; j < chapters_.size(); ++j)
    if (chapters_[j].Button == button) return static_cast<int>(j);
  return -1;
}

QLabel* MenuCanvasView::Caption(int index) const {
  if (index < 0 || index >= static_cast<int>(captions_.size())) return nullptr;
  return captions_[static_cast<size_t>(index)];
}
