/*
 * Cuts a track into 0.25 s blocks, measures each block's RMS, and derives the floor and reference
 * levels from quantiles, then the audible and quiet thresholds from those two.
 */
#include "cadrel/analysis/level_profile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "cadrel/analysis/level_rms.h"
#include "cadrel/saturating.h"
#include "cadrel/total_order.h"

namespace cadrel {

double quantile(std::span<const double> values, double q) {
  if (values.empty()) return 0.0;
  std::vector<double> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end(), total_order_less);
  const double level = std::clamp(q, 0.0, 1.0);
  // Example: 9 values with q 0.85 give floor(8 * 0.85) = 6, the seventh smallest.
  const std::uint64_t index =
      saturating_u64(std::floor(static_cast<double>(sorted.size() - 1) * level));
  return sorted[std::min<std::uint64_t>(index, sorted.size() - 1)];
}

LevelProfile build_level_profile(std::span<const float> samples, double sample_rate) {
  LevelProfile profile;
  const std::uint64_t block =
      std::max<std::uint64_t>(1, saturating_u64(kLevelBlockSeconds * sample_rate));
  profile.block_levels = chunk_rms(samples, block);
  // Keeps the profile's rule of at least one block, so the quantiles and later stages never see an
  // empty list.
  if (profile.block_levels.empty()) profile.block_levels.push_back(0.0);
  profile.floor_level = quantile(profile.block_levels, 0.05);
  profile.reference_level = quantile(profile.block_levels, 0.85);
  const double floor = profile.floor_level;
  const double reference = profile.reference_level;
  // Example: floor 0.01 and reference 0.2 give an audible threshold of 0.026 and a quiet threshold
  // of 0.0065.
  profile.audible_threshold =
      std::max(0.1 * reference, std::max(0.0025, std::min(2.6 * floor, 0.28 * reference)));
  profile.quiet_threshold =
      std::max(0.0015, std::min(0.25 * profile.audible_threshold, 0.04 * reference));
  return profile;
}

}  // namespace cadrel
