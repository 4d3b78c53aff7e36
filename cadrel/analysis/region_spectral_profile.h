// Short-time spectral frames of a track region, read by the planner.
#pragma once

#include <cstdint>
#include <vector>

#include "cadrel/analysis/spectrum_analyzer.h"
#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/types/beat_grid.h"

namespace cadrel {

struct ProfileFrame {
  double time = 0.0;      // s, centre of the frame in the track
  float rms = 0.0f;       // of the mono samples, full scale 1.0
  float low = 0.0f;       // summed magnitudes of the low band
  float mid = 0.0f;       // of the mid band
  float high = 0.0f;      // of the high band
  float centroid = 0.0f;  // Hz
  float flux = 0.0f;      // mean positive magnitude change
};

struct SpectralProfile {
  std::vector<ProfileFrame> frames;   // in time order
  std::uint32_t beats_per_bar = 4;    // 1..16, estimated from the downbeats
  std::uint32_t bars_per_phrase = 4;  // at least 1
};

// Frames of [start, start + duration) seconds of the buffer, with the
// analyzer as working memory. Reads bass_crossover_hz, mid_crossover_hz and
// bars_per_phrase of the configuration; frame length and step come from the
// analyzer. A region outside the track or shorter than a frame gives no
// frames.
SpectralProfile spectral_profile(SpectrumAnalyzer& analyzer, const AudioBuffer& buffer,
                                 const BeatGrid& grid, double start, double duration,
                                 const TransitionConfig& config);

}  // namespace cadrel
