// Statistics of a spectral profile's frames inside one time window: the
// figures candidate scoring compares between the two tracks.
#pragma once

#include <span>

#include "cadrel/analysis/region_spectral_profile.h"

namespace cadrel {

struct WindowFeatures {
  float level_db = -120.0f;       // of the window's mean-square rms; -120 for silence
  float low_share = 1.0f / 3.0f;  // each band's share of the summed band magnitudes
  float mid_share = 1.0f / 3.0f;
  float high_share = 1.0f / 3.0f;
  float centroid = 0.0f;       // Hz, weighted by each frame's band total
  float onset_density = 0.0f;  // fraction of frames whose flux is an outlier
  float level_slope = 0.0f;    // dB per second, least squares over the frames
};

// Features of the frames with start <= time <= end (`frames` in time order);
// the empty value above when no frame lies there or the window is reversed.
// `onset_threshold` is in standard deviations of the flux. Never fails.
WindowFeatures compute_window_features(std::span<const ProfileFrame> frames, double start,
                                       double end, float onset_threshold);

}  // namespace cadrel
