/*
 * Draws the clip and chapter thumbnail controls and keeps the list that owns the clips. Each
 * control paints an off-screen picture_, and a change of selection, hover or content redraws that
 * picture and then calls update(). The clip control undoes a hover by drawing again from
 * Thumbnail; the chapter control has just its finished picture and copies it before the arrows go
 * on. Mouse events pass to handlers the owner may bind. The list holds guarded pointers, which its
 * methods turn into unique_ptr when a clip is deleted or handed out.
 */
#include "core/KR_MovieImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/win32/FileSystem.h"

namespace {

constexpr QRgb kSelectionColour = 0xFFFFFF00;  // yellow
constexpr QRgb kHoverColour = 0xFF0000FF;      // blue

QString GlyphFolder() { return QString::fromStdString(ProgramFolder()) + "BMP/"; }

QImage NewPicture(int width, int height, QRgb fill) {
  // A QImage with a side of 0 is null and cannot be painted on, so each side is at least 1.
  QImage picture(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  picture.fill(fill);
  return picture;
}

// The class library's rectangle outline from (1, 1) to (W, H) with a pen of
// width 2 and no fill: the lines run along x = 1..W-1 and y = 1..H-1.
void DrawFrame(QImage& picture, QRgb colour) {
  QPainter painter(&picture);
  painter.setPen(QPen(QColor::fromRgb(colour), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(QPoint(1, 1), QPoint(picture.width() - 1, picture.height() - 1)));
}

void DrawGlyph(QImage& picture, const QImage& glyph, int left, int top) {
  // An arrow that failed to load has size 0 and no pixel (0, 0) to read as the key.
  if (glyph.width() <= 1 || glyph.height() <= 1) return;
  const QRgb key = glyph.pixel(0, 0);
  for (int j = 0; j < glyph.height(); ++j)
    for (int i = 0; i < glyph.width(); ++i) {
      const QRgb p = glyph.pixel(i, j);
      const int x = left + i, y = top + j;
      // A glyph larger than the picture starts at a negative place: 20 wide on 10 gives 5 - 10 =
      // -5, and its first five columns are skipped here.
      if (p != key && x >= 0 && y >= 0 && x < picture.width() && y < picture.height())
        picture.setPixel(x, y, p);
    }
}

}  // namespace

// Thumbnail starts as a grey picture, so a clip without a snapshot still has something to draw;
// Frame stays null.
MovieClipData::MovieClipData(int listIndex)
    : ListIndex(listIndex),
      Thumbnail(NewPicture(kThumbnailWidth, kThumbnailHeight, clActiveBorder)) {}

QImage BlankChapterPage() { return NewPicture(468, 352, 0xFF000000); }

// --------------------------------------------------------------------------

ArrowGlyphs ArrowGlyphs::Load(const QString& folder) {
  ArrowGlyphs glyphs;
  // Both arrays run in step: a target and its file name must keep the same position.
  QImage* targets[] = {&glyphs.ArrowLeft, &glyphs.ArrowRight, &glyphs.ArrowTop,
                       &glyphs.ArrowBottom};
  const char* names[] = {"Left.bmp", "Right.bmp", "Top.bmp", "Bottom.bmp"};
  for (int i = 0; i < 4; ++i) {
    QImage glyph(folder + names[i]);
    if (glyph.isNull()) break;
    *targets[i] = glyph.convertToFormat(QImage::Format_RGB32);
  }
  return glyphs;
}

void ArrowGlyphs::DrawArrows(QImage& picture) const {
  const int W = picture.width(), H = picture.height();
  // Centred along the edge and one pixel away from it: an 11 wide glyph on 101 starts at 50 - 5 =
  // 45, and a 9 high bottom glyph on 76 fills rows 66 to 74.
  DrawGlyph(picture, ArrowTop, W / 2 - ArrowTop.width() / 2, 1);
  DrawGlyph(picture, ArrowBottom, W / 2 - ArrowBottom.width() / 2, H - ArrowBottom.height() - 1);
  DrawGlyph(picture, ArrowLeft, 1, H / 2 - ArrowLeft.height() / 2);
  DrawGlyph(picture, ArrowRight, W - ArrowRight.width() - 1, H / 2 - ArrowRight.height() / 2);
}

// --------------------------------------------------------------------------

TKR_MovieImage::TKR_MovieImage(QWidget* owner, int listIndex)
    : QWidget(owner), MovieClipData(listIndex), ArrowGlyphs(ArrowGlyphs::Load(GlyphFolder())) {
  Construct();
}

TKR_MovieImage::TKR_MovieImage(QWidget* owner, MovieClipData data)
    : QWidget(owner),
      MovieClipData(std::move(data)),
      ArrowGlyphs(ArrowGlyphs::Load(GlyphFolder())) {
  Construct();
}

TKR_MovieImage::~TKR_MovieImage() = default;

void TKR_MovieImage::Construct() {
  ImagePath = GlyphFolder();
  // The size must be set before the redraw below, which makes picture_ as large as the control.
  setGeometry(x(), 0, kThumbnailWidth, kThumbnailHeight);
  setMouseTracking(true);
  RedrawThumbnail();
}

void TKR_MovieImage::RedrawThumbnail() {
  picture_ = NewPicture(width(), height(), clActiveBorder);
  SetSelected(Selected);
}

void TKR_MovieImage::SetSelected(bool value) {
  Selected = value;
  if (picture_.size() != size()) picture_ = NewPicture(width(), height(), clActiveBorder);
  {
    // The scope ends this painter before DrawFrame opens its own; an image takes one painter at a
    // time. Drawing the thumbnail also wipes an earlier frame or arrows as far as it reaches.
    QPainter painter(&picture_);
    painter.drawImage(0, 0, Thumbnail);
  }
  if (value) DrawFrame(picture_, kSelectionColour);
  update();
}

void TKR_MovieImage::MouseEnter() {
  MouseInside = true;
  DrawFrame(picture_, kHoverColour);
  if (MenuButton) DrawArrows(picture_);
  update();
}

void TKR_MovieImage::MouseLeave() {
  MouseInside = false;
  // Hovering leaves Selected alone, so this brings back the yellow frame that the blue one
  // covered.
  SetSelected(Selected);
}

void TKR_MovieImage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), picture_);
}

