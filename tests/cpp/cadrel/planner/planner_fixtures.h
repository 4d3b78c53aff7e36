// Synthesized tracks, grids and profiles shared by the planner tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "cadrel/analysis/region_spectral_profile.h"
#include "cadrel/audio/audio_buffer.h"
#include "cadrel/types/beat_grid.h"
#include "cadrel/types/region_constraint.h"

namespace cadrel::testing {

// Beats every 60/bpm s from `first` up to (not including) `length`, a
// downbeat on every `beats_per_bar`-th beat.
inline BeatGrid regular_grid(float bpm, double length, int beats_per_bar = 4, double first = 0.0) {
  BeatGrid grid;
  grid.bpm = bpm;
  const double period = 60.0 / static_cast<double>(bpm);
  for (std::int64_t index = 0;; ++index) {
    const double time = first + static_cast<double>(index) * period;
    if (time >= length) break;
    grid.beats.push_back(time);
    if (index % beats_per_bar == 0) grid.downbeats.push_back(time);
  }
  return grid;
}

// A silent mono track; the search reads only its length.
inline AudioBuffer silent_track(double seconds, std::uint32_t rate = 1000) {
  return AudioBuffer::silence(1, static_cast<std::uint64_t>(std::llround(seconds * rate)), rate)
      .value();
}

// Frames every `step` seconds over [from, to] with the same band figures.
inline SpectralProfile steady_profile(double from, double to, double step, float rms, float low,
                                      float mid, float high, float centroid) {
  SpectralProfile profile;
  for (double time = from; time <= to; time += step)
    profile.frames.push_back({time, rms, low, mid, high, centroid, 0.0f});
  return profile;
}

}  // namespace cadrel::testing
