/*
 * Creates the widgets that the program's windows place at fixed pixel positions, and keeps
 * font-size boxes in step with a font. The Make functions hand every widget to a Qt parent, which
 * owns and deletes it, so callers keep plain pointers. Object names are set at creation so that
 * widgets can be found by name. The font functions share one list of sizes, which falls back to
 * Qt's standard sizes when a family reports none.
 */
#include "platform/skin/FormControls.h"

#include <QFontDatabase>
#include <algorithm>

TsuiImageButton* MakeImageButton(QWidget* parent, const char* name, const QString& picture,
                                 const QRect& place, const QString& hint) {
  auto* button = new TsuiImageButton(parent, picture);
  button->setObjectName(name);
  button->setGeometry(place);
  if (!hint.isEmpty()) button->SetHint(hint);
  return button;
}

TsuiButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                       const QRect& place) {
  auto* button = new TsuiButton(caption, parent);
  button->setObjectName(name);
  button->setGeometry(place);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  // A size is null only when width and height are both 0; a place with just one of them 0 is used
  // as given.
  if (place.size().isNull()) {
    label->move(place.topLeft());
    label->adjustSize();
  } else {
    label->setGeometry(place);
  }
  return label;
}

void SetButtonModalResult(TForm* form, QAbstractButton* button, int result) {
  // With the form as context object, Qt drops the connection when the form is destroyed, so the
  // captured pointer is not used after that.
  QObject::connect(button, &QAbstractButton::clicked, form,
                   [form, result] { form->SetModalResult(result); });
}

// For a 400 by 300 form, the second button starts at x 276 and OK at x 332, both at y 238, which
// leaves 6 pixels between them.
DialogButtons MakeDialogButtons(TForm* form, int width, int height, bool modalResults) {
  DialogButtons buttons;
  buttons.second = MakeImageButton(form, "suiImageButton1", "ButtonCancel.png",
                                   QRect(width - 124, height - 62, 50, 50), "Cancel");
  buttons.ok = MakeImageButton(form, "suiImageButton2", "ButtonOK.png",
                               QRect(width - 68, height - 62, 50, 50), "OK");
  buttons.close = MakeImageButton(form, "suiImageButton_Close", "ButtonClose.png",
                                  QRect(width - 36, 7, 20, 20), "Close");
  if (modalResults) {
    SetButtonModalResult(form, buttons.ok, mrOk);
    SetButtonModalResult(form, buttons.second, mrNo);
    SetButtonModalResult(form, buttons.close, mrCancel);
  }
  return buttons;
}

QList<int> FontSizesOf(const QString& family) {
  QList<int> sizes = QFontDatabase::pointSizes(family);
  if (sizes.isEmpty()) sizes = QFontDatabase::standardSizes();
  return sizes;
}

void SetSizeBoxFont(TsuiFontSizeComboBox* box, const QString& family, int size) {
  QList<int> sizes = FontSizesOf(family);
  if (size > 0 && !sizes.contains(size)) {
    sizes.append(size);
    std::sort(sizes.begin(), sizes.end());
  }
  // Refilling the box would otherwise emit index changes to its listeners; signals stay blocked
  // until the function returns.
  const QSignalBlocker quiet(box);
  box->clear();
  for (int s : sizes) box->addItem(QString::number(s));
  // A size of 0 or less that is not listed gives index -1, raised here to the first entry.
  box->setCurrentIndex(std::max(0, static_cast<int>(sizes.indexOf(size))));
}

int KeepListedSize(const QList<int>& sizes, int previous) {
  if (sizes.isEmpty() || sizes.contains(previous)) return previous;
  // From 8, 10 and 12, a previous 11 gives 10, while 6 leaves -1 and so gives 8.
  int below = -1;
  for (int s : sizes)
    if (s < previous && s > below) below = s;
  return below >= 0 ? below : sizes.front();
}

DiscUsageControls MakeDiscUsageControls(QWidget* parent, const char* barName, QPoint at,
                                        int height) {
  auto* bar = Placed(new TsuiProgressBar(parent), barName, QRect(at, QSize(14, height)));
  bar->setOrientation(Qt::Vertical);
  bar->setTextVisible(false);
  auto mark = [parent](const char* name, const char* picture, const QRect& place) {
    auto* label = Placed(new QLabel(parent), name, place);
    label->setPixmap(QPixmap::fromImage(LoadSkinPicture(picture)));
    label->setScaledContents(true);
    label->hide();
    return label;
  };
  // Both marks take this same rectangle, so they would overlap if shown together.
  const QPoint marks = at + QPoint(-28, height + 6);
  return {bar, mark("Image_Vol", "DiscScale.png", QRect(at + QPoint(-22, 0), QSize(20, height))),
          mark("Image_SVCD", "MarkSVCD.png", QRect(marks, QSize(50, 16))),
          mark("Image_VCD", "MarkVCD.png", QRect(marks, QSize(50, 16)))};
}
