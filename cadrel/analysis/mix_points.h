// Stage 12 of the track analysis: the mix-in time with its confidence and
// the typed mix-in and mix-out candidates. The meter keeps its assumed 4/4:
// the analysis does not detect it.
#pragma once

#include <span>

#include "cadrel/analysis/level_profile.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// The phrase anchor plus 32 beats, or the intro end without a tempo: where
// the track's first drop is expected.
double drop_target(const TrackAnalysis& analysis);

// Sets mix_in_time (the drop target, at most 28 % into the content and
// 36 s, moved back to a downbeat; a downbeat up to 5 ms after it counts as
// at it), mix_in_confidence (the beat confidence and the level of the 4 s
// after the mix-in), mix_in_candidates ("pickup", then "intro_drop" and
// "main_drop" when present) and mix_out_candidates ("energy_cliff" when
// present, "outro_start", "content_end"), in that order, neither sorted.
// Reads audible_start_time, content_end_time, mix_out_time, beat_interval,
// beat_confidence, downbeats, intro_end_time and outro_start_time.
void find_mix_points(const LevelProfile& levels, TrackAnalysis& analysis);

}  // namespace cadrel
