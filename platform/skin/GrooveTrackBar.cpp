/*
 * Draws a slider whose groove is an image and turns a left press beside the handle into a jump.
 * Painting lays the image down first, then asks the style for the handle alone. Resizing and
 * painting both fetch the image through one accessor, which builds a blank one when its width no
 * longer matches the bar's.
 */
#include "platform/skin/GrooveTrackBar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionSlider>

namespace {

constexpr int kGrooveHeight = 4;
const QColor kGrooveColour(0xc9, 0xd8, 0xea);

// At least one pixel wide, because a zero width would give a null image that cannot be painted on.
QImage NewGroove(int width) {
  QImage groove(std::max(width, 1), kGrooveHeight, QImage::Format_RGB32);
  groove.fill(kGrooveColour);
  return groove;
}

}  // namespace

TsuiGrooveTrackBar::TsuiGrooveTrackBar(QWidget* parent)
    : TsuiTrackBar(parent), groove_(NewGroove(width())) {}

QImage& TsuiGrooveTrackBar::GroovePicture() {
  if (groove_.width() != std::max(width(), 1)) groove_ = NewGroove(width());
  return groove_;
}

void TsuiGrooveTrackBar::resizeEvent(QResizeEvent* event) {
  TsuiTrackBar::resizeEvent(event);
  GroovePicture();
}

void TsuiGrooveTrackBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage& groove = GroovePicture();
  painter.drawImage(QPoint(0, (height() - groove.height()) / 2), groove);
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_SliderHandle;
  style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void TsuiGrooveTrackBar::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown();
  QStyleOptionSlider option;
  initStyleOption(&option);
  const QRect handle =
      style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
  if (event->button() == Qt::LeftButton && !handle.contains(event->position().toPoint())) {
    // The handle's left edge travels over the bar's width less the handle's own. With a bar of
    // 200, a handle of 20 and a press at 100, x is 90 of a span of 180, the middle of the range.
    const int span = std::max(1, width() - handle.width());
    const int x = static_cast<int>(event->position().x()) - handle.width() / 2;
    setValue(QStyle::sliderValueFromPosition(minimum(), maximum(), x, span));
  }
  TsuiTrackBar::mousePressEvent(event);
}

void TsuiGrooveTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  TsuiTrackBar::mouseReleaseEvent(event);
  if (OnMouseUp) OnMouseUp();
}
