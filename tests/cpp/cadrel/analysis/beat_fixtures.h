// Synthesized drum patterns for the onset, tempo and beat tests: a deep kick
// on the first beat of every bar, a higher drum on the other beats, a click
// on every beat and a hat on every off-beat, at a known tempo and sample rate.
// Also hand-set downbeat grids for the stages that read them.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace cadrel::testing {

struct DrumPattern {
  double bpm = 120;
  double sample_rate = 44100;
  double seconds = 20;
  double first_beat = 0.5;   // seconds of silence before the first kick
  double click_level = 0.5;  // the attack of every beat
  double hat_level = 0.03;
};

inline void add_decaying_sine(std::vector<float>& out, std::uint64_t start, double sample_rate,
                              double hz, double amplitude, double decay_seconds) {
  const auto length = static_cast<std::uint64_t>(6 * decay_seconds * sample_rate);
  for (std::uint64_t i = 0; i < length && start + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / sample_rate;
    out[start + i] += static_cast<float>(amplitude * std::exp(-t / decay_seconds) *
                                         std::sin(6.283185307179586 * hz * t));
  }
}

// Time of each kick, seconds.
inline std::vector<double> beat_times(const DrumPattern& pattern) {
  std::vector<double> times;
  const double period = 60.0 / pattern.bpm;
  for (double t = pattern.first_beat; t < pattern.seconds - 0.05; t += period) times.push_back(t);
  return times;
}

inline std::vector<float> drum_pattern(const DrumPattern& pattern) {
  std::vector<float> out(static_cast<std::uint64_t>(pattern.seconds * pattern.sample_rate), 0.0f);
  const std::vector<double> beats = beat_times(pattern);
  const double period = 60.0 / pattern.bpm;
  for (std::size_t b = 0; b < beats.size(); ++b) {
    const auto at = static_cast<std::uint64_t>(std::llround(beats[b] * pattern.sample_rate));
    const bool bar_start = b % 4 == 0;
    // Only the bar's first beat reaches below 150 Hz, the onset low band.
    add_decaying_sine(out, at, pattern.sample_rate, bar_start ? 55.0 : 330.0,
                      bar_start ? 0.9 : 0.35, 0.06);
    add_decaying_sine(out, at, pattern.sample_rate, 3000.0, pattern.click_level, 0.004);
    const auto offbeat =
        static_cast<std::uint64_t>(std::llround((beats[b] + period / 2) * pattern.sample_rate));
    add_decaying_sine(out, offbeat, pattern.sample_rate, 7000.0, pattern.hat_level, 0.01);
  }
  return out;
}

// One-sample clicks of 1.0 every period from 0.25 s on.
inline std::vector<float> clicks_every(double period_seconds, double sample_rate, double seconds) {
  std::vector<float> out(static_cast<std::uint64_t>(seconds * sample_rate), 0.0f);
  for (double t = 0.25; t < seconds; t += period_seconds) {
    const auto at = static_cast<std::uint64_t>(std::llround(t * sample_rate));
    if (at < out.size()) out[at] = 1.0f;
  }
  return out;
}

// Downbeats every `bar` seconds from `first` while below `until`.
inline std::vector<double> downbeats_every(double first, double bar, double until) {
  std::vector<double> out;
  for (int k = 0; first + k * bar < until; ++k) out.push_back(first + k * bar);
  return out;
}

}  // namespace cadrel::testing
