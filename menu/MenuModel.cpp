/*
 * Keeps the state of the menu being designed and changes it on request, and loads the pictures it
 * draws on. CurrentPage steers several operations: below 0 they act on Main, otherwise on that
 * entry of Chapters. A drag runs from StartDrag through DragBy to Drop with its state in drag_,
 * and operations that renumber or replace its item reset it first. The Times, Places,
 * CaptionPlaces and Bitmaps of a chapter page are parallel vectors that grow and shrink together.
 * Caption places are stored too, so code that moves an item has to place its caption again.
 */
#include "menu/MenuModel.h"

#include <QFile>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "menu/ChapterRules.h"
#include "platform/vcl/Graphics.h"

namespace {

constexpr int kChapterCaptionGap = 5;  // the time lies 5 pixels below its button
constexpr double kMegabytesPerSecond = 0.5;
constexpr float kDvdMegabytes = 4300;

// A plain arrow pointing left on the key colour, as the shipped pictures draw it.
QImage DrawnArrow(int width, int height) {
  // The corners keep the key colour, so DrawKeyed finds the key at pixel (0, 0). For 20 x 10 the
  // tip is at (1, 5), the head reaches back to x 5 and the shaft runs on to x 19. The painter does
  // not antialias by default, so no mixed colours arise at the edges.
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(QColor(255, 0, 255));
  QPainter painter(&picture);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xf0, 0xf0, 0xf0));
  const double h = height;
  painter.drawPolygon(QPolygonF{{1, h / 2},
                                {h / 2, 1},
                                {h / 2, h / 3},
                                {width - 1.0, h / 3},
                                {width - 1.0, h * 2 / 3},
                                {h / 2, h * 2 / 3},
                                {h / 2, h - 1}});
  return picture;
}

// The picture, or the drawn arrow of that size when it cannot be loaded.
QImage LoadOr(const QString& path, QSize fallback) {
  const QImage picture = LoadBitmapFile(path);
  return picture.width() > 1 && picture.height() > 1
             ? picture
             : DrawnArrow(fallback.width(), fallback.height());
}

TFont BoldFont(int points) {
  QFont font("Liberation Sans");
  font.setPointSize(points);
  font.setBold(true);
  return TFont{font, Qt::white};
}

template <typename T>
void EraseAt(std::vector<T>& items, size_t index) {
  // An index out of range is ignored; a negative int cast to size_t is huge and falls out here
  // too.
  if (index < items.size()) items.erase(items.begin() + static_cast<long>(index));
}

}  // namespace

BackButtonArt LoadBackButtonArt(const QString& bmpFolder) {
  // Without its picture the back button is 10 pixels high on the canvas,
  // and as large on the backgrounds as the canvas one is when scaled.
  const QImage shape = LoadOr(bmpFolder + "BackPng.bmp", QSize(20, 10));
  // The shape is loaded first because its size gives the fallback size of the other picture: 20 x
  // 10 becomes 30 x 16.
  const QSize scaled(shape.width() * 720 / kCanvasWidth, shape.height() * 576 / kCanvasHeight);
  return BackButtonArt{LoadOr(bmpFolder + "BackPic.bmp", scaled), shape};
}

QImage MenuGallery::Picture(int index) const {
  if (index < 0 || index >= static_cast<int>(MyBackground.size())) return QImage();
  const QString& name = MyBackground[static_cast<size_t>(index)].Name;
  return name.isEmpty() ? QImage() : LoadJpegFile(Folder + name + ".jpg");
}

bool MenuGallery::AnyPicture() const {
  return std::any_of(Thumbs.begin(), Thumbs.end(), [](const QImage& t) { return !t.isNull(); });
}

MenuGallery LoadMenuGallery(const QString& programFolder) {
  const BackgroundList list = ReadBackgroundIni(programFolder + "Background.ini");
  MenuGallery gallery;
  gallery.Folder = programFolder + "Background/";
  gallery.Announced = list.Announced;
  gallery.Log = list.Log;
  gallery.MyBackground = list.Entries;
  for (int i = 0; i < static_cast<int>(gallery.MyBackground.size()); ++i) {
    const QImage picture = gallery.Picture(i);
    if (picture.isNull())
      gallery.Log << QString("Background.ini: the picture of background %1 (%2) cannot be read")
                         .arg(i + 1)
                         .arg(gallery.MyBackground[static_cast<size_t>(i)].Name);
    // An unreadable picture still gets a null thumbnail, so that Thumbs and MyBackground keep the
    // same indexes.
    gallery.Thumbs.push_back(
        picture.isNull() ? QImage() : StretchPlain(picture, kThumbnailWidth, kThumbnailHeight));
  }
  return gallery;
}

