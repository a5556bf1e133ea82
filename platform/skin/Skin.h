// The skinned controls of the program's windows. Skin pictures are files in
// the program folder's "Skin/" (drawn at build time); a picture that is
// missing leaves a plain control.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFontComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <vector>

class TForm;

// The transparent colour of skin pictures (the class library's clFuchsia).
inline const QColor clFuchsia{255, 0, 255};

// The program folder's "Skin/" followed by the name.
QString SkinPath(const QString& name);
// A skin picture; a null image when the file is missing.
QImage LoadSkinPicture(const QString& name);

// The one font family of every window and dialog of the program.
inline constexpr char kUiFontFamily[] = "Liberation Sans";
// Makes it the application's font, so that message boxes, file dialogs and
// the windows without a skin use it as the skinned windows do.
void UseProgramFont();

// The stylesheet that gives the standard controls the program's look.
QString SkinStyleSheet();

// The bitmap-shaped window: makes its form frameless, paints the picture
// behind every control, cuts the window to the picture's pixels that are not
// the transparent colour, and lets the user drag the window by it.
class TsuiSkinForm : public QWidget {
 public:
  TsuiSkinForm(TForm* form, const QString& pictureName, const QColor& transparent = clFuchsia);

  // The pointer moves over the window's background.
  std::function<void(int x, int y)> OnMouseMove;
  // A caption drawn on the title strip.
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPixmap picture_;
  QString caption_;
  QPoint dragOffset_;
  bool dragging_ = false;
};

// A picture button with normal, hover, pressed and disabled pictures. The
// skin file holds the four pictures side by side, in that order.
class TsuiImageButton : public QAbstractButton {
 public:
  explicit TsuiImageButton(QWidget* parent, const QString& pictureName = QString());

  void LoadPictures(const QString& pictureName);
  void SetPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
                   const QPixmap& disabled);
  void SetHint(const QString& hint) { setToolTip(hint); }

  // The pointer moves over the button (x, y in the button).
  std::function<void(int x, int y)> OnMouseMove;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QPixmap pictures_[4];
  bool hovered_ = false;
};

// Thin skinned versions of the standard controls.
class TsuiButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
};
class TsuiEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
};
class TsuiMemo : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
};
class TsuiComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
};
class TsuiCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;
};
class TsuiProgressBar : public QProgressBar {
 public:
  explicit TsuiProgressBar(QWidget* parent = nullptr);
};
class TsuiTrackBar : public QSlider {
 public:
  explicit TsuiTrackBar(QWidget* parent = nullptr);
};
class TsuiListBox : public QListWidget {
 public:
  using QListWidget::QListWidget;
};
class TsuiGroupBox : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
};
class TsuiSpinEdit : public QSpinBox {
 public:
  using QSpinBox::QSpinBox;
};
class TsuiPageControl : public QTabWidget {
 public:
  using QTabWidget::QTabWidget;
};
class TsuiStringGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
};
class TsuiPopupMenu : public QMenu {
 public:
  using QMenu::QMenu;
};
class TsuiFontComboBox : public QFontComboBox {
 public:
  using QFontComboBox::QFontComboBox;
};

// A box of radio buttons with the class library's ItemIndex (-1 = none).
class TsuiRadioGroup : public QGroupBox {
 public:
  TsuiRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
  int ItemIndex() const;
  void SetItemIndex(int index);
  std::function<void()> OnClick;

 private:
  std::vector<QRadioButton*> buttons_;
};

// A panel that shows a picture stretched over it.
class TsuiImagePanel : public QWidget {
 public:
  explicit TsuiImagePanel(QWidget* parent = nullptr) : QWidget(parent) {}
  void SetPicture(const QPixmap& picture);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap picture_;
};

// A combo box of font sizes.
class TsuiFontSizeComboBox : public QComboBox {
 public:
  explicit TsuiFontSizeComboBox(QWidget* parent = nullptr);
  int FontSize() const;
  void SetFontSize(int size);
};

// A combo box of colours.
class TsuiColorBox : public QComboBox {
 public:
  explicit TsuiColorBox(QWidget* parent = nullptr);
  QColor Selected() const;
  void SetSelected(const QColor& colour);
};
