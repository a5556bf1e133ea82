/*
 * Turns single lines of tool output into numbers. Both parsers strip a fixed prefix, take the
 * number behind it and check the words that follow, refusing a line that differs. The VOB count
 * keeps state between lines, so it must see them in order.
 */
#include "outside/dvdauthor/Progress.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace dvdauthor {

namespace {

constexpr std::int64_t kMostMegabytes = std::numeric_limits<int>::max();

// The number at the start of text, and the text after it.
template <typename T>
std::optional<T> LeadingNumber(std::string_view& text) {
  T value{};
  // from_chars needs no terminating NUL, and a number too large for T is an error, not a wrapped
  // value.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

}  // namespace

bool VobProgress::Line(std::string_view line) {
  constexpr std::string_view kStart = "STAT: VOBU ";
  if (!line.starts_with(kStart)) return false;
  line.remove_prefix(kStart.size());
  if (!LeadingNumber<int>(line) || !line.starts_with(" at ")) return false;
  line.remove_prefix(4);
  const auto megabytes = LeadingNumber<int>(line);
  // A count of megabytes written is never negative; such a line is no report.
  if (!megabytes || *megabytes < 0 || !line.starts_with("MB")) return false;
  // A smaller figure means a new group began: after 45, a report of 3 moves 45 into base_, and the
  // total becomes 48. An equal figure adds nothing.
  if (*megabytes < current_) base_ = std::min<std::int64_t>(base_ + current_, kMostMegabytes);
  current_ = *megabytes;
  return true;
}

int VobProgress::Megabytes() const {
  return static_cast<int>(std::min<std::int64_t>(base_ + current_, kMostMegabytes));
}

std::optional<std::uint64_t> SpumuxBytesWritten(std::string_view line) {
  constexpr std::string_view kStart = "INFO: ";
  if (!line.starts_with(kStart)) return std::nullopt;
  line.remove_prefix(kStart.size());
  // Being unsigned, the type makes a minus sign fail.
  const auto bytes = LeadingNumber<std::uint64_t>(line);
  if (!bytes || line != " bytes of data written") return std::nullopt;
  return bytes;
}

}  // namespace dvdauthor