QImage LoadMenuPicture(const QString& path) {
  return path.right(4).toUpper() == ".BMP" ? LoadBitmapFile(path) : LoadJpegFile(path);
}

QSize TextSize(const QString& text, const TFont& font) {
  // The large rectangle only gives the text room; line breaks are honoured, so a two-line caption
  // is measured two lines high.
  return QFontMetrics(font.Font).boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignTop, text).size();
}

TFont DefaultTitleFont() { return BoldFont(14); }

TFont DefaultCaptionFont() { return BoldFont(10); }

MenuModel::MenuModel(std::vector<DVDChapter>& chapters, MenuGallery gallery, BackButtonArt back,
                     QImage chapterFrame)
    : Chapters(chapters),
      gallery_(std::move(gallery)),
      back_(std::move(back)),
      chapterFrame_(std::move(chapterFrame)) {
  Main.Title.Text = kDefaultTitle;
  Main.Title.Font = DefaultTitleFont();
  Main.Title.Place = QRect(QPoint(112, 24), TextSize(kDefaultTitle, Main.Title.Font));
}

void MenuModel::StartMainPage() {
  if (!gallery_.MyBackground.empty()) {
    Main.PicturePath.clear();
    ApplyBackground(0);
  }
  Main.Title.Text = kDefaultTitle;
}

// --- the background -------------------------------------------------------------

bool MenuModel::ApplyBackground(int index) {
  const QImage picture = gallery_.Picture(index);
  // On failure nothing has changed yet, so index and picture keep belonging together.
  if (picture.isNull()) return false;
  Main.BackgroundIndex = index;
  Main.MenuBackground = picture;
  return true;
}

void MenuModel::ChooseBackground(int index) {
  if (index < 0 || index >= static_cast<int>(gallery_.MyBackground.size())) return;
  Main.PicturePath.clear();
  if (CurrentPage < 0) {
    // Choosing the shown background again leaves the buttons where the user put them. After
    // UsePicture the index is -1, so no choice is taken for a repeat.
    if (index == Main.BackgroundIndex) return;
    // The buttons move even when the picture cannot be decoded.
    ApplyBackground(index);
    PlaceButtons(gallery_.MyBackground[static_cast<size_t>(index)].Points);
    return;
  }
  const QImage picture = gallery_.Picture(index);
  // A chapter page keeps only the picture, not its index, and its buttons do not move to the
  // background's points.
  if (!picture.isNull()) Chapters[static_cast<size_t>(CurrentPage)].Background = picture;
}

void MenuModel::UsePicture(const QImage& picture, const QString& path) {
  if (CurrentPage < 0) {
    Main.BackgroundIndex = -1;
    Main.MenuBackground = picture;
    Main.PicturePath = path;
  } else {
    Chapters[static_cast<size_t>(CurrentPage)].Background = picture;
  }
}

QImage MenuModel::ShownBackground() const {
  return CurrentPage < 0 ? Main.MenuBackground
                         : Chapters[static_cast<size_t>(CurrentPage)].Background;
}

// --- the title ---------------------------------------------------------------------

void MenuModel::SetTitle(const QString& text, const TFont& font) {
  MenuTitle& title = Main.Title;
  title.Text = text;
  title.Font = font;
  // The width is an estimate, point size times characters: 10 characters at 14 points give 140.
  // The height only grows, so a smaller font does not shrink the box.
  title.Place.setSize(QSize(font.Font.pointSize() * static_cast<int>(text.size()),
                            std::max(title.Place.height(), TextSize(text, font).height())));
}

void MenuModel::FitTitleWidth() {
  MenuTitle& title = Main.Title;
  title.Place.setWidth(title.Font.Font.pointSize() * static_cast<int>(title.Text.size()));
}

// --- the buttons ---------------------------------------------------------------------

void MenuModel::PlaceButtonCaption(int Index) {
  MenuButton& button = Main.Buttons.at(static_cast<size_t>(Index));
  const QSize size = TextSize(button.Caption, button.CaptionFont);
  // The caption's rectangle has the size of its text, so this must run again after a change of
  // place, text or font.
  button.CaptionPlace = QRect(CaptionPlace(button.Place, size), size);
}

