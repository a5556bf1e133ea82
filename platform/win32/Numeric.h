// The one conversion of outside floating-point values (seconds, ratios,
// positions) to integers: truncation toward zero, NaN gives 0, values beyond
// the range give its ends. Never a plain cast on outside data.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

template <typename Int>
constexpr Int ClampTo(double value) {
  if (std::isnan(value)) return 0;
  // The largest double below the integer's upper bound is checked against
  // the bound itself, so the cast below is always defined.
  if (value >= static_cast<double>(std::numeric_limits<Int>::max()))
    return std::numeric_limits<Int>::max();
  if (value <= static_cast<double>(std::numeric_limits<Int>::min()))
    return std::numeric_limits<Int>::min();
  return static_cast<Int>(value);
}

inline int ClampToInt(double value) { return ClampTo<int>(value); }
inline std::int64_t ClampToInt64(double value) { return ClampTo<std::int64_t>(value); }
