// The menu designer's gallery: the backgrounds of "Background.ini" as
// thumbnails beside the canvas, put on the page shown with a click, and the
// user's own picture.
#include <QMouseEvent>
#include <QtGlobal>

#include "core/Burnpubfunction.h"
#include "menu/KR_VideoDVDSetupDVDMenuForm.h"
#include "platform/skin/FormControls.h"
#include "platform/vcl/Graphics.h"

namespace {

// The panel is 502 pixels high and the slots are 120 apart: tops at 30, 150, 270 and 390 are in
// view, while a fifth at 510 is already below the edge.
constexpr int kThumbsShown = 4;

// A gallery thumbnail: a picture that reports a click.
class Thumbnail : public QLabel {
 public:
  // The click goes out through a std::function instead of a signal, so this local class needs no
  // Q_OBJECT.
  Thumbnail(QWidget* parent, std::function<void(QLabel*)> onClick)
      : QLabel(parent), onClick_(std::move(onClick)) {
    setScaledContents(true);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left button released inside the picture counts, so dragging off it before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      onClick_(this);
  }

 private:
  std::function<void(QLabel*)> onClick_;
};

QString PicturePath(const BackgroundProperty& entry) {
  return ProgramFolderPath() + "Background/" + entry.Name + ".jpg";
}

}  // namespace

void TKR_Video_DVD_Setup_DVD_Menu_Form::CreateGallery() {
  suiImagePanel_Background =
      Placed(new TsuiImagePanel(this), "suiImagePanel_Background", QRect(567, 68, 106, 502));
  // The attribute makes Qt paint a stylesheet background on a plain widget; the selector by object
  // name keeps the colour off the thumbnails inside.
  suiImagePanel_Background->setAttribute(Qt::WA_StyledBackground);
  suiImagePanel_Background->setStyleSheet("#suiImagePanel_Background { background: #24303f; }");
  suiTrackBar_Image = Placed(new TsuiTrackBar(this), "suiTrackBar_Image", QRect(676, 81, 18, 469));
  suiTrackBar_Image->setOrientation(Qt::Vertical);
  // Qt puts a vertical slider's minimum at the bottom; inverted, the top position stands for the
  // first entry.
  suiTrackBar_Image->setInvertedAppearance(true);
  suiTrackBar_Image->setRange(0, 0);
}