void MenuModel::AddButton(const QString& caption, const QImage& frame) {
  MenuButton button;
  // Starts in the corner (0, 0); PlaceButtons or KeepPlaces gives it its real place.
  button.Place = QRect(QPoint(0, 0), kMenuButtonSize);
  button.Caption = caption;
  button.CaptionFont = DefaultCaptionFont();
  button.Frame = frame;
  Main.Buttons.push_back(button);
  PlaceButtonCaption(static_cast<int>(Main.Buttons.size()) - 1);
}

void MenuModel::RemoveButton(int index) {
  // Erasing shifts the buttons behind it down by one, so the index of a running drag could name
  // another button.
  if (drag_ && drag_->Item.Kind == CanvasItemKind::Button) drag_.reset();
  EraseAt(Main.Buttons, static_cast<size_t>(index));
}

void MenuModel::SetCaption(int index, const QString& text, const TFont& font) {
  MenuButton& button = Main.Buttons.at(static_cast<size_t>(index));
  button.Caption = text;
  button.CaptionFont = font;
  PlaceButtonCaption(index);
}

void MenuModel::SetButtonFrame(int index, const QImage& frame) {
  Main.Buttons.at(static_cast<size_t>(index)).Frame = frame;
}

void MenuModel::PlaceButtons(const std::vector<QPoint>& points) {
  const std::vector<QRect> places = PlaceOnPoints(ButtonSizes(), points);
  for (size_t i = 0; i < Main.Buttons.size() && i < places.size(); ++i) {
    Main.Buttons[i].Place = places[i];
    PlaceButtonCaption(static_cast<int>(i));
  }
}

std::vector<QSize> MenuModel::ButtonSizes() const {
  std::vector<QSize> sizes;
  for (const MenuButton& button : Main.Buttons) sizes.push_back(button.Place.size());
  return sizes;
}

const BackgroundProperty* MenuModel::ShownEntry() const {
  const int index = Main.BackgroundIndex;
  if (index < 0 || index >= static_cast<int>(gallery_.MyBackground.size())) return nullptr;
  return &gallery_.MyBackground[static_cast<size_t>(index)];
}

void MenuModel::KeepPlaces(const std::vector<QRect>& places) {
  const std::vector<QRect> grid =
      DefaultButtonGrid(static_cast<int>(Main.Buttons.size()), BackPngHeight());
  for (size_t i = 0; i < Main.Buttons.size(); ++i) {
    // The grid is laid out for the full number of buttons, so a button without a kept place takes
    // the cell of its own index: with 2 places for 3 buttons, the third gets grid[2].
    Main.Buttons[i].Place = i < places.size() ? places[i] : grid[i];
    PlaceButtonCaption(static_cast<int>(i));
  }
}

// --- drags ---------------------------------------------------------------------------------

QRect MenuModel::PlaceOf(CanvasItem item) const {
  const auto at = static_cast<size_t>(item.Index);
  switch (item.Kind) {
    case CanvasItemKind::Button:
      return Main.Buttons.at(at).Place;
    case CanvasItemKind::Chapter:
      // A chapter item holds only its index and is read on CurrentPage, which is why ShowPage ends
      // a drag before it changes the page.
      return Chapters.at(static_cast<size_t>(CurrentPage)).Places.at(at);
    case CanvasItemKind::Title:
      break;
  }
  return Main.Title.Place;
}

void MenuModel::SetPlace(CanvasItem item, const QRect& place) {
  const auto at = static_cast<size_t>(item.Index);
  switch (item.Kind) {
    case CanvasItemKind::Button:
      Main.Buttons.at(at).Place = place;
      return;
    case CanvasItemKind::Chapter:
      Chapters.at(static_cast<size_t>(CurrentPage)).Places.at(at) = place;
      return;
    case CanvasItemKind::Title:
      Main.Title.Place = place;
      return;
  }
}

bool MenuModel::Holds(CanvasItem item) const {
  const size_t at = static_cast<size_t>(item.Index);
  switch (item.Kind) {
    case CanvasItemKind::Button:
      return item.Index >= 0 && at < Main.Buttons.size();
    case CanvasItemKind::Chapter:
      return CurrentPage >= 0 && CurrentPage < static_cast<int>(Chapters.size()) &&
             item.Index >= 0 && at < Chapters[static_cast<size_t>(CurrentPage)].Places.size();
    case CanvasItemKind::Title:
      break;
  }
  return true;
}

