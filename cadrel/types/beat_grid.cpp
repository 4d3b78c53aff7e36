/*
 * Validates beat grids and answers the planner's lookups on them. Both lookups binary-search the
 * time lists, so they rely on the strict ordering that validate checks.
 */
#include "cadrel/types/beat_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cadrel/format.h"

namespace cadrel {

Result<void> BeatGrid::validate() const {
  if (!(std::isfinite(bpm) && bpm > 0.0f))
    return std::unexpected(CadrelError::invalid_beat_analysis(
        format_text("bpm must be finite and positive, got {}", bpm)));
  if (auto checked = validate_beat_times(beats, "beats"); !checked) return checked;
  return validate_beat_times(downbeats, "downbeats");
}

Result<void> validate_beat_times(std::span<const double> times, std::string_view name) {
  // Starting below every value means the first entry faces only the finite and non-negative test.
  double previous = -std::numeric_limits<double>::infinity();
  for (std::size_t index = 0; index < times.size(); ++index) {
    const double value = times[index];
    if (!std::isfinite(value) || value < 0.0)
      return std::unexpected(CadrelError::invalid_beat_analysis(
          format_text("{}[{}] must be finite and non-negative, got {}", name, index, value)));
    // Using >= rejects duplicates as well as backward steps: 1.0 followed by 1.0 fails at index 1.
    if (previous >= value)
      return std::unexpected(CadrelError::invalid_beat_analysis(
          format_text("{} must be strictly increasing, but [{}] = {} follows {}", name, index,
                      value, previous)));
    previous = value;
  }
  return ok();
}

std::vector<double> anchors_between(const BeatGrid& grid, double lo, double hi) {
  for (const std::vector<double>* times : {&grid.downbeats, &grid.beats}) {
    auto first = std::lower_bound(times->begin(), times->end(), lo);
    auto last = std::upper_bound(first, times->end(), hi);
    // An empty range falls through to the beats and then to {lo}. This includes lo > hi, where
    // upper_bound stops at first.
    if (first < last) return std::vector<double>(first, last);
  }
  return {lo};
}

std::optional<double> nearest_beat(const BeatGrid& grid, double t) {
  const std::vector<double>& beats = grid.beats;
  if (beats.empty()) return std::nullopt;
  auto after = std::lower_bound(beats.begin(), beats.end(), t);
  if (after == beats.begin()) return beats.front();
  if (after == beats.end()) return beats.back();
  // Times outside the grid take the first or last beat. With beats at 1 and 2, t = 1.6 gives 2,
  // and t = 1.5 ties and keeps 1.
  const double later = *after;
  const double earlier = *(after - 1);
  // Equal distances keep the earlier beat.
  return (later - t < t - earlier) ? later : earlier;
}

}  // namespace cadrel
