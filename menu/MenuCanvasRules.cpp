/*
 * Works out where buttons, captions and the back button go on the menu canvas. The functions keep
 * no state: they take rectangles, sizes and points and return new ones, leaving it to the caller
 * to move any widget. For resizing, EdgeAt names the edge under the cursor, and EdgeToMove and
 * ResizeFromEdge work on such an edge. For placing, DefaultButtonGrid builds a centred grid from
 * the shape BestShape picks, while PlaceOnPoints uses given points and falls back on
 * DefaultRowPlace.
 */
#include "menu/MenuCanvasRules.h"

#include <algorithm>
#include <cmath>

namespace {

// The grid's area: below the title, above the back button's strip (with a
// little air), the full width between the margins.
constexpr int kGridTop = 64;
constexpr int kCaptionRoom = 16;  // a caption line under each button
constexpr int kGapX = 8;
constexpr int kGapY = 6;

// The 5 is the back button's distance from the canvas bottom in BackButtonPlace, the 2 is the air
// above it. On a canvas 352 high, a picture of 30 starts at 317 and the grid ends at 315.
int GridBottom(int backPngHeight) { return kCanvasHeight - backPngHeight - 5 - 2; }

struct GridShape {
  int rows = 1;
  int columns = 1;
  double scale = 0;
};

// Tries every row count and keeps the one allowing the largest buttons, at most full size. Columns
// are rounded up: 5 buttons in 2 rows need (5 + 1) / 2 = 3. A shape without room gives a scale of
// zero or less and is not taken.
GridShape BestShape(int count, int areaWidth, int areaHeight) {
  GridShape best;
  for (int rows = 1; rows <= count; ++rows) {
    const int columns = (count + rows - 1) / rows;
    const double cellWidth = static_cast<double>(areaWidth) / columns;
    const double cellHeight = static_cast<double>(areaHeight) / rows;
    const double scale = std::min({1.0, (cellWidth - kGapX) / kMenuButtonSize.width(),
                                   (cellHeight - kCaptionRoom - kGapY) / kMenuButtonSize.height()});
    // The fewest rows win a tie.
    if (scale > best.scale + 1e-9) best = {rows, columns, scale};
  }
  return best;
}

}  // namespace

QRect ClampToCanvas(QRect place, int backPngHeight) {
  if (place.left() < kCanvasMargin) place.moveLeft(kCanvasMargin);
  if (place.top() < kCanvasMargin) place.moveTop(kCanvasMargin);
  // Uses x + width because QRect::right() is one less. The right and bottom limits come last, so
  // they win for a rectangle too large to fit.
  if (place.x() + place.width() > kCanvasRightEdge)
    place.moveLeft(kCanvasRightEdge - place.width());
  const int bottom = kCanvasHeight - backPngHeight;
  if (place.y() + place.height() > bottom) place.moveTop(bottom - place.height());
  return place;
}

DragEdge EdgeAt(QPoint inside, QSize size) {
  // Top and bottom are tested first, so a corner counts as a vertical resize.
  if (inside.y() < kResizeBand) return DragEdge::Top;
  if (inside.y() > size.height() - kResizeBand) return DragEdge::Bottom;
  if (inside.x() < kResizeBand) return DragEdge::Left;
  if (inside.x() > size.width() - kResizeBand) return DragEdge::Right;
  return DragEdge::None;
}

DragEdge EdgeToMove(DragEdge edge, QPoint inside, QSize size) {
  if (edge == DragEdge::None) return edge;
  // The axis stays and the half holding the cursor picks the side: at height 80, y = 39 gives Top
  // and y = 40 gives Bottom.
  if (IsVertical(edge)) return inside.y() < size.height() / 2 ? DragEdge::Top : DragEdge::Bottom;
  return inside.x() < size.width() / 2 ? DragEdge::Left : DragEdge::Right;
}

