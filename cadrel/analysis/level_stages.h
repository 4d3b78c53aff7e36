// The level stages of the track analysis: audible start and pickup
// confidence, content end, energy cliff and mix-out time, loudness figures
// and the energy curve. Each reads the LevelProfile and writes its own fields
// of the TrackAnalysis; none fails on short, silent or hostile input.
#pragma once

#include <span>
#include <vector>

#include "cadrel/analysis/level_profile.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// Sets audible_start_time, pickup_time and pickup_confidence from the first
// 1.5 s window of blocks that is loud enough; all stay 0 when none is.
void find_audible_start(const LevelProfile& levels, TrackAnalysis& analysis);

// Sets content_end_time from the last block above the quiet threshold, or,
// when that lies within 0.35 s of the duration, from a backward window scan.
// Reads analysis.duration.
void find_content_end(const LevelProfile& levels, TrackAnalysis& analysis);

// RMS per 0.05 s frame: hop max(1, floor(0.05 * sample_rate)) samples, the
// last frame possibly short.
std::vector<double> fine_envelope(std::span<const float> samples, double sample_rate);

// Sets mix_out_time: the content end, or the start of the longest quiet run
// after 55 % of the track that the music returns from (an energy cliff),
// moved back over the fade into it. Reads content_end_time and duration.
void find_mix_out(std::span<const float> samples, double sample_rate, const LevelProfile& levels,
                  TrackAnalysis& analysis);

// Sets loudness_lufs and peak_dbfs over the analysed span (audible start to
// content end) and dynamic_range_db over the whole track's block levels.
void measure_loudness(std::span<const float> samples, double sample_rate,
                      const LevelProfile& levels, TrackAnalysis& analysis);

// Sets energy_curve: at most 240 points, one per `step` blocks, each the
// block level relative to the reference level, clamped to 0 .. 1.5.
void build_energy_curve(const LevelProfile& levels, TrackAnalysis& analysis);

// The block step of the energy-curve grid: point j lies on block j * step.
std::size_t energy_curve_step(std::size_t block_count);

}  // namespace cadrel
