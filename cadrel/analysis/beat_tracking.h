// Beat tracking of the track analysis: the beat phase that lines a period up
// with the onset envelope, a predict-and-correct tracker that follows the
// beats through the track, and stage 7, which places the beats, picks the
// downbeats, rates the beat confidence and accepts or drops the tempo.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cadrel/analysis/tempo.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {

// The tracker stops after this many beats: over 38 hours at any accepted
// tempo (220 BPM, tracked up to 3 % faster), so real tracks are tracked to
// their duration, while an absurd duration argument (1e9 s, 1e308 s) cannot
// make the list unbounded.
inline constexpr std::uint64_t kMaxTrackedBeats = std::uint64_t{1} << 19;

struct BeatTrack {
  std::vector<double> positions;  // onset frames, fractional, ascending
  // The period after each correction, one per beat whose window held a peak.
  std::vector<double> periods;
};

struct BeatPhase {
  std::int64_t phase = 0;  // whole onset frames
  double score = 0;        // mean envelope value on the phase's grid
};

// Linear interpolation between frames; 0 before frame 0 and from the last
// frame on (and for NaN).
double envelope_at(std::span<const double> envelope, double x);

// The phase 0 .. round(period) - 1 whose grid p, p + period, ... below
// `frame_limit` has the highest mean envelope; the lowest phase on ties.
// A limit beyond the envelope counts as its length; a period below one frame
// gives phase 0 with score 0.
BeatPhase best_beat_phase(std::span<const double> envelope, double period,
                          std::int64_t frame_limit);

// The start time of a phase, moved by whole periods to lie near the audible
// start (from a - 0.15 - period up to a + period), never below 0.
double beat_start_time(std::int64_t phase, double period, double frame_rate, double audible_start);

// Beats from `start_time` up to `duration` (both seconds) with the starting
// period p0 (onset frames), each corrected towards the envelope's strongest
// frame within a quarter period; the period stays within 3 % of p0. Beyond
// the envelope the beats continue at the current period. At most
// kMaxTrackedBeats positions.
BeatTrack track_beats(std::span<const double> envelope, double duration, double frame_rate,
                      double p0, double start_time);

struct BeatPlacement {
  BeatTrack track;         // the final track
  double start_time = 0;   // seconds, of the final track
  double phase_score = 0;  // of the last phase search
  double beat_lag = 0;     // the period in force: the estimate's, or the median correction
};

// Tracks from the best phase of the first 30 s; when that run corrected its
// period at least 8 times, the median correction (the upper middle one of an
// even count) becomes the period and the whole envelope is phased and
// tracked again.
BeatPlacement place_beats(std::span<const double> envelope, const TempoEstimate& tempo,
                          double frame_rate, double audible_start, double duration);

// Stage 7: with a tempo estimate, places the beats, picks the downbeats and
// the beat confidence, then accepts the tempo from the final beat period and
// writes bpm, beat_interval, first_beat, beat_confidence, beats and
// downbeats; when there is no estimate or the tempo is refused they keep
// their no-tempo values. Reads audible_start_time and duration.
void place_beats_and_accept_tempo(const OnsetTempo& onset_tempo, double sample_rate,
                                  TrackAnalysis& analysis);

}  // namespace cadrel
