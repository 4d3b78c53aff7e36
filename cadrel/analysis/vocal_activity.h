// Vocal activity of the track analysis: no trained model, the logistic band
// balance of the spectral frames (vocal_score) applied to the whole track and
// placed on the energy-curve grid.
#pragma once

#include <span>
#include <vector>

#include "cadrel/analysis/spectral_frames.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// vocal_score of the band totals with the mean flatness of the accepted
// frames. About 0.08 when no frame was accepted.
double track_vocal_probability(const SpectralSummary& summary);

// One value in 0..1 per grid point: the vocal-likeness of the nearest
// spectral frame (the earlier on a tie), or `vocal_probability` when there
// is none, scaled by 0.3 where the grid's energy is 0.25 or less.
std::vector<double> vocal_activity_mask(std::span<const EnergyPoint> grid,
                                        std::span<const SpectralPoint> vocal_series,
                                        double vocal_probability);

}  // namespace cadrel