void MenuModel::StartDrag(CanvasItem item, QPoint inside) {
  if (!Holds(item)) return;
  const QRect place = PlaceOf(item);
  // The title's size follows its text, so a drag only moves it and does not resize it.
  const DragEdge edge =
      item.Kind == CanvasItemKind::Title ? DragEdge::None : EdgeAt(inside, place.size());
  drag_ = CanvasDrag{item, edge};
}

void MenuModel::DragBy(QPoint delta, QPoint inside) {
  if (!drag_) return;
  // The place is read anew on each call, so delta is the movement since the last call, not since
  // the press.
  const QRect place = PlaceOf(drag_->Item);
  if (drag_->Edge != DragEdge::None) {
    // The press chose the axis; the side of the middle the pointer is on
    // now chooses the edge that follows it.
    SetPlace(drag_->Item,
             ResizeFromEdge(place, EdgeToMove(drag_->Edge, inside, place.size()), delta));
    return;
  }
  // No limits apply while moving; the control may leave the canvas until Drop clamps it.
  SetPlace(drag_->Item, place.translated(delta));
  // A button's caption follows it at once; a chapter's time waits for the drop.
  if (drag_->Item.Kind == CanvasItemKind::Button) PlaceButtonCaption(drag_->Item.Index);
}

std::optional<CanvasItem> MenuModel::Drop(CanvasItem released) {
  if (released.Kind == CanvasItemKind::Title) {
    if (drag_ && drag_->Item == released) drag_.reset();
    Main.Title.Place = ClampToCanvas(Main.Title.Place, BackPngHeight());
    return released;
  }
  // Only the kind is compared: the item placed is the one the drag started on, even when the
  // release is reported for another item of the same kind.
  if (!drag_ || drag_->Item.Kind != released.Kind) return std::nullopt;
  // Copied because the reset destroys the original, and the item is still needed for placing and
  // as the result.
  const CanvasDrag drag = *drag_;
  drag_.reset();
  SetPlace(drag.Item, ClampToCanvas(PlaceOf(drag.Item), BackPngHeight()));
  if (drag.Item.Kind == CanvasItemKind::Button)
    PlaceButtonCaption(drag.Item.Index);
  else
    PlaceChapterCaption(Chapters[static_cast<size_t>(CurrentPage)],
                        static_cast<size_t>(drag.Item.Index));
  return drag.Item;
}

// --- chapter pages ---------------------------------------------------------------------------

void MenuModel::SetPageCount(int count) {
  if (drag_ && drag_->Item.Kind == CanvasItemKind::Chapter) drag_.reset();
  Chapters.resize(static_cast<size_t>(std::max(count, 0)));
  if (CurrentPage >= static_cast<int>(Chapters.size())) CurrentPage = -1;
}

bool MenuModel::ShowPage(int page) {
  if (page < -1 || page >= static_cast<int>(Chapters.size())) return false;
  drag_.reset();
  CurrentPage = page;
  return true;
}

void MenuModel::ClearChapterPage(int page) {
  if (page < 0 || page >= static_cast<int>(Chapters.size())) return;
  if (drag_ && drag_->Item.Kind == CanvasItemKind::Chapter) drag_.reset();
  Chapters[static_cast<size_t>(page)] = DVDChapter{};
  // Whichever page was shown, the model returns to the main page; a caller that wants to stay sets
  // CurrentPage again, as ReplaceChapters does.
  CurrentPage = -1;
}

void MenuModel::RemoveChapterPages() {
  for (int page = 0; page < static_cast<int>(Chapters.size()); ++page) ClearChapterPage(page);
  Chapters.clear();
}

QImage MenuModel::ChapterPageBackground() const {
  const QImage picture = gallery_.Picture(gallery_.MyBackground.size() > 2 ? 1 : 0);
  return picture.isNull() ? BlankChapterPage() : picture;
}

void MenuModel::PlaceChapterCaption(DVDChapter& page, size_t chapter) {
  const QRect& place = page.Places[chapter];
  // Uses y + height because QRect::bottom() is one less: a button at y 40 that is 60 high puts its
  // time at 105.
  page.CaptionPlaces[chapter] = QPoint(place.x(), place.y() + place.height() + kChapterCaptionGap);
}

