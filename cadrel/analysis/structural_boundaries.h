// Second half of stage 13 of the track analysis: structural boundary
// candidates at the novelty peaks of the transition feature frames, snapped
// to the nearest downbeat when one lies within a beat.
#pragma once

#include <cstddef>

#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

inline constexpr std::size_t kMaxStructuralBoundaries = 24;
// Peaks closer than this to the last kept candidate are one change: the
// stronger stays, the earlier on equal novelty.
inline constexpr double kBoundaryMergeSeconds = 4.0;
// The least novelty that counts as a change.
inline constexpr double kBoundaryNoveltyFloor = 0.14;

// Sets structural_boundary_candidates from transition_feature_frames: at most
// 24, in time order, each with source "detected-change". Reads beat_interval,
// beat_confidence and downbeats.
void find_structural_boundaries(TrackAnalysis& analysis);

}  // namespace cadrel
