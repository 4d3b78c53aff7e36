/*
 * Derives one track-wide vocal probability from the spectral summary, and spreads per-frame vocal
 * scores over the energy-curve grid, damped where the track is quiet.
 */
#include "cadrel/analysis/vocal_activity.h"

#include <cmath>

namespace cadrel {

double track_vocal_probability(const SpectralSummary& summary) {
  // With fewer than two accepted frames the flatness total is divided by 1, so it is used as it
  // stands.
  const double frames = summary.accepted_frames >= 2 ? summary.accepted_frames : 1.0;
  return vocal_score(summary.low_total, summary.mid_total, summary.high_total,
                     summary.flatness_total / frames);
}

std::vector<double> vocal_activity_mask(std::span<const EnergyPoint> grid,
                                        std::span<const SpectralPoint> vocal_series,
                                        double vocal_probability) {
  std::vector<double> mask;
  mask.reserve(grid.size());
  std::size_t cursor = 0;
  for (const EnergyPoint& point : grid) {
    double value = vocal_probability;
    if (!vocal_series.empty()) {
      cursor = nearest_series_index(vocal_series, cursor, point.time);
      value = vocal_series[cursor].value;
    }
    // Example: a frame value of 0.8 on a grid point with energy 0.2 gives 0.8 * 0.3 = 0.24. The
    // product is then clamped to 0..1.
    const double factor = point.energy > 0.25 ? 1.0 : 0.3;
    mask.push_back(std::fmin(1.0, std::fmax(0.0, value * factor)));
  }
  return mask;
}

}  // namespace cadrel
