// Synthesized tracks, grids and profiles shared by the planner tests, and
// the comparison of filter lanes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "cadrel/analysis/region_spectral_profile.h"
#include "cadrel/audio/audio_buffer.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/planner/candidate_search.h"
#include "cadrel/planner/output_layout.h"
#include "cadrel/types/beat_grid.h"
#include "cadrel/types/region_constraint.h"
#include "tests/cpp/cadrel/dsp/envelope_expectations.h"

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

// A mono track of sines given as (frequency Hz, peak amplitude).
inline AudioBuffer sine_track(double seconds,
                              std::initializer_list<std::pair<float, float>> partials,
                              std::uint32_t rate = 16000) {
  const auto frames = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(frames, 0.0f);
  for (const auto& [frequency, amplitude] : partials)
    for (std::size_t index = 0; index < frames; ++index)
      samples[index] +=
          amplitude *
          static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(index) / rate));
  std::vector<std::vector<float>> channels;
  channels.push_back(std::move(samples));
  return AudioBuffer::create(std::move(channels), rate).value();
}

// A 1 kHz mono sine `db` below full scale: about -3.01 - db LUFS heard on
// one channel.
inline AudioBuffer tone(float db, double seconds, std::uint32_t rate = 16000) {
  return sine_track(seconds, {{1000.0f, std::pow(10.0f, -db / 20.0f)}}, rate);
}

// The same mono track with its samples from `from` seconds on scaled by
// `factor`.
inline AudioBuffer scaled_from(const AudioBuffer& audio, double from, float factor) {
  std::vector<float> samples = audio.channels[0];
  for (auto index = static_cast<std::size_t>(from * audio.sample_rate); index < samples.size();
       ++index)
    samples[index] *= factor;
  std::vector<std::vector<float>> channels;
  channels.push_back(std::move(samples));
  return AudioBuffer::create(std::move(channels), audio.sample_rate).value();
}

// Frames every `step` seconds over [from, to] with the same band figures.
inline SpectralProfile steady_profile(double from, double to, double step, float rms, float low,
                                      float mid, float high, float centroid) {
  SpectralProfile profile;
  for (double time = from; time <= to; time += step)
    profile.frames.push_back({time, rms, low, mid, high, centroid, 0.0f});
  return profile;
}

// The planner's inputs over a scene's tracks, grids and constraints (its
// members outgoing_audio, incoming_audio, outgoing_grid, incoming_grid and
// constraints), with the given profiles and output layout.
template <typename Scene>
PlannerInputs planner_inputs(const Scene& scene, const SpectralProfile& outgoing_profile,
                             const SpectralProfile& incoming_profile, OutputLayout output) {
  return {scene.outgoing_audio, scene.incoming_audio, scene.outgoing_grid, scene.incoming_grid,
          outgoing_profile,     incoming_profile,     scene.constraints,   output};
}

// Filter lanes alike to the last field, lane by lane.
inline void expect_same_lanes(const std::vector<FilterLane>& actual,
                              const std::vector<FilterLane>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t index = 0; index < actual.size(); ++index) {
    SCOPED_TRACE(index);
    expect_points(actual[index].cutoff, expected[index].cutoff);
    ASSERT_EQ(actual[index].amount.has_value(), expected[index].amount.has_value());
    if (actual[index].amount) expect_points(*actual[index].amount, *expected[index].amount);
    EXPECT_EQ(actual[index].q, expected[index].q);
    EXPECT_EQ(actual[index].gain_db, expected[index].gain_db);
    EXPECT_EQ(actual[index].kind, expected[index].kind);
  }
}

}  // namespace cadrel::testing
