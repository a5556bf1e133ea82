// A skinned track bar that paints its groove from a picture: the window
// that owns it may draw on that picture (a range line, for example) and
// repaint the bar. The picture is as wide as the bar. A press on the
// groove moves the thumb there; the owner hears of presses and releases.
#pragma once

#include <QImage>
#include <functional>

#include "platform/skin/Skin.h"

class TsuiGrooveTrackBar : public TsuiTrackBar {
 public:
  explicit TsuiGrooveTrackBar(QWidget* parent = nullptr);

  // The groove picture, resized (and cleared) with the bar.
  QImage& GroovePicture();

  // A mouse button goes down on the bar, before the thumb moves.
  std::function<void()> OnMouseDown;
  // The button is released, after the thumb has moved.
  std::function<void()> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QImage groove_;
};
