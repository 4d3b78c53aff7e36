// The engine's measurements of a track region: the spectral profile of the
// searchable region (45 s of stereo at 44.1 kHz, as a render job computes
// per track) and the window loudness of a 16 s transition window; and the
// per-frame envelope evaluation the gain automation runs over a transition.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cadrel/analysis/region_spectral_profile.h"
#include "cadrel/analysis/window_loudness.h"
#include "cadrel/dsp/automation.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/engine/transition_engine.h"

namespace {

constexpr std::uint32_t kRate = 44100;

// A chord under a slow swell, different on each channel.
const cadrel::AudioBuffer& stereo_track(double seconds) {
  static const cadrel::AudioBuffer buffer = [seconds] {
    std::vector<std::vector<float>> channels(2, std::vector<float>(seconds * kRate));
    for (std::size_t i = 0; i < channels[0].size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double gain = 0.2 + 0.1 * std::sin(0.3 * t);
      const double w = 2 * std::numbers::pi * t;
      channels[0][i] = static_cast<float>(gain * (std::sin(w * 110) + std::sin(w * 660)));
      channels[1][i] = static_cast<float>(gain * (std::sin(w * 220) + std::sin(w * 3300)));
    }
    return *cadrel::AudioBuffer::create(std::move(channels), kRate);
  }();
  return buffer;
}

void SpectralProfile45s(benchmark::State& state) {
  const cadrel::AudioBuffer& track = stereo_track(60.0);
  const cadrel::BeatGrid grid{{}, {0, 2, 4, 6, 8}, 120.0f};
  auto engine = cadrel::create_engine(cadrel::default_transition_config(false));
  for (auto _ : state) {
    auto profile =
        cadrel::spectral_profile(engine->analyzer, track, grid, 10.0, 45.0, engine->config);
    benchmark::DoNotOptimize(profile.frames.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(45.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(SpectralProfile45s)->Unit(benchmark::kMillisecond);

void WindowLoudness16s(benchmark::State& state) {
  const cadrel::AudioBuffer& track = stereo_track(60.0);
  for (auto _ : state) {
    auto loudness = cadrel::measure_window_loudness(track, 20.0, 16.0, 2);
    benchmark::DoNotOptimize(loudness);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(16.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(WindowLoudness16s)->Unit(benchmark::kMillisecond);

// One evaluation per output frame of a 16 s transition, carrying the segment
// index forward, over the filtered blend's low-pass sweep (logistic segment).
void EnvelopePerFrame16s(benchmark::State& state) {
  const auto lanes = cadrel::build_filter_lanes(cadrel::TransitionStrategy::FilteredBlend,
                                                cadrel::default_transition_config(false));
  const auto& points = lanes.outgoing[0].cutoff;
  const std::size_t frames = 16 * kRate;
  for (auto _ : state) {
    std::size_t segment = 0;
    float sum = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(frames - 1);
      segment = cadrel::advance_segment(points, segment, t);
      sum += cadrel::evaluate_points(points, segment, t);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(EnvelopePerFrame16s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