void TKR_MovieImage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A picture that already fits is kept, as in the first resize event after Construct.
  if (picture_.size() != size()) RedrawThumbnail();
}

void TKR_MovieImage::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  MouseEnter();
}

void TKR_MovieImage::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  MouseLeave();
}

void TKR_MovieImage::mousePressEvent(QMouseEvent* event) {
  clickPending_ = event->button() == Qt::LeftButton;
  if (OnMouseDown) OnMouseDown(this, event);
}

void TKR_MovieImage::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(this, event);
}

void TKR_MovieImage::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event);
  // A press inside that is released outside is no click. The flag is cleared before OnClick runs,
  // so a release arriving while that handler is busy does not count again.
  const bool click = clickPending_ && rect().contains(event->position().toPoint());
  clickPending_ = false;
  if (click && OnClick) OnClick(this);
}

void TKR_MovieImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // QWidget's default treats a double click as another press, so without a handler the second
  // release clicks too.
  if (OnDblClick)
    OnDblClick(this);
  else
    QWidget::mouseDoubleClickEvent(event);
}

// --------------------------------------------------------------------------

QImage FitFrame(const QImage& frame, int width, int height) {
  QImage thumbnail = NewPicture(width, height, 0xFF000000);
  // Zero sizes leave before the divisions by a height and by F.
  if (frame.width() < 1 || frame.height() < 1 || width < 1 || height < 1) return thumbnail;
  const float R = static_cast<float>(width) / static_cast<float>(height);
  const float F = static_cast<float>(frame.width()) / static_cast<float>(frame.height());
  int tw, th;
  // The frame's pixel counts alone set F; PixelAspect takes no part. 720 x 576 on 101 x 76 has F =
  // 1.25 below R = 1.33, so it becomes 95 x 76; 1920 x 1080 becomes 101 x 56.
  if (R > F) {
    th = height;
    tw = static_cast<int>(static_cast<float>(height) * F);
  } else {
    tw = width;
    th = static_cast<int>(static_cast<float>(width) / F);
  }
  // QRect includes its second corner, hence the - 1: 95 of 101 columns run from 3 to 97, 56 of 76
  // rows from 10 to 65.
  const QRect target(QPoint((width - tw) / 2, (height - th) / 2),
                     QPoint((width + tw) / 2 - 1, (height + th) / 2 - 1));
  QPainter painter(&thumbnail);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(target, frame);
  return thumbnail;
}

void FitFrameToThumbnail(TKR_MovieImage* clip) {
  if (clip == nullptr) return;
  clip->Thumbnail = FitFrame(clip->Frame, clip->width(), clip->height());
  // Painting shows picture_, so a new Thumbnail stays unseen until this redraw.
  clip->RedrawThumbnail();
}

// --------------------------------------------------------------------------

