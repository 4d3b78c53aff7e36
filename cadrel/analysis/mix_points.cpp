#include "cadrel/analysis/mix_points.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cadrel/analysis/phrases.h"

namespace cadrel {

namespace {

constexpr double kBeatsToDrop = 32.0;
// Mixing in later than this (or than 28 % of the content) leaves too little
// of the incoming track's first half to blend over.
constexpr double kLatestMixInSeconds = 36.0;
constexpr double kLatestMixInShare = 0.28;
// A main drop only counts in the first 40 % of the content.
constexpr double kLatestMainDropShare = 0.4;

// A time computed as a downbeat (the first downbeat plus whole beats) may
// land a fraction of a millisecond before the tracked downbeat, whose beats
// the tracker corrects one by one; this much lateness still counts as "at",
// or a clean track would lose a whole bar.
constexpr double kDownbeatSnapToleranceSeconds = 0.005;

double clamp_unit(double value) { return std::min(1.0, std::max(0.0, value)); }

// The last downbeat at or before t + the tolerance, or the first downbeat
// when none is.
double downbeat_at_or_before_within_tolerance(std::span<const double> downbeats, double t) {
  return downbeat_at_or_before(downbeats, t + kDownbeatSnapToleranceSeconds);
}

}  // namespace

double drop_target(const TrackAnalysis& analysis) {
  return analysis.beat_interval > 0
             ? phrase_anchor(analysis) + kBeatsToDrop * analysis.beat_interval
             : analysis.intro_end_time;
}

void find_mix_points(const LevelProfile& levels, TrackAnalysis& analysis) {
  const double audible = analysis.audible_start_time;
  const double content_end = analysis.content_end_time;
  const std::span<const double> downbeats = analysis.downbeats;
  const double drop = drop_target(analysis);

  const double hi =
      std::max(audible, std::min(kLatestMixInShare * content_end, kLatestMixInSeconds));
  double t = std::min(drop, hi);
  if (!downbeats.empty()) {
    // A downbeat just past the bound would be clamped off the grid; the
    // exact rule keeps the mix-in on a downbeat there.
    const double snapped = downbeat_at_or_before_within_tolerance(downbeats, t);
    t = snapped > hi ? downbeat_at_or_before(downbeats, t) : snapped;
  }
  analysis.mix_in_time = std::min(hi, std::max(audible, t));

  // Blocks past the end give an empty window, so the index may be capped
  // there before the window is added.
  const std::uint64_t block =
      std::min<std::uint64_t>(block_index(analysis.mix_in_time), levels.block_levels.size());
  const double level =
      clamp_unit(mean_level(levels.block_levels, block, block + kRiseWindowBlocks) /
                 std::max(levels.reference_level, 1e-6));
  analysis.mix_in_confidence = clamp_unit(0.65 * analysis.beat_confidence + 0.35 * level);

  std::vector<MixCandidate> mix_in{{audible, 0.8, "pickup"}};
  if (analysis.mix_in_time > audible + 0.1)
    mix_in.push_back({analysis.mix_in_time, 0.9, "intro_drop"});
  if (drop > analysis.mix_in_time + 0.5 && drop < kLatestMainDropShare * content_end) {
    const double time =
        downbeats.empty() ? drop : downbeat_at_or_before_within_tolerance(downbeats, drop);
    mix_in.push_back({time, 0.95, "main_drop"});
  }

  std::vector<MixCandidate> mix_out;
  const double cliff = analysis.mix_out_time;
  if (cliff > 0 && cliff < content_end - 1) mix_out.push_back({cliff, 0.95, "energy_cliff"});
  mix_out.push_back({analysis.outro_start_time, 0.9, "outro_start"});
  mix_out.push_back({content_end, 0.75, "content_end"});

  analysis.mix_in_candidates = std::move(mix_in);
  analysis.mix_out_candidates = std::move(mix_out);
}

}  // namespace cadrel
