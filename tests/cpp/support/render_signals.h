// Synthesized fixtures shared by the render tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace cadrel::render_test {

inline std::vector<float> sine(std::uint64_t frames, double hz, double rate, float level = 0.5f) {
  std::vector<float> out(frames);
  for (std::uint64_t i = 0; i < frames; ++i)
    out[i] = level * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
  return out;
}

// Short 2 kHz bursts at every beat of `bpm` over a quiet 220 Hz bed.
inline std::vector<float> clicks(std::uint64_t frames, double bpm, double rate) {
  std::vector<float> out = sine(frames, 220.0, rate, 0.1f);
  const double beat = 60.0 / bpm * rate;
  for (double at = 0.0; at < static_cast<double>(frames); at += beat) {
    const auto start = static_cast<std::uint64_t>(std::llround(at));
    for (std::uint64_t k = 0; k < 300 && start + k < frames; ++k)
      out[start + k] += 0.8f * static_cast<float>(std::sin(2.0 * M_PI * 2000.0 * k / rate) *
                                                  std::exp(-static_cast<double>(k) / 60.0));
  }
  return out;
}

// Frame of the strongest sample-to-sample jump within [from, to): where a
// burst starts.
inline std::uint64_t sharpest_rise(const std::vector<float>& x, std::uint64_t from,
                                   std::uint64_t to) {
  std::uint64_t best_at = from;
  float best = -1.0f;
  for (std::uint64_t i = std::max<std::uint64_t>(from, 1); i < to && i < x.size(); ++i) {
    const float jump = std::fabs(x[i] - x[i - 1]);
    if (jump > best) {
      best = jump;
      best_at = i;
    }
  }
  return best_at;
}

// Frequency from zero crossings over [from, to).
inline double crossing_frequency(const std::vector<float>& x, std::uint64_t from, std::uint64_t to,
                                 double rate) {
  std::uint64_t crossings = 0;
  for (std::uint64_t i = from + 1; i < to; ++i)
    if ((x[i] >= 0.0f) != (x[i - 1] >= 0.0f)) ++crossings;
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(to - from) / rate);
}

}  // namespace cadrel::render_test