QRect ResizeFromEdge(const QRect& place, DragEdge edge, QPoint delta) {
  QRect out = place;
  const int w = place.width(), h = place.height();
  switch (edge) {
    case DragEdge::Top: {
      // The size is clamped before the origin is derived from it, so the opposite edge stays put
      // even at a limit. With y = 100, h = 60 and a move of 10 down, height 50 puts y at 110 and
      // the bottom remains at 160.
      const int height = std::clamp(h - delta.y(), kMinButtonHeight, kMaxButtonHeight);
      out.setRect(place.x(), place.y() + h - height, w, height);
      break;
    }
    case DragEdge::Bottom:
      out.setHeight(std::clamp(h + delta.y(), kMinButtonHeight, kMaxButtonHeight));
      break;
    case DragEdge::Left: {
      const int width = std::clamp(w - delta.x(), kMinButtonWidth, kMaxButtonWidth);
      out.setRect(place.x() + w - width, place.y(), width, h);
      break;
    }
    case DragEdge::Right:
      out.setWidth(std::clamp(w + delta.x(), kMinButtonWidth, kMaxButtonWidth));
      break;
    case DragEdge::None:
      break;
  }
  return out;
}

QPoint CaptionPlace(const QRect& button, QSize caption) {
  // A caption wider than its button gets a negative offset and sticks out equally: button x 100,
  // width 80, caption 100 gives x = 90.
  return QPoint(button.x() + (button.width() - caption.width()) / 2,
                button.y() + button.height() + 3);
}

QRect BackButtonPlace(QSize picture) {
  return QRect(5, kCanvasHeight - picture.height() - 5, picture.width(), picture.height());
}

std::vector<QRect> DefaultButtonGrid(int count, int backPngHeight) {
  std::vector<QRect> places;
  if (count < 1) return places;
  const int areaWidth = kCanvasRightEdge - kCanvasMargin;
  const int areaHeight = GridBottom(backPngHeight) - kGridTop;
  const GridShape shape = BestShape(count, areaWidth, areaHeight);
  // At least one pixel, so a scale near zero still gives a valid rectangle.
  const int width = std::max(1, static_cast<int>(kMenuButtonSize.width() * shape.scale));
  const int height = std::max(1, static_cast<int>(kMenuButtonSize.height() * shape.scale));
  const int pitchX = areaWidth / shape.columns;
  // The upper bound keeps a few rows from spreading over the whole height; the next line centres
  // the block instead.
  const int pitchY = std::min(areaHeight / shape.rows, height + kCaptionRoom + 4 * kGapY);
  const int top = kGridTop + (areaHeight - pitchY * shape.rows) / 2;
  for (int i = 0; i < count; ++i) {
    const int row = i / shape.columns, column = i % shape.columns;
    // A short last row is centred under the full ones.
    const int inRow = std::min(shape.columns, count - row * shape.columns);
    // With 3 columns, 5 buttons and a pitch of 100, the last row holds 2 and shifts by (3 - 2) *
    // 100 / 2 = 50.
    const int shift = (shape.columns - inRow) * pitchX / 2;
    places.emplace_back(kCanvasMargin + shift + column * pitchX + (pitchX - width) / 2,
                        top + row * pitchY, width, height);
  }
  return places;
}

// Unlike ClampToCanvas, this allows the whole canvas, including the margins and the back button's
// strip.
QRect KeptOnCanvas(QRect place) {
  if (place.x() < 0) place.moveLeft(0);
  if (place.y() < 0) place.moveTop(0);
  if (place.x() + place.width() > kCanvasWidth) place.moveLeft(kCanvasWidth - place.width());
  if (place.y() + place.height() > kCanvasHeight) place.moveTop(kCanvasHeight - place.height());
  return place;
}

QRect DefaultRowPlace(int k, QSize size) {
  // Starts at x = 20 in steps of 40; from k = 9 on, 20 + 360 = 380 is capped, so later buttons
  // share x = 360.
  return KeptOnCanvas(QRect(QPoint(std::min(20 + 40 * k, 360), 216), size));
}

std::vector<QRect> PlaceOnPoints(const std::vector<QSize>& sizes,
                                 const std::vector<QPoint>& points) {
  std::vector<QRect> places;
  // Sizes are kept and the result has the order of sizes. With 3 points and 5 sizes, the last two
  // become k = 0 and 1 of the default row; surplus points are ignored.
  for (size_t i = 0; i < sizes.size(); ++i)
    places.push_back(i < points.size()
                         ? KeptOnCanvas(QRect(points[i], sizes[i]))
                         : DefaultRowPlace(static_cast<int>(i - points.size()), sizes[i]));
  return places;
}
