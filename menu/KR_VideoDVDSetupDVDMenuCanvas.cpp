// The menu designer's canvas: the title and the clip buttons, dragged,
// resized and edited by the user, and laid out on a background's points or
// on the default grid.
#include "core/Burnpubfunction.h"
#include "core/KR_GraphGroupClass.h"
#include "menu/KR_VideoDVDClipPropertyForm.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "menu/KR_VideoDVDTextPropertyForm.h"
#include "platform/vcl/Graphics.h"

namespace {

// Drags are measured in screen coordinates: a point relative to the dragged widget shifts as the
// widget itself moves, and the next delta would be wrong.
QPoint ScreenPoint(const QMouseEvent* event) { return event->globalPosition().toPoint(); }

}  // namespace

// The title is a plain QLabel without mouse callbacks, so its events are picked off here.
// Returning true ends them before the label's own handling; events of other watched objects go to
// TForm.
bool TKR_Video_DVD_Setup_DVD_Menu_Form::eventFilter(QObject* watched, QEvent* event) {
  if (watched != Label_Title) return TForm::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      Label_TitleMouseDown(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseMove:
      Label_TitleMouseMove(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonRelease:
      Label_TitleMouseUp(static_cast<QMouseEvent*>(event));
      return true;
    case QEvent::MouseButtonDblClick:
      Label_TitleDblClick();
      return true;
    default:
      return TForm::eventFilter(watched, event);
  }
}

// --- the title -------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseDown(QMouseEvent* event) {
  // Set by the double-click handlers to swallow one press. The flag is shared by the title, the
  // clip buttons and the chapter buttons, so whichever of them is pressed next clears it.
  if (IgnoreMouseDown) {
    IgnoreMouseDown = false;
    return;
  }
  LastCursor = ScreenPoint(event);
  TitleDragging = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseMove(QMouseEvent* event) {
  if (!TitleDragging) return;
  const QPoint cursor = ScreenPoint(event);
  // Only the step since the last event is added: with the label at (112,24), a cursor going from
  // (500,300) to (507,296) puts it at (119,20). LastCursor must then advance, or the same step
  // would count twice.
  Label_Title->move(Label_Title->pos() + cursor - LastCursor);
  LastCursor = cursor;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleMouseUp(QMouseEvent*) {
  TitleDragging = false;
  // The title may leave the canvas while it is dragged; the clamp is applied once, at release.
  Label_Title->setGeometry(ClampToCanvas(Label_Title->geometry(), BackPngHeight));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::Label_TitleDblClick() {
  auto* dialog = KR_Video_DVD_Text_Property_Form;
  dialog->SetTextFont(FontOf(Label_Title), Label_Title->text());
  if (dialog->ShowModal() == mrOk) {
    TFont font;
    QString text;
    dialog->GetTextFont(font, text);
    // Font and text go in before the resize, because sizeHint() is worked out from them. A 20
    // point font with "My Title", 8 characters, gives a width of 160.
    ApplyFont(Label_Title, font);
    Label_Title->setText(text);
    // The label shows the whole text: one font size per character across,
    // and the height of the font.
    Label_Title->resize(font.Font.pointSize() * static_cast<int>(text.size()),
                        std::max(Label_Title->height(), Label_Title->sizeHint().height()));
  }
  IgnoreMouseDown = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiComboBox_LanguageChange() {
  Label_Title->resize(
      FontOf(Label_Title).Font.pointSize() * static_cast<int>(Label_Title->text().size()),
      Label_Title->height());
}

// --- selection ---------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonClick(TKR_MovieImage* button) {
  // A null button passes this test even when nothing is selected, so CurrentClipIndex is still
  // reset to -1.
  if (button != nullptr && button == ::OldMovieImage) return;
  // The earlier selection is dereferenced here, so code that removes the selected clip has to null
  // the global before it calls this.
  if (::OldMovieImage != nullptr) ::OldMovieImage->SetSelected(false);
  ::OldMovieImage = button;
  if (button == nullptr) {
    CurrentClipIndex = -1;
    return;
  }
  button->SetSelected(true);
  CurrentClipIndex = button->ListIndex;
}

// --- drag and resize, shared by the clip and the chapter buttons --------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::StartDrag(QWidget* button, QMouseEvent* event) {
  button->raise();
  // The grip is chosen once, at the press, and holds until the release: an edge resizes, anything
  // else moves. dragStart_ keeps the geometry that SettleDrop() goes back to when it refuses the
  // drop.
  dragEdge_ = EdgeAt(event->position().toPoint(), button->size());
  DragMove = dragEdge_ == DragEdge::None;
  dragStart_ = button->geometry();
  LastCursor = ScreenPoint(event);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ContinueDrag(QWidget* button, QMouseEvent* event) {
  const QPoint cursor = ScreenPoint(event);
  const QPoint delta = cursor - LastCursor;
  if (DragMove)
    button->move(button->pos() + delta);
  else
    button->setGeometry(ResizeFromEdge(button->geometry(), dragEdge_, delta));
  LastCursor = cursor;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::SettleDrop(QWidget* button,
                                                   const std::vector<QRect>& others) {
  // Clamped first, because the clamp can push the button onto a neighbour; the overlap test has to
  // see the final place.
  const QRect dropped = ClampToCanvas(button->geometry(), BackPngHeight);
  std::vector<QRect> taken = others;
  taken.push_back(BackButtonPlace(backArt_.Shape.size()));
  // Buttons that meet cannot be told apart on a DVD menu: the drop is refused.
  button->setGeometry(OverlapsAny(dropped, taken) ? dragStart_ : dropped);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::FollowCursorShape(QWidget* button, QPoint inside) {
  // The same EdgeAt() test as in StartDrag(), so the cursor shows beforehand whether a press would
  // move or resize.
  const DragEdge edge = EdgeAt(inside, button->size());
  if (edge == DragEdge::None)
    button->setCursor(Qt::PointingHandCursor);
  else
    button->setCursor(IsVertical(edge) ? Qt::SizeVerCursor : Qt::SizeHorCursor);
}

// --- the clip buttons ---------------------------------------------------------------

std::vector<QRect> TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonPlaces(
    const TKR_MovieImage* except) const {
  std::vector<QRect> places;
  for (int i = 0; i < MyMovieImage.Count(); ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i]; clip != nullptr && clip != except)
      places.push_back(clip->geometry());
  return places;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseDown(TKR_MovieImage* button,
                                                            QMouseEvent* event) {
  // A swallowed press leaves Pressed false, so the moves that follow only change the cursor and
  // the release does nothing.
  if (IgnoreMouseDown) {
    IgnoreMouseDown = false;
    return;
  }
  StartDrag(button, event);
  button->Pressed = true;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseMove(TKR_MovieImage* button,
                                                            QMouseEvent* event) {
  if (!button->Pressed) {
    FollowCursorShape(button, event->position().toPoint());
    return;
  }
  ContinueDrag(button, event);
  // The caption follows a move step by step; after a resize it is placed at the release.
  if (DragMove) PlaceButtonCaption(button->ListIndex);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonMouseUp(TKR_MovieImage* button, QMouseEvent*) {
  if (!button->Pressed) return;
  const bool resized = !DragMove;
  SettleDrop(button, ClipButtonPlaces(button));
  // The picture is scaled to the button, so it is refitted after a resize. A plain move needs it
  // too when the clamp has altered the size.
  if (resized || button->size() != dragStart_.size()) FitFrameToThumbnail(button);
  button->Pressed = false;
  PlaceButtonCaption(button->ListIndex);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClampSelectedButton() {
  if (::OldMovieImage == nullptr) return;
  ::OldMovieImage->setGeometry(ClampToCanvas(::OldMovieImage->geometry(), BackPngHeight));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ClipButtonDblClick(TKR_MovieImage* button) {
  auto* dialog = KR_Video_DVD_Clip_Property_Form;
  if (!dialog->OpenPreview(button->ListIndex)) return;
  QLabel* caption = ButtonCaption[static_cast<size_t>(button->ListIndex)];
  dialog->SetTextFont(FontOf(caption), caption->text());
  dialog->ShowFontControls(true);
  if (dialog->ShowModal() == mrOk) {
    repaint();
    TFont font = FontOf(caption);
    QString text;
    dialog->GetTextFont(font, text);
    caption->setText(text);
    ApplyCaptionFont(caption, font);
    PlaceButtonCaption(button->ListIndex);
    // The frame is saved from the preview graph before ClosePreview() is called. If the snapshot
    // cannot be read, the button keeps its old picture, though the caption change above stands.
    if (GRAPH != nullptr) {
      const QString snapshot = SnapshotFolder() + "t-1.bmp";
      GRAPH->SaveFrameAsBitmap(snapshot);
      const QImage frame = LoadBitmapFile(snapshot);
      if (frame.isNull()) {
        dialog->ClosePreview();
        return;
      }
      button->Frame = frame;
      FitFrameToThumbnail(button);
    }
    dialog->ClosePreview();
  }
  IgnoreMouseDown = true;
}

// --- layouts --------------------------------------------------------------------------

void TKR_Video_DVD_Setup_DVD_Menu_Form::PlaceClipButtons(int Count,
                                                         const std::vector<QPoint>& points) {
  std::vector<QSize> sizes;
  for (int i = 0; i < Count; ++i)
    if (const TKR_MovieImage* clip = MyMovieImage[i]) sizes.push_back(clip->size());
  const std::vector<QRect> places =
      PlaceOnPoints(sizes, points, BackPngHeight, BackButtonPlace(backArt_.Shape.size()));
  // k counts places and i counts slots, since an empty slot gets no place. With the slots clip,
  // empty, clip there are two places: the first goes to slot 0, the second to slot 2.
  size_t k = 0;
  for (int i = 0; i < Count && k < places.size(); ++i) {
    TKR_MovieImage* clip = MyMovieImage[i];
    if (clip == nullptr) continue;
    const QRect& place = places[k++];
    const bool resized = clip->size() != place.size();
    clip->setGeometry(place);
    if (resized) FitFrameToThumbnail(clip);
    PlaceButtonCaption(i);
  }
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::PlaceClipButtonsDefault() {
  // An empty point list is the request for the default grid.
  PlaceClipButtons(MyMovieImage.Count(), {});
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::PlaceButtonCaption(int Index) {
  const TKR_MovieImage* clip = MyMovieImage[Index];
  if (clip == nullptr || Index < 0 || Index >= static_cast<int>(ButtonCaption.size())) return;
  QLabel* caption = ButtonCaption[static_cast<size_t>(Index)];
  caption->move(CaptionPlace(clip->geometry(), caption->size()));
}
