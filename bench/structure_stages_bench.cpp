// The structure stages of the track analysis (intro, outro and phrases; mix
// points; transition feature frames and boundary candidates) over block
// levels alone, for a 4-minute track and for a 2-hour mix whose last 40 %
// alternates breakdowns and drops, so that every quiet block is an outro
// candidate that a later rise refuses: the outro scan's worst case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "cadrel/analysis/level_profile.h"
#include "cadrel/analysis/mix_points.h"
#include "cadrel/analysis/phrases.h"
#include "cadrel/analysis/structural_boundaries.h"
#include "cadrel/analysis/track_analysis.h"
#include "cadrel/analysis/transition_features.h"

namespace {

// 8 s breakdowns between 8 s drops, at 4 blocks per second.
cadrel::LevelProfile alternating_levels(double seconds) {
  cadrel::LevelProfile levels;
  const auto blocks = static_cast<std::uint64_t>(seconds * 4);
  for (std::uint64_t b = 0; b < blocks; ++b)
    levels.block_levels.push_back((b / 32) % 2 == 0 ? 0.5 : 0.05);
  levels.reference_level = 0.5;
  return levels;
}

cadrel::TrackAnalysis analysis_at_120(double seconds) {
  cadrel::TrackAnalysis analysis;
  analysis.duration = seconds;
  analysis.content_end_time = seconds;
  analysis.mix_out_time = seconds;
  analysis.beat_interval = 0.5;
  analysis.beat_confidence = 0.7;
  for (double t = 0.5; t < seconds; t += 2.0) analysis.downbeats.push_back(t);
  // The energy curve: at most 240 points, as the level stage builds it.
  const auto blocks = static_cast<std::uint64_t>(seconds * 4);
  const std::uint64_t step = std::max<std::uint64_t>(1, (blocks + 239) / 240);
  for (double t = 0; t < seconds; t += 0.25 * static_cast<double>(step)) {
    const double energy = std::fmod(t, 16.0) < 8.0 ? 1.0 : 0.1;
    analysis.energy_curve.push_back({t, energy});
    analysis.low_energy_curve.push_back({t, energy});
    analysis.mid_energy_curve.push_back({t, energy});
    analysis.high_energy_curve.push_back({t, energy});
    analysis.vocal_activity_mask.push_back(0.0);
  }
  return analysis;
}

void BM_StructureStages(benchmark::State& state) {
  const double seconds = static_cast<double>(state.range(0));
  const cadrel::LevelProfile levels = alternating_levels(seconds);
  const cadrel::TrackAnalysis prepared = analysis_at_120(seconds);
  std::vector<cadrel::SpectralPoint> flux;
  for (double t = 0; t < seconds; t += 0.65) flux.push_back({t, 0.3});
  for (auto _ : state) {
    cadrel::TrackAnalysis analysis = prepared;
    cadrel::find_phrases(levels, analysis);
    cadrel::find_mix_points(levels, analysis);
    cadrel::build_transition_feature_frames(flux, analysis);
    cadrel::find_structural_boundaries(analysis);
    benchmark::DoNotOptimize(analysis.structural_boundary_candidates.data());
  }
}
BENCHMARK(BM_StructureStages)->Arg(240)->Arg(7200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
