// Stage 11 of the track analysis: intro end, outro start, phrase boundaries
// on a 32-beat grid from the first downbeat, and labelled phrases. Also the
// downbeat snapping rules, the phrase anchor and span, and the block-level
// window means that the mix-point and boundary stages reuse.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cadrel/analysis/level_profile.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// Window lengths over the 0.25 s block levels.
inline constexpr std::uint64_t kRiseWindowBlocks = 16;    // 4 s
inline constexpr std::uint64_t kReRiseWindowBlocks = 12;  // 3 s

// The downbeat nearest to t; a tie goes to the earlier one, a t that is a
// downbeat returns it, a t before the first or after the last returns that
// end. `downbeats` ascending; with none, t itself.
double nearest_downbeat(std::span<const double> downbeats, double t);

// The last downbeat at or before t, or the first downbeat when none is.
// `downbeats` ascending; with none, t itself.
double downbeat_at_or_before(std::span<const double> downbeats, double t);

// The first downbeat, or the audible start when there is none.
double phrase_anchor(const TrackAnalysis& analysis);

// 32 beats, or 16 s without a tempo.
double phrase_span(const TrackAnalysis& analysis);

// floor(t / kLevelBlockSeconds), with negative and NaN times at 0 and saturation above.
std::uint64_t block_index(double t);

// The mean block level over blocks [from, min(to, count)); 0 when empty.
double mean_level(std::span<const double> levels, std::uint64_t from, std::uint64_t to);

// Sets intro_end_time: the phrase span after the anchor, or later when the
// music reaches its full level later, snapped to the nearest downbeat and
// kept between the audible start and min(content end, 48 s).
void find_intro_end(const LevelProfile& levels, TrackAnalysis& analysis);

// Sets outro_start_time: the first block after 60 % of the content (and after
// the intro) from which the level stays low without rising again, or one
// phrase span before the content end; snapped to the nearest downbeat and
// kept between the intro end and the content end. Reads intro_end_time.
void find_outro_start(const LevelProfile& levels, TrackAnalysis& analysis);

// Sets phrase_boundaries (the phrase grid, the intro end, the outro start and
// the content end, sorted, with neighbours at least 0.05 s apart) and the
// phrases between neighbouring boundaries, each labelled "intro", "outro",
// "breakdown" or "body" with its level relative to the reference level as
// confidence. Reads intro_end_time and outro_start_time. `beat_interval` is 0
// or the length of an accepted tempo's beat.
void build_phrases(const LevelProfile& levels, TrackAnalysis& analysis);

// The whole stage: intro end, outro start, boundaries and phrases, in that
// order. Reads audible_start_time, content_end_time, beat_interval and
// downbeats.
void find_phrases(const LevelProfile& levels, TrackAnalysis& analysis);

}  // namespace cadrel
