// The level stages of the track analysis on a 4-minute 44.1 kHz mono track:
// block levels, audible start, content end, energy cliff, loudness figures
// and the energy curve. They read every sample about three times, so their
// cost is the passes over the samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "cadrel/analysis/level_profile.h"
#include "cadrel/analysis/level_stages.h"
#include "cadrel/analysis/track_analysis.h"

namespace {

constexpr double kRate = 44100;
constexpr double kSeconds = 240;

// A sine under a slow swell, with a quiet intro, a break at 60 % and a fade.
const std::vector<float>& track() {
  static const std::vector<float> samples = [] {
    std::vector<float> out(static_cast<std::size_t>(kRate * kSeconds));
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      double gain = 0.3 + 0.2 * std::sin(0.05 * t);
      if (t < 4) gain *= t / 4;
      if (t > 144 && t < 146) gain = 0.0005;
      if (t > 230) gain *= (kSeconds - t) / 10;
      out[i] = static_cast<float>(gain * std::sin(2 * 3.141592653589793 * 110 * t));
    }
    return out;
  }();
  return samples;
}

void BM_LevelStages(benchmark::State& state) {
  const std::vector<float>& samples = track();
  for (auto _ : state) {
    cadrel::TrackAnalysis analysis;
    analysis.duration = kSeconds;
    const cadrel::LevelProfile levels = cadrel::build_level_profile(samples, kRate);
    cadrel::find_audible_start(levels, analysis);
    cadrel::find_content_end(levels, analysis);
    cadrel::find_mix_out(samples, kRate, levels, analysis);
    cadrel::measure_loudness(samples, kRate, levels, analysis);
    cadrel::build_energy_curve(levels, analysis);
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(BM_LevelStages)->Unit(benchmark::kMillisecond);

void BM_BlockLevels(benchmark::State& state) {
  const std::vector<float>& samples = track();
  for (auto _ : state) benchmark::DoNotOptimize(cadrel::build_level_profile(samples, kRate));
}
BENCHMARK(BM_BlockLevels)->Unit(benchmark::kMillisecond);

void BM_EnergyCliff(benchmark::State& state) {
  const std::vector<float>& samples = track();
  cadrel::TrackAnalysis prepared;
  prepared.duration = kSeconds;
  const cadrel::LevelProfile levels = cadrel::build_level_profile(samples, kRate);
  cadrel::find_content_end(levels, prepared);
  for (auto _ : state) {
    cadrel::TrackAnalysis analysis = prepared;
    cadrel::find_mix_out(samples, kRate, levels, analysis);
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(BM_EnergyCliff)->Unit(benchmark::kMillisecond);

void BM_Loudness(benchmark::State& state) {
  const std::vector<float>& samples = track();
  cadrel::TrackAnalysis prepared;
  prepared.duration = kSeconds;
  const cadrel::LevelProfile levels = cadrel::build_level_profile(samples, kRate);
  cadrel::find_audible_start(levels, prepared);
  cadrel::find_content_end(levels, prepared);
  for (auto _ : state) {
    cadrel::TrackAnalysis analysis = prepared;
    cadrel::measure_loudness(samples, kRate, levels, analysis);
    benchmark::DoNotOptimize(analysis);
  }
}
BENCHMARK(BM_Loudness)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
