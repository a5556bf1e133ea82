// How the program's windows look: one font family everywhere, and an About
// box whose title reads.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QMessageBox>
#include <cmath>
#include <map>

#include "app/About.h"
#include "app/StarUp.h"
#include "platform/skin/Skin.h"
#include "tests/support/TestSupport.h"

namespace {

// Relative luminance and contrast ratio as the web's accessibility rules
// define them (1 for equal colours, 21 for black on white).
double Luminance(QColor colour) {
  const auto channel = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
         0.0722 * channel(colour.blueF());
}
double Contrast(QColor a, QColor b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The widgets of a window whose text is not drawn in the program's family;
// the previews of a font the user picks are left out.
QStringList OtherFamilies(QWidget* window) {
  QStringList found;
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    if (widget->objectName() == "RichEdit_Text" || widget->objectName() == "suiEdit_Sample" ||
        widget->objectName() == "Label_Sample")
      continue;
    widget->ensurePolished();
    const QString family = QFontInfo(widget->font()).family();
    if (family != kUiFontFamily)
      found << window->objectName() + "/" + widget->objectName() + ": " + family;
  }
  return found;
}

TEST(Look, OneFontFamilyInEveryWindowAndDialog) {
  testsupport::TempProgramFolder program;
  ProgramWindows windows;
  ASSERT_TRUE(windows.Ready());
  QStringList others;
  int forms = 0;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (qobject_cast<TForm*>(window) == nullptr) continue;
    ++forms;
    others << OtherFamilies(window);
  }
  EXPECT_GE(forms, 13);
  EXPECT_TRUE(others.isEmpty()) << others.join("\n").toStdString();

  QMessageBox box(QMessageBox::Information, "t", "A message", QMessageBox::Ok);
  EXPECT_TRUE(OtherFamilies(&box).isEmpty()) << OtherFamilies(&box).join("\n").toStdString();
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  EXPECT_TRUE(OtherFamilies(&dialog).isEmpty()) << OtherFamilies(&dialog).join("\n").toStdString();
}

// The About title is drawn twice on the window's own colour: a copy in the
// window-text colour three pixels left and two up, then the white face.
// The copy's edge is what makes it read on the light window.
TEST(Look, TheAboutTitleReadsByItsCopyInTheWindowTextColour) {
  testsupport::TempProgramFolder program;
  ProgramWindows windows;
  ASSERT_NE(Form_About, nullptr);
  const QImage picture = Form_About->grab().toImage();
  const QRgb text = Form_About->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF;
  // The title's lines: the colour most of them have is the background.
  std::map<QRgb, int> counts;
  int white = 0, copy = 0;
  int firstWhiteX = picture.width(), firstWhiteY = picture.height();
  int firstCopyX = picture.width(), firstCopyY = picture.height();
  for (int y = 10; y < 44; ++y)
    for (int x = 40; x < 360; ++x) {
      const QRgb pixel = picture.pixel(x, y) & 0xFFFFFF;
      ++counts[pixel];
      if (pixel == 0xFFFFFF) {
        ++white;
        firstWhiteX = std::min(firstWhiteX, x);
        firstWhiteY = std::min(firstWhiteY, y);
      } else if (pixel == text) {
        ++copy;
        firstCopyX = std::min(firstCopyX, x);
        firstCopyY = std::min(firstCopyY, y);
      }
    }
  const auto background =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
      })->first;
  EXPECT_EQ(background, Form_About->palette().color(QPalette::Window).rgb() & 0xFFFFFF)
      << std::hex << background;
  EXPECT_GT(white, 300) << "the white face is drawn";
  EXPECT_GT(copy, 300) << "its copy in the window-text colour shows around it";
  EXPECT_EQ(firstWhiteX - firstCopyX, 3);
  EXPECT_EQ(firstWhiteY - firstCopyY, 2);
  EXPECT_GE(Contrast(QColor::fromRgb(text), QColor::fromRgb(background)), 7.0)
      << "the copy stands out from the window";
}

}  // namespace
