/*
 * Loads pictures from the skin folder and builds the window background and the controls that use
 * them or the shared stylesheet. The background widget shapes its form from a picture and moves
 * the whole window while the left button drags it. Picture controls keep their pixmaps and choose
 * one on each paint, with plain drawing when there is none. Selection controls translate between
 * the values callers use and the entries Qt holds, and owners hear of pointer moves and clicks
 * through optional callbacks.
 */
#include "platform/skin/Skin.h"

#include <QApplication>
#include <QBitmap>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/vcl/Forms.h"
#include "platform/win32/FileSystem.h"

// The parts are joined as they stand, so the program folder has to end with a separator.
QString SkinPath(const QString& name) {
  return QString::fromStdString(ProgramFolder()) + "Skin/" + name;
}

QImage LoadSkinPicture(const QString& name) { return QImage(SkinPath(name)); }

// Only the family changes: the current application font is copied first, so its size and weight
// stay.
void UseProgramFont() {
  QFont font = QApplication::font();
  font.setFamily(kUiFontFamily);
  QApplication::setFont(font);
}

// arg() runs on the first literal before the second is appended, so a %1 written in the second
// would stay as plain text.
QString SkinStyleSheet() {
  return QStringLiteral("QWidget { font-family: '%1'; font-size: 11px; color: #1c2833; }")
             .arg(kUiFontFamily) +
         QStringLiteral(
             "QLineEdit, QPlainTextEdit, QComboBox, QSpinBox, QListWidget, QTableWidget {"
             "  background: #f4f7fb; border: 1px solid #6d87a8; border-radius: 3px; }"
             "QPushButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #e9f0f8, "
             "stop:1 "
             "#b9cbe0);"
             "  border: 1px solid #5b7594; border-radius: 4px; padding: 3px 10px; }"
             "QPushButton:hover { background: #d4e3f3; }"
             "QPushButton:disabled, QLineEdit:disabled, QComboBox:disabled { color: #8a96a3; }"
             "QProgressBar { border: 1px solid #5b7594; border-radius: 3px; background: #e8eef5;"
             "  text-align: center; }"
             "QProgressBar::chunk { background: #3f7cc4; }"
             "QGroupBox { border: 1px solid #8aa0bb; border-radius: 4px; margin-top: 8px; }"
             "QGroupBox::title { subcontrol-origin: margin; left: 8px; }");
}

// ---------------------------------------------------------------------------

TsuiSkinForm::TsuiSkinForm(TForm* form, const QString& pictureName, const QColor& transparent)
    : QWidget(form), picture_(QPixmap::fromImage(LoadSkinPicture(pictureName))) {
  // Qt hides a visible window when its flags change, so the form has to be shown after this.
  form->setWindowFlags(form->windowFlags() | Qt::FramelessWindowHint);
  form->setStyleSheet(SkinStyleSheet());
  setMouseTracking(true);
  if (!picture_.isNull()) {
    setGeometry(0, 0, picture_.width(), picture_.height());
    // The comparison is exact: a pixel merely close to the transparent colour, such as a blended
    // edge, does not count as transparent.
    const QBitmap mask = QBitmap::fromImage(
        picture_.toImage().createMaskFromColor(transparent.rgb(), Qt::MaskInColor));
    form->setMask(mask);
  } else {
    // Without a picture there is no mask, and the background takes the form's size at this moment;
    // nothing here follows a later resize.
    setGeometry(form->rect());
  }
  // Goes beneath the controls the form already has, which would otherwise be covered; widgets
  // created later stack above it by themselves.
  lower();
}

void TsuiSkinForm::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void TsuiSkinForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (!picture_.isNull())
    painter.drawPixmap(0, 0, picture_);
  else
    painter.fillRect(rect(), QColor(0xdd, 0xe6, 0xf0));
  if (!caption_.isEmpty()) {
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRect(16, 4, width() - 32, 22), Qt::AlignVCenter | Qt::AlignLeft, caption_);
  }
}

void TsuiSkinForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  // Keeps the pointer's distance from the window's corner in screen coordinates. A press at (500,
  // 300) on a window at (400, 250) stores (100, 50); moving the pointer to (520, 310) then puts
  // the window at (420, 260).
  dragOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void TsuiSkinForm::mouseMoveEvent(QMouseEvent* event) {
  // Mouse tracking also delivers moves with no button down, so the button state is checked as well
  // as the flag; a release that never arrived cannot leave the window stuck to the pointer.
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    window()->move(event->globalPosition().toPoint() - dragOffset_);
  if (OnMouseMove) OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TsuiSkinForm::mouseReleaseEvent(QMouseEvent*) { dragging_ = false; }

// ---------------------------------------------------------------------------

TsuiImageButton::TsuiImageButton(QWidget* parent, const QString& pictureName)
    : QAbstractButton(parent) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  if (!pictureName.isEmpty()) LoadPictures(pictureName);
}

void TsuiImageButton::LoadPictures(const QString& pictureName) {
  const QImage strip = LoadSkinPicture(pictureName);
  // A missing file leaves the present pictures and size untouched.
  if (strip.isNull()) return;
  // Four equal cells: a strip 96 pixels wide gives cells of 24, starting at 0, 24, 48 and 72. When
  // the width is not a multiple of four, the leftover columns on the right are ignored.
  const int w = strip.width() / 4;
  for (int i = 0; i < 4; ++i)
    pictures_[i] = QPixmap::fromImage(strip.copy(i * w, 0, w, strip.height()));
  resize(w, strip.height());
}