void MenuModel::BuildChapterPage(int page, const std::vector<double>& times) {
  DVDChapter& p = Chapters.at(static_cast<size_t>(page));
  p.Background = ChapterPageBackground();
  for (const double start : times) {
    // Appends: the number goes on from the chapters already there, so a page to be rebuilt has to
    // be cleared first.
    const int j = static_cast<int>(p.Times.size());
    p.Times.push_back(start);
    p.Places.emplace_back(ChapterGridPlace(j), kChapterButtonSize);
    p.CaptionPlaces.emplace_back();
    p.Bitmaps.push_back(chapterFrame_);
    // Runs after the pushes, since it indexes Places and CaptionPlaces at j.
    PlaceChapterCaption(p, static_cast<size_t>(j));
  }
}

void MenuModel::ReplaceChapters(int page, const std::vector<double>& times) {
  ClearChapterPage(page);
  // Has to follow ClearChapterPage, which sets CurrentPage to -1.
  CurrentPage = page;
  BuildChapterPage(page, times);
}

void MenuModel::SetChapterFrame(int page, int chapter, const QImage& frame) {
  DVDChapter& p = Chapters.at(static_cast<size_t>(page));
  p.Bitmaps.at(static_cast<size_t>(chapter)) = frame;
  PlaceChapterCaption(p, static_cast<size_t>(chapter));
}

QImage MenuModel::RenderChapterThumb(int page, int chapter, QSize size) const {
  const DVDChapter& p = Chapters.at(static_cast<size_t>(page));
  const auto c = static_cast<size_t>(chapter);
  return FitFrame(c < p.Bitmaps.size() ? p.Bitmaps[c] : QImage(), size.width(), size.height());
}

void MenuModel::SetChapterTime(int page, int chapter, double start) {
  Chapters.at(static_cast<size_t>(page)).Times.at(static_cast<size_t>(chapter)) = start;
}

ChapterDeletion MenuModel::DeleteChapter(int chapter) {
  if (chapter == 0) return ChapterDeletion::FirstChapter;
  if (CurrentPage < 0 || Chapters[static_cast<size_t>(CurrentPage)].Places.size() < 2)
    return ChapterDeletion::LastChapter;
  DVDChapter& page = Chapters[static_cast<size_t>(CurrentPage)];
  drag_.reset();
  const size_t index = std::min(static_cast<size_t>(chapter), page.Places.size() - 1);
  // The four vectors must lose the same index, or times and frames would slip to other buttons.
  // The remaining buttons keep their places; the gap is not closed.
  EraseAt(page.Times, index);
  EraseAt(page.Places, index);
  EraseAt(page.CaptionPlaces, index);
  EraseAt(page.Bitmaps, index);
  return ChapterDeletion::Deleted;
}

// --- the VOB list ---------------------------------------------------------------------------

VobDiscUsage VobListUsage(const std::vector<double>& lengths) {
  double seconds = 0;
  // The sum is cut to whole seconds after each clip, so 10.6 and 10.6 give 20, not 21.
  for (const double length : lengths) seconds = std::trunc(seconds + length);
  const float megabytes = static_cast<float>(seconds * kMegabytesPerSecond);
  if (megabytes > kDvdMegabytes) return VobDiscUsage{100, true};
  // 43 megabytes are one percent of the 4300, so 3600 seconds make 1800 megabytes and 41 percent.
  // Exactly 4300 gives 100 with the flag still false.
  return VobDiscUsage{static_cast<int>(megabytes / 43), false};
}

bool IsDvdVideoFile(const QString& path) {
  constexpr qint64 kSector = 2048;
  constexpr int kSectorsLooked = 16;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(kSector * kSectorsLooked);
  if (head.size() < kSector) return false;
  // A short file is checked as far as its full sectors go: 5000 bytes are two sectors, and the
  // rest is left out. The mask keeps the top two bits of the fifth byte: 0x44 passes, while 0x21,
  // as an MPEG-1 pack can have it, does not.
  for (qint64 at = 0; at + kSector <= head.size(); at += kSector) {
    const auto* pack = reinterpret_cast<const unsigned char*>(head.constData() + at);
    // The pack start code, then the MPEG-2 pack header's '01' marker bits.
    if (pack[0] != 0 || pack[1] != 0 || pack[2] != 1 || pack[3] != 0xBA || (pack[4] & 0xC0) != 0x40)
      return false;
  }
  return true;
}