TKR_Image::TKR_Image(QWidget* owner)
    : QWidget(owner), ArrowGlyphs(ArrowGlyphs::Load(GlyphFolder())) {
  setMouseTracking(true);
}

TKR_Image::~TKR_Image() = default;

void TKR_Image::SetPicture(const QImage& picture) {
  // DrawGlyph writes colour values, which an indexed image would take as palette indices.
  picture_ = picture.convertToFormat(QImage::Format_RGB32);
  update();
}

void TKR_Image::RestorePicture() {
  QPainter painter(&picture_);
  painter.drawImage(0, 0, SavedPicture);
  painter.end();
  update();
}

void TKR_Image::MouseEnter() {
  MouseInside = true;
  // Must come before the arrows are drawn, as the copy is what leaving restores.
  SavedPicture = picture_.copy();
  DrawArrows(picture_);
  update();
}

void TKR_Image::MouseLeave() {
  MouseInside = false;
  // Sizes differ when nothing was saved yet or a picture of another size was set meanwhile; the
  // old copy is then not drawn.
  if (SavedPicture.size() == picture_.size()) RestorePicture();
}

void TKR_Image::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(rect(), picture_);
}

void TKR_Image::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  MouseEnter();
}

void TKR_Image::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  MouseLeave();
}

void TKR_Image::mousePressEvent(QMouseEvent* event) {
  // A right click restores the picture at once, as leaving does.
  if (event->button() == Qt::RightButton) MouseLeave();
  if (OnMouseDown) OnMouseDown(this, event);
}

void TKR_Image::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(this, event);
}

void TKR_Image::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(this, event);
  // No press is remembered here, so the release that ends a double click calls OnClick as well.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick(this);
}

void TKR_Image::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnDblClick)
    OnDblClick(this);
  else
    QWidget::mouseDoubleClickEvent(event);
}

// --------------------------------------------------------------------------

TKR_MovieImage* MovieImageList::operator[](int i) const {
  if (i < 0 || i >= Count()) return nullptr;
  return clips_[static_cast<size_t>(i)].data();
}

void MovieImageList::Append(std::unique_ptr<TKR_MovieImage> clip) {
  // QPointer never deletes; after release() the list's methods must do so. It turns null if a
  // parent widget deletes the control first, which prevents a second delete.
  clips_.emplace_back(clip.release());
}

int MovieImageList::AppendEmpty() {
  clips_.emplace_back(nullptr);
  return Count() - 1;
}

void MovieImageList::Set(int i, std::unique_ptr<TKR_MovieImage> clip) {
  // With an index out of range the clip passed in is deleted on return, as its unique_ptr still
  // owns it.
  if (i < 0 || i >= Count()) return;
  std::unique_ptr<TKR_MovieImage> old(clips_[static_cast<size_t>(i)].data());
  clips_[static_cast<size_t>(i)] = clip.release();
}

std::unique_ptr<TKR_MovieImage> MovieImageList::Take(int i) {
  if (i < 0 || i >= Count()) return nullptr;
  std::unique_ptr<TKR_MovieImage> clip(clips_[static_cast<size_t>(i)].data());
  // Without this the list would later delete a clip that the caller now owns.
  clips_[static_cast<size_t>(i)] = nullptr;
  return clip;
}

void MovieImageList::RemoveAt(int i) {
  if (i < 0 || i >= Count()) return;
  // Held until the return, so the clip is deleted after its slot is gone. Later clips move down
  // one slot, but their ListIndex is not changed here.
  std::unique_ptr<TKR_MovieImage> clip(clips_[static_cast<size_t>(i)].data());
  clips_.erase(clips_.begin() + i);
}

void MovieImageList::Compact() {
  std::erase_if(clips_, [](const QPointer<TKR_MovieImage>& clip) { return clip.isNull(); });
}

void MovieImageList::Swap(int i, int j) {
  if (i < 0 || j < 0 || i >= Count() || j >= Count()) return;
  std::swap(clips_[static_cast<size_t>(i)], clips_[static_cast<size_t>(j)]);
}

void MovieImageList::Clear() {
  // The list is already empty while the clips are being deleted, so code that a deletion sets off
  // finds no half-deleted entries.
  std::vector<QPointer<TKR_MovieImage>> clips;
  clips.swap(clips_);
  for (auto& clip : clips) std::unique_ptr<TKR_MovieImage> owned(clip.data());
}

int MovieImageList::IndexOf(const TKR_MovieImage* clip) const {
  // A null argument gives -1 even when the list has empty slots.
  for (int i = 0; i < Count(); ++i)
    if (clip != nullptr && clips_[static_cast<size_t>(i)].data() == clip) return i;
  return -1;
}
