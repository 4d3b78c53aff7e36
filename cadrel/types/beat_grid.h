// One track's beat grid: beat and downbeat times with the tempo, and the
// queries the planner makes of it.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "cadrel/error.h"

namespace cadrel {

struct BeatGrid {
  std::vector<double> beats;      // seconds, strictly increasing
  std::vector<double> downbeats;  // seconds, strictly increasing
  float bpm = 0.0f;               // finite, above 0

  // bpm, then beats, then downbeats; the first failure is returned as
  // InvalidBeatAnalysis. Never changes the grid.
  Result<void> validate() const;
};

// Every value finite, not below 0 and above the one before it; `name` labels
// the list in the message.
Result<void> validate_beat_times(std::span<const double> times, std::string_view name);

// The downbeats in [lo, hi], else the beats in [lo, hi], else {lo}. Never empty.
std::vector<double> anchors_between(const BeatGrid& grid, double lo, double hi);

// The beat closest to t (ties go to the earlier beat); absent without beats.
std::optional<double> nearest_beat(const BeatGrid& grid, double t);

}  // namespace cadrel
