// The low, mid and high band curves of the track analysis: a spectral band
// series placed on the grid of the energy curve, relative to the series'
// 0.85 quantile.
#pragma once

#include <span>
#include <vector>

#include "cadrel/analysis/spectral_frames.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// One point per grid point, with the grid's times. A point takes the series
// entry nearest in time (the earlier on a tie) divided by the series' 0.85
// quantile, clamped to 0..1.5; it is 0 where the grid's energy is 0.1 or
// less, where that quantile is not above 1e-9, and everywhere for an empty
// series.
std::vector<EnergyPoint> band_curve_on_grid(std::span<const EnergyPoint> grid,
                                            std::span<const SpectralPoint> series);

}  // namespace cadrel
