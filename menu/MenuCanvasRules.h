// The geometry of the menu canvas: where buttons may go, how a drag moves
// or resizes one, where captions sit, and the layouts the designer gives
// the buttons. All values are canvas pixels of the 468 x 352 canvas.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

inline constexpr int kCanvasWidth = 468;
inline constexpr int kCanvasHeight = 352;
inline constexpr QSize kMenuButtonSize{101, 76};

inline constexpr int kMinButtonWidth = 56;
inline constexpr int kMaxButtonWidth = 280;
inline constexpr int kMinButtonHeight = 42;
inline constexpr int kMaxButtonHeight = 210;
inline constexpr int kCanvasMargin = 10;      // least left and top
inline constexpr int kCanvasRightEdge = 458;  // greatest right edge
inline constexpr int kResizeBand = 5;         // the resize handles along each edge

// Keeps a control on the canvas: left and top at least 10, right edge at
// most 458, bottom edge at most 352 - backPngHeight (the strip of the back
// button), applied in that order, so a control too large for the space
// ends at the right and bottom limits.
QRect ClampToCanvas(QRect place, int backPngHeight);

// What a press at a point of a control starts: a move from its middle, or
// a resize from the band along one of its edges.
enum class DragEdge { None, Top, Bottom, Left, Right };
// The edge whose band holds the point (top and bottom bands first), None
// in the middle.
DragEdge EdgeAt(QPoint inside, QSize size);
// The edge a resize along the axis of edge moves while the pointer is at
// that point of the control: the top (left) edge in the control's upper
// (left) half, else the bottom (right) one, the half truncated.
DragEdge EdgeToMove(DragEdge edge, QPoint inside, QSize size);
// True when the edge resizes vertically (the cursor shape follows it).
inline bool IsVertical(DragEdge edge) { return edge == DragEdge::Top || edge == DragEdge::Bottom; }

// The control after the pointer moved by delta while its edge was dragged:
// the edge follows along its axis while the size stays within the limits;
// the opposite edge stays where it was.
QRect ResizeFromEdge(const QRect& place, DragEdge edge, QPoint delta);

// The caption under a button: 3 pixels below it, centred (the halving
// truncates toward zero).
QPoint CaptionPlace(const QRect& button, QSize caption);

// The back button's place on the canvas for a back-button picture of the
// size: 5 pixels from the left and bottom edges.
QRect BackButtonPlace(QSize picture);

// The default layout of count buttons: a centred grid below the title and
// above the back button's strip, each cell a button with its caption
// under it. The buttons are 101 x 76 while that fits and smaller (same
// shape) when it does not; they never meet.
std::vector<QRect> DefaultButtonGrid(int count, int backPngHeight);

// A place a layout gives a button, kept on the 468 x 352 canvas: a button
// that would reach past an edge is moved back onto it, since the subpicture
// tool refuses a button that reaches past the picture. A place on the
// canvas is kept as it is, the margins and the back button's strip
// included.
QRect KeptOnCanvas(QRect place);

// The row that buttons without a point of a background go to: the k-th of
// them at top 216 and left min(20 + 40k, 360), its size kept, kept on the
// canvas.
QRect DefaultRowPlace(int k, QSize size);

// The buttons at a background's points: button i at point i (size kept,
// kept on the canvas) while points remain; the buttons beyond the points go
// to the default row.
std::vector<QRect> PlaceOnPoints(const std::vector<QSize>& sizes,
                                 const std::vector<QPoint>& points);
