/*
 * Turns the tool's progress lines into two percentages. Line recognises a report, parses its count
 * and stores it; Scanned and Written compute from that state when asked. The first valid write
 * report switches the object to the writing phase for good. Nothing here locks, so one thread at a
 * time may use an object.
 */
#include "outside/vcdimager/VcdProgress.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "outside/toolrun/ToolRun.h"

namespace vcdimager {

namespace {

// "<done>/<total>" at the start of text.
std::optional<std::pair<std::uint64_t, std::uint64_t>> Fraction(std::string_view text) {
  std::uint64_t done = 0, total = 0;
  const char* end = text.data() + text.size();
  auto first = std::from_chars(text.data(), end, done);
  // The end test comes before the slash is read, as a text of digits alone stops at the end.
  if (first.ec != std::errc() || first.ptr == end || *first.ptr != '/') return std::nullopt;
  auto second = std::from_chars(first.ptr + 1, end, total);
  if (second.ec != std::errc()) return std::nullopt;
  return std::make_pair(done, total);
}

// Splits "#<phase>[<tag>]: <rest>"; false for any other line.
bool Report(std::string_view line, std::string_view phase, std::string_view& tag,
            std::string_view& rest) {
  if (!line.starts_with('#') || line.substr(1, phase.size()) != phase) return false;
  line.remove_prefix(1 + phase.size());
  const std::size_t close = line.find("]: ");
  if (!line.starts_with('[') || close == std::string_view::npos) return false;
  // For "[seq1-movie]: 2324/206836" close is 11, so the tag is the 10 characters "seq1-movie" and
  // the rest starts at 14.
  tag = line.substr(1, close - 1);
  rest = line.substr(close + 3);
  return true;
}

}  // namespace

bool VcdProgress::Line(std::string_view line) {
  std::string_view tag, rest;
  if (Report(line, "scan", tag, rest)) {
    const auto fraction = Fraction(rest);
    if (!fraction) return false;
    auto item = items_.find(tag);
    if (item == items_.end()) item = items_.emplace(std::string(tag), Item{}).first;
    // Counts are running totals for one file, so a later report replaces the earlier one instead
    // of adding to it.
    item->second = {fraction->first, fraction->second};
    return true;
  }
  if (Report(line, "write", tag, rest)) {
    const auto fraction = Fraction(rest);
    if (!fraction) return false;
    writing_ = true;
    write_ = {fraction->first, fraction->second};
    return true;
  }
  return false;
}

int VcdProgress::Scanned() const {
  if (writing_) return 100;
  std::uint64_t done = 0, total = 0;
  for (const auto& [tag, item] : items_) {
    done += item.done;
    total += item.total;
  }
  // Files not yet reported have no entry, so the summed totals cover just those seen so far.
  return outside::RunningPercent(done, totalBytes_ != 0 ? totalBytes_ : total);
}

int VcdProgress::Written() const {
  // At least 1 once writing has begun: callers show a + b - 100 above 100,
  // so 100 + 0 would show the whole job done.
  return writing_ ? std::max(1, outside::RunningPercent(write_.done, write_.total)) : 0;
}

}  // namespace vcdimager
