// First half of stage 13 of the track analysis: one transition feature frame
// per energy-curve point, with the point's energy, band levels and vocal
// level, how much they change across it (novelty), the spectral flux there
// (transient density) and how steady its neighbourhood is (stability).
#pragma once

#include <span>

#include "cadrel/analysis/spectral_frames.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// Energies and band levels run from 0 to 1.5; their changes are divided by
// this to bring them to 0..1 before they are weighed against vocal levels.
inline constexpr double kFeatureLevelRange = 1.5;

// Sets transition_feature_frames from energy_curve, low/mid/high_energy_curve
// and vocal_activity_mask; empty when the energy curve is. A band curve or
// mask shorter than the energy curve reads as 0 (low, vocal) or as the
// point's energy (mid, high) beyond its end. The transient density is the
// flux entry nearest in time, on points whose energy exceeds 0.1, else 0.
void build_transition_feature_frames(std::span<const SpectralPoint> flux_series,
                                     TrackAnalysis& analysis);

}  // namespace cadrel