void TsuiImageButton::SetPictures(const QPixmap& normal, const QPixmap& hover,
                                  const QPixmap& pressed, const QPixmap& disabled) {
  // The array order is shared with LoadPictures and with the state numbers in paintEvent; change
  // all three together.
  pictures_[0] = normal;
  pictures_[1] = hover;
  pictures_[2] = pressed;
  pictures_[3] = disabled;
  // The normal picture alone sets the button's size; the others are stretched to it when painted.
  if (!normal.isNull()) resize(normal.size());
  update();
}

QSize TsuiImageButton::sizeHint() const {
  return pictures_[0].isNull() ? QSize(24, 24) : pictures_[0].size();
}

void TsuiImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Disabled wins over pressed, and pressed over hovered, since a button being pressed normally
  // has the pointer over it too.
  int state = 0;
  if (!isEnabled())
    state = 3;
  else if (isDown())
    state = 2;
  else if (hovered_)
    state = 1;
  // A state without its own picture borrows the normal one, so a button can be given just that.
  const QPixmap& picture = pictures_[state].isNull() ? pictures_[0] : pictures_[state];
  if (!picture.isNull()) {
    painter.drawPixmap(rect(), picture);
  } else {
    painter.setPen(QColor(0x5b, 0x75, 0x94));
    painter.setBrush(state == 1 ? QColor(0xd4, 0xe3, 0xf3) : QColor(0xe9, 0xf0, 0xf8));
    // The outline falls one pixel beyond the rectangle's right and bottom edges, so the rectangle
    // is shrunk to keep it inside the widget.
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
}

void TsuiImageButton::mouseMoveEvent(QMouseEvent* event) {
  QAbstractButton::mouseMoveEvent(event);
  if (OnMouseMove) OnMouseMove(event->position().toPoint().x(), event->position().toPoint().y());
}

void TsuiImageButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void TsuiImageButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

// ---------------------------------------------------------------------------

TsuiProgressBar::TsuiProgressBar(QWidget* parent) : QProgressBar(parent) {
  setRange(0, 100);
  // A new Qt progress bar has no progress set and shows no percentage; this makes it start at 0%.
  setValue(0);
}

TsuiTrackBar::TsuiTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

TsuiRadioGroup::TsuiRadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    // Rows are 20 pixels apart below the box's title: the third button sits at 18 + 2 * 20 = 58.
    button->move(10, 18 + i * 20);
    // OnClick is looked up at the time of the click, so the owner may set it after construction.
    // Qt sends clicked for user clicks but not for setChecked, so SetItemIndex does not call it.
    connect(button, &QRadioButton::clicked, this, [this] {
      if (OnClick) OnClick();
    });
    // The group box owns the buttons as their parent; the vector only keeps them in item order, so
    // a position in it is the item index.
    buttons_.push_back(button);
  }
}

int TsuiRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->isChecked()) return static_cast<int>(i);
  return -1;
}

void TsuiRadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < buttons_.size(); ++i) {
    // An auto-exclusive group refuses to uncheck its checked button, so exclusivity is lifted
    // around the change. That lets -1, or an index past the end, clear the whole group.
    buttons_[i]->setAutoExclusive(false);
    buttons_[i]->setChecked(static_cast<int>(i) == index);
    buttons_[i]->setAutoExclusive(true);
  }
}

void TsuiImagePanel::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void TsuiImagePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (picture_.isNull())
    painter.fillRect(rect(), Qt::black);
  else
    painter.drawPixmap(rect(), picture_);
}

TsuiFontSizeComboBox::TsuiFontSizeComboBox(QWidget* parent) : QComboBox(parent) {
  for (int size : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72})
    addItem(QString::number(size));
}

// Text that is not a whole number, or is empty, gives 0.
int TsuiFontSizeComboBox::FontSize() const { return currentText().toInt(); }

void TsuiFontSizeComboBox::SetFontSize(int size) {
  const int index = findText(QString::number(size));
  if (index >= 0)
    setCurrentIndex(index);
  else
    setEditText(QString::number(size));
}

TsuiColorBox::TsuiColorBox(QWidget* parent) : QComboBox(parent) {
  const std::pair<const char*, QColor> colours[] = {{"Black", Qt::black},
                                                    {"Maroon", QColor(128, 0, 0)},
                                                    {"Green", QColor(0, 128, 0)},
                                                    {"Olive", QColor(128, 128, 0)},
                                                    {"Navy", QColor(0, 0, 128)},
                                                    {"Purple", QColor(128, 0, 128)},
                                                    {"Teal", QColor(0, 128, 128)},
                                                    {"Gray", QColor(128, 128, 128)},
                                                    {"Silver", QColor(192, 192, 192)},
                                                    {"Red", Qt::red},
                                                    {"Lime", Qt::green},
                                                    {"Yellow", Qt::yellow},
                                                    {"Blue", Qt::blue},
                                                    {"Fuchsia", QColor(255, 0, 255)},
                                                    {"Aqua", Qt::cyan},
                                                    {"White", Qt::white}};
  for (const auto& [name, colour] : colours) {
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    // The colour itself travels as the item's data, which Selected and SetSelected work with; the
    // name is only for display.
    addItem(QIcon(swatch), name, colour);
  }
}

// With no current item the data is empty and the result is an invalid QColor.
QColor TsuiColorBox::Selected() const { return currentData().value<QColor>(); }

void TsuiColorBox::SetSelected(const QColor& colour) {
  int index = findData(colour);
  // A colour outside the list is added under its hex name, such as #123456. Choosing it again
  // finds that entry, so it is added once.
  if (index < 0) {
    QPixmap swatch(12, 12);
    swatch.fill(colour);
    addItem(QIcon(swatch), colour.name(), colour);
    index = count() - 1;
  }
  setCurrentIndex(index);
}
