/*
 * Turns the energy curve, its band curves and the vocal mask into one TransitionFeatureFrame per
 * curve point. A first pass gathers energy, low-band level, vocal level and, when a flux series is
 * given, the flux entry nearest each point in time. A second pass derives novelty from the change
 * between each point's neighbours and stability from the spread of a window of up to five points.
 * It then replaces the analysis's frame list in one move.
 */
#include "cadrel/analysis/transition_features.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace cadrel {

namespace {

constexpr double kEnergyWeight = 0.55;
constexpr double kLowWeight = 0.25;
constexpr double kVocalWeight = 0.2;
// Points of a flux value this quiet carry no transients worth counting.
constexpr double kTransientEnergyFloor = 0.1;

// Reads the energy of point i of a band curve, or `fallback` when that curve has fewer than i + 1
// points.
double energy_of(const std::vector<EnergyPoint>& curve, std::size_t i, double fallback) {
  return i < curve.size() ? curve[i].energy : fallback;
}

}  // namespace

void build_transition_feature_frames(std::span<const SpectralPoint> flux_series,
                                     TrackAnalysis& analysis) {
  const std::vector<EnergyPoint>& curve = analysis.energy_curve;
  const std::size_t n = curve.size();
  std::vector<TransitionFeatureFrame> frames;
  // With no energy curve the result is an empty frame list, and the flux series is never read.
  if (n == 0) {
    analysis.transition_feature_frames = std::move(frames);
    return;
  }

  std::vector<double> energy(n), low(n), vocal(n), transient(n, 0.0);
  // Each flux search is given the index matched for the previous point as its starting cursor, not
  // 0.
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < n; ++i) {
    energy[i] = curve[i].energy;
    low[i] = energy_of(analysis.low_energy_curve, i, 0.0);
    vocal[i] = i < analysis.vocal_activity_mask.size() ? analysis.vocal_activity_mask[i] : 0.0;
    if (flux_series.empty()) continue;
    cursor = nearest_series_index(flux_series, cursor, curve[i].time);
    // Quiet points keep a transient density of 0 even where the flux is high.
    if (energy[i] > kTransientEnergyFloor) transient[i] = flux_series[cursor].value;
  }

  frames.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Novelty compares the neighbours on either side of i, clamped at the ends. At i = 0 it
    // compares points 0 and 1, and on a one-point curve both indices are 0, so novelty is 0.
    // Example: energy 0.3 before and 0.9 after, with unchanged low and vocal levels, gives 0.55 *
    // 0.6 / 1.5 = 0.22. The sum is capped at 1.
    const std::size_t next = std::min(i + 1, n - 1);
    const std::size_t previous = i > 0 ? i - 1 : 0;
    const double novelty = std::min(
        1.0, kEnergyWeight * std::abs(energy[next] - energy[previous]) / kFeatureLevelRange +
                 kLowWeight * std::abs(low[next] - low[previous]) / kFeatureLevelRange +
                 kVocalWeight * std::abs(vocal[next] - vocal[previous]));

    // Mean absolute deviation over up to five points centred on i.
    const std::size_t from = i >= 2 ? i - 2 : 0;
    // The window is cut at the curve's ends, so the first point averages over points 0..2 and the
    // second over 0..3. `size` is never 0 because the window always holds i.
    const std::size_t to = std::min(i + 3, n);
    const auto size = static_cast<double>(to - from);
    double mean_energy = 0.0, mean_low = 0.0, mean_vocal = 0.0;
    for (std::size_t k = from; k < to; ++k) {
      mean_energy += energy[k];
      mean_low += low[k];
      mean_vocal += vocal[k];
    }
    mean_energy /= size;
    mean_low /= size;
    mean_vocal /= size;
    double spread_energy = 0.0, spread_low = 0.0, spread_vocal = 0.0;
    for (std::size_t k = from; k < to; ++k) {
      spread_energy += std::abs(energy[k] - mean_energy) / kFeatureLevelRange;
      spread_low += std::abs(low[k] - mean_low) / kFeatureLevelRange;
      spread_vocal += std::abs(vocal[k] - mean_vocal);
    }
    // Energy and low spreads are brought to 0..1 by kFeatureLevelRange, while the vocal mask
    // already lies in 0..1 and is weighed as it is. Stability is 1 minus this weighted mean
    // deviation, clamped, so a flat neighbourhood gives 1.
    const double spread = kEnergyWeight * spread_energy / size + kLowWeight * spread_low / size +
                          kVocalWeight * spread_vocal / size;

    frames.push_back(TransitionFeatureFrame{
        .time = curve[i].time,
        .energy = energy[i],
        .low = low[i],
        .mid = energy_of(analysis.mid_energy_curve, i, energy[i]),
        .high = energy_of(analysis.high_energy_curve, i, energy[i]),
        .vocal = vocal[i],
        .novelty = novelty,
        .transient_density = transient[i],
        .stability = 1.0 - std::min(1.0, std::max(0.0, spread)),
    });
  }
  analysis.transition_feature_frames = std::move(frames);
}

}  // namespace cadrel
