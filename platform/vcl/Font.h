// The class library's font: face, size in points, style, and the colour the
// text is drawn in (a Qt font has no colour of its own).
#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>
#include <QVariant>
#include <QWidget>

struct TFont {
  QFont Font;  // family, point size, bold, italic, underline, strike-out
  QColor Color = Qt::black;
};

// Gives a control the font and draws its text in the font's colour. The
// skin's style sheet sets the text of every control; a control's own sheet
// is the one thing that stands above it.
inline void ApplyFont(QWidget* control, const TFont& font) {
  const QFont& f = font.Font;
  QStringList decoration;
  if (f.underline()) decoration << "underline";
  if (f.strikeOut()) decoration << "line-through";
  const QString size = f.pointSizeF() > 0 ? QString::number(f.pointSizeF()) + "pt"
                                          : QString::number(f.pixelSize()) + "px";
  control->setStyleSheet(
      QString("font-family: \"%1\"; font-size: %2; font-weight: %3; "
              "font-style: %4; text-decoration: %5; color: %6;")
          .arg(f.family(), size, f.bold() ? "bold" : "normal", f.italic() ? "italic" : "normal",
               decoration.isEmpty() ? "none" : decoration.join(' '), font.Color.name()));
  control->setFont(f);
  control->setProperty("TFont.Font", f);
  control->setProperty("TFont.Color", font.Color);
}

// The font and text colour a control was given (its own font before that).
inline TFont FontOf(const QWidget* control) {
  const QVariant f = control->property("TFont.Font");
  const QVariant c = control->property("TFont.Color");
  if (!f.isValid()) return TFont{control->font(), control->palette().color(QPalette::WindowText)};
  return TFont{f.value<QFont>(), c.value<QColor>()};
}
