/*
 * Scans the transition feature frames for local novelty peaks at or above the floor and turns each
 * one into a boundary candidate. A candidate moves to the nearest downbeat when that lies within a
 * beat (or 0.25 s) of the peak. Its confidence blends the novelty, the beat confidence and the
 * steadier of the mean stabilities in up to four frames on either side. Peaks within the merge
 * window of the last kept candidate replace it only when strictly stronger, and the scan stops
 * once 24 candidates are kept.
 */
#include "cadrel/analysis/structural_boundaries.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cadrel/analysis/phrases.h"
#include "cadrel/analysis/transition_features.h"

namespace cadrel {

namespace {

// A downbeat nearer than one beat (or a quarter second) is where the change
// really sits; farther off, the observed time stands.
constexpr double kLeastSnapSeconds = 0.25;
constexpr std::size_t kStabilityPoints = 4;

// Mean stability over frames [from, to), or 0 for an empty range.
double mean_stability(const std::vector<TransitionFeatureFrame>& frames, std::size_t from,
                      std::size_t to) {
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t k = from; k < to; ++k) sum += frames[k].stability;
  return sum / static_cast<double>(to - from);
}

}  // namespace

void find_structural_boundaries(TrackAnalysis& analysis) {
  const std::vector<TransitionFeatureFrame>& frames = analysis.transition_feature_frames;
  const std::size_t n = frames.size();
  // The snap tolerance is one beat but never below 0.25 s, so a tempo of 240 BPM or more (a 0.25 s
  // beat or shorter) still snaps within 0.25 s.
  const double tolerance = std::max(analysis.beat_interval, kLeastSnapSeconds);
  std::vector<StructuralBoundaryCandidate> candidates;

  // Starts at 1 and ends before n-1 because each peak needs both neighbours; fewer than three
  // frames yield no candidates.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const double v = frames[i].novelty;
    // The comparisons use >=, so a flat plateau yields several peaks in a row; the merge step
    // below folds them into one.
    if (!(v >= kBoundaryNoveltyFloor && v >= frames[i - 1].novelty && v >= frames[i + 1].novelty))
      continue;

    const double observed = frames[i].time;
    const double snapped =
        analysis.downbeats.empty() ? observed : nearest_downbeat(analysis.downbeats, observed);
    const double distance = std::abs(snapped - observed);
    const double before =
        mean_stability(frames, i >= kStabilityPoints ? i - kStabilityPoints : 0, i);
    const double after = mean_stability(frames, i + 1, std::min(i + 1 + kStabilityPoints, n));
    StructuralBoundaryCandidate candidate{
        .time = distance <= tolerance ? snapped : observed,
        .observed_time = observed,
        .confidence = std::min(1.0, std::max(0.0, 0.65 * v + 0.2 * analysis.beat_confidence +
                                                      0.15 * std::max(before, after))),
        .source = "detected-change",
        .novelty_peak = v,
        .energy_delta = std::abs(frames[i + 1].energy - frames[i - 1].energy) / kFeatureLevelRange,
        .low_delta = std::abs(frames[i + 1].low - frames[i - 1].low) / kFeatureLevelRange,
        .vocal_delta = std::abs(frames[i + 1].vocal - frames[i - 1].vocal),
        .stability_before = before,
        .stability_after = after,
        .downbeat_distance = distance,
    };

    // Measured on the possibly snapped time. A replacement takes over the kept slot's time, so
    // later peaks are compared with the replacement.
    if (!candidates.empty() && candidate.time - candidates.back().time < kBoundaryMergeSeconds) {
      if (v > candidates.back().novelty_peak) candidates.back() = std::move(candidate);
      continue;
    }
    candidates.push_back(std::move(candidate));
    if (candidates.size() == kMaxStructuralBoundaries) break;
  }
  analysis.structural_boundary_candidates = std::move(candidates);
}

}  // namespace cadrel
