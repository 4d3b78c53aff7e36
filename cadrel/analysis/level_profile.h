// The 0.25 s block levels of a track with their quantiles and thresholds:
// built once near the start of the track analysis and read by every later
// stage.
#pragma once

#include <span>
#include <vector>

namespace cadrel {

// Length of one level block: block b lies at b x kLevelBlockSeconds. The
// stages that turn block indices into times, and times back into blocks,
// read it here so that they agree with the profile.
inline constexpr double kLevelBlockSeconds = 0.25;

struct LevelProfile {
  std::vector<double> block_levels;  // RMS of each consecutive block; at least one
  double floor_level = 0;            // 0.05 quantile of block_levels
  double reference_level = 0;        // 0.85 quantile of block_levels
  // max(0.1*reference, max(0.0025, min(2.6*floor, 0.28*reference)))
  double audible_threshold = 0;
  // max(0.0015, min(0.25*audible, 0.04*reference)); always below audible_threshold
  double quiet_threshold = 0;
};

// The element at floor((count - 1) * clamp(q, 0, 1)) of a sorted copy of the
// values (IEEE total order); 0 for no values. The input is not changed.
double quantile(std::span<const double> values, double q);

// Block length max(1, floor(kLevelBlockSeconds * sample_rate)) samples, the
// last block possibly short. Expects a non-empty track and a rate checked by
// the input step of the analysis.
LevelProfile build_level_profile(std::span<const float> samples, double sample_rate);

}  // namespace cadrel
