// Building blocks every window shares: named labels and picture
// buttons, buttons that end a modal show with a result, the OK / second /
// close picture buttons of the small dialogs, and the font-size box that
// follows a font.
#pragma once

#include <QLabel>
#include <QList>
#include <QRect>

#include "platform/skin/Skin.h"
#include "platform/vcl/Forms.h"

// A picture button with the skin strip, object name, place and hint.
TsuiImageButton* MakeImageButton(QWidget* parent, const char* name, const QString& picture,
                                 const QRect& place, const QString& hint = QString());
// A push button with the object name, caption and place. It is never a
// dialog's default button: Return in a window clicks nothing by itself.
TsuiButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                       const QRect& place);
// A label with the object name and caption; a null size makes it fit its text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, const QRect& place);
// Gives a control its object name and place.
template <typename Control>
Control* Placed(Control* control, const char* name, const QRect& place) {
  control->setObjectName(name);
  control->setGeometry(place);
  return control;
}

// The class library's button ModalResult: a click ends the form's modal
// show with the result.
void SetButtonModalResult(TForm* form, QAbstractButton* button, int result);

// The picture buttons at the foot and in the title strip of the small
// dialogs: suiImageButton2 (OK), suiImageButton1 (the second button) and
// suiImageButton_Close. With modalResults they end the modal show with 1,
// 7 and 2.
struct DialogButtons {
  TsuiImageButton* ok;
  TsuiImageButton* second;
  TsuiImageButton* close;
};
DialogButtons MakeDialogButtons(TForm* form, int width, int height, bool modalResults);

// The point sizes a font offers (the standard sizes for scalable fonts).
QList<int> FontSizesOf(const QString& family);
// Lists the sizes of the font and selects the size; a size the font does
// not list is added in order, so that it is never lost.
void SetSizeBoxFont(TsuiFontSizeComboBox* box, const QString& family, int size);
// The size kept when the font changes: the previous size when listed, else
// the largest listed size below it, else the first listed size.
int KeepListedSize(const QList<int>& sizes, int previous);

// The disc-usage bar of the windows that collect files: a vertical bar
// (named barName) at `at`, with the disc scale beside it and the SVCD and
// VCD marks below, the three pictures hidden.
struct DiscUsageControls {
  TsuiProgressBar* bar;
  QLabel* scale;  // Image_Vol
  QLabel* svcd;   // Image_SVCD
  QLabel* vcd;    // Image_VCD
};
DiscUsageControls MakeDiscUsageControls(QWidget* parent, const char* barName, QPoint at,
                                        int height);

// Marks a route that opens another window busy for as long as it runs, so
// that a second click meanwhile does nothing.
class RouteGuard {
 public:
  explicit RouteGuard(bool& busy) : busy_(busy) { busy_ = true; }
  ~RouteGuard() { busy_ = false; }
  RouteGuard(const RouteGuard&) = delete;
  RouteGuard& operator=(const RouteGuard&) = delete;

 private:
  bool& busy_;
};
