// The buttons' places of a menu model, the places buttons of the standard
// size take on a background's points, and whether places meet.
#pragma once

#include <QPoint>
#include <QRect>
#include <vector>

#include "menu/MenuModel.h"

namespace menutest {

// The buttons' places in the menu as designed.
inline std::vector<QRect> ButtonPlacesOf(const MenuModel& model) {
  std::vector<QRect> places;
  for (const MenuButton& button : model.Main.Buttons) places.push_back(button.Place);
  return places;
}

// Buttons of the standard size on the first `count` points.
inline std::vector<QRect> PlacesAt(const std::vector<QPoint>& points, size_t count) {
  std::vector<QRect> places;
  for (size_t i = 0; i < count; ++i) places.emplace_back(points[i], kMenuButtonSize);
  return places;
}

// True when the rectangle meets one of the others (sharing an edge counts).
inline bool OverlapsAny(const QRect& place, const std::vector<QRect>& others) {
  const QRect grown = place.adjusted(-1, -1, 1, 1);
  for (const QRect& other : others)
    if (!other.isEmpty() && grown.intersects(other)) return true;
  return false;
}

}  // namespace menutest