// The result counts the entries that got a thumbnail, not those announced: six listed with one
// undecodable picture give 5.
int TKR_Video_DVD_Setup_DVD_Menu_Form::LoadBackgroundList() {
  const BackgroundList list = ReadBackgroundIni(ProgramFolderPath() + "Background.ini");
  for (const QString& line : list.Log) qWarning("%s", qPrintable(line));
  if (list.Announced < 0) return -1;
  if (list.Announced < 1) return 0;
  // An entry whose picture cannot be decoded is left out of the gallery.
  for (const BackgroundProperty& entry : list.Entries) {
    const QImage picture = LoadJpegFile(PicturePath(entry));
    if (picture.isNull()) {
      qWarning("Background.ini: %s left out: its picture cannot be read", qPrintable(entry.Name));
      continue;
    }
    auto* thumb = new Thumbnail(suiImagePanel_Background,
                                [this](QLabel* clicked) { BackgroundThumbClick(clicked); });
    thumb->setGeometry(3, 30, kThumbnailWidth, kThumbnailHeight);
    thumb->setPixmap(QPixmap::fromImage(StretchPlain(picture, kThumbnailWidth, kThumbnailHeight)));
    // Both lists grow together, and only once the picture is decoded, because a thumbnail's index
    // is used to find its entry in MyBackground.
    BackgroundThumb.push_back(thumb);
    MyBackground.push_back(entry);
  }
  const int count = static_cast<int>(MyBackground.size());
  // The bar's value is the first entry shown, so 7 entries give a maximum of 3, where entries 3 to
  // 6 fill the panel.
  suiTrackBar_Image->setMaximum(count > kThumbsShown ? count - kThumbsShown : 0);
  LayoutBackgroundThumbs();
  ApplyBackground(0);
  if (count == 0)
    MessageDlg("Can not load background picture.\nPlease reinstall software to fix it!",
               TMsgDlgType::mtInformation, mbOK);
  return count;
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::LayoutBackgroundThumbs() {
  const int first = suiTrackBar_Image->value();
  // Entries out of view are parked below the panel's edge rather than hidden. With first at 2,
  // entries 0 and 1 go to 510, entries 2 to 5 take 30 to 390, and entry 6 lands on 510 too.
  for (int i = 0; i < static_cast<int>(BackgroundThumb.size()); ++i)
    BackgroundThumb[static_cast<size_t>(i)]->move(3, i < first ? 510 : 30 + 120 * (i - first));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ShowOnCanvas(const QImage& picture) {
  if (picture.isNull())
    Image->clear();
  else
    Image->setPixmap(QPixmap::fromImage(StretchPlain(picture, kCanvasWidth, kCanvasHeight)));
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::BackgroundThumbClick(QLabel* thumb) {
  Label_BackGround->clear();
  const auto found = std::find(BackgroundThumb.begin(), BackgroundThumb.end(), thumb);
  if (found == BackgroundThumb.end()) return;
  const int index = static_cast<int>(found - BackgroundThumb.begin());
  const BackgroundProperty& entry = MyBackground[static_cast<size_t>(index)];
  if (CurrentPage < 0) {
    // Choosing the current background again must not put the clip buttons back on its points,
    // which would undo the user's own placing.
    if (index == BackgroundIndex) return;
    ApplyBackground(index);
    PlaceClipButtons(MyMovieImage.Count(), entry.Points);
    return;
  }
  const QImage picture = LoadJpegFile(PicturePath(entry));
  if (picture.isNull()) return;
  // On a chapter page the picture belongs to that page alone; BackgroundIndex and the main menu's
  // picture stay as they are.
  MyDVDChapter[static_cast<size_t>(CurrentPage)].Background = picture;
  ShowOnCanvas(picture);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::ApplyBackground(int Index) {
  if (Index < 0 || Index >= static_cast<int>(MyBackground.size())) return;
  // The picture is decoded before any state changes, so a failed load leaves BackgroundIndex and
  // MenuBackground matching each other.
  const QImage picture = LoadJpegFile(PicturePath(MyBackground[static_cast<size_t>(Index)]));
  if (picture.isNull()) return;
  BackgroundIndex = Index;
  MenuBackground = picture;
  if (CurrentPage < 0) ShowOnCanvas(picture);
}

void TKR_Video_DVD_Setup_DVD_Menu_Form::suiImageButton_LoadImageClick() {
  OpenDialog.Filter =
      "Image File|*.jpg;*.bmp|Bitmap File (*.bmp,*.BMP)|*.bmp|Jpeg File (*.jpg,*.JPG)|*.jpg";
  OpenDialog.FileName.clear();
  if (!OpenDialog.Execute() || OpenDialog.FileName.isEmpty()) return;
  const QString path = OpenDialog.FileName;
  // The ending alone picks the decoder, in either case of letters; whatever does not end in ".bmp"
  // goes to the JPEG loader.
  const QImage picture =
      path.right(4).toUpper() == ".BMP" ? LoadBitmapFile(path) : LoadJpegFile(path);
  if (picture.isNull()) {
    MessageDlg("Can not load this bitmap file.Please reinstall...", TMsgDlgType::mtInformation,
               mbOK);
    return;
  }
  ShowOnCanvas(picture);
  if (CurrentPage < 0) {
    // No gallery entry has index -1, so the next click on any thumbnail passes the same-index test
    // and is applied.
    BackgroundIndex = -1;
    MenuBackground = picture;
    Label_BackGround->setText(path);
  } else {
    MyDVDChapter[static_cast<size_t>(CurrentPage)].Background = picture;
  }
}
