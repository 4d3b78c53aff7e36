// Tempo of the track analysis: autocorrelation of the full-band onset
// envelope over beat periods of 200 down to 70 BPM with a prior around
// 118 BPM, the half/single/double period settlement and a sub-frame
// refinement; and the final acceptance of the tempo once the beats are placed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/analysis/onset_envelope.h"
#include "cadrel/error.h"

namespace cadrel {

// Fewer onset frames than this give no tempo.
inline constexpr std::uint64_t kMinTempoFrames = 64;
// The longest beat period searched, in onset frames. The lag range and the
// search cost grow with the sample rate (the cost with its square); this
// covers every audio rate up to about 1.2 MHz, and rates beyond it give no
// tempo instead of an unbounded search.
inline constexpr std::int64_t kMaxTempoLag = 8192;

struct TempoEstimate {
  std::int64_t lag_min = 0;  // shortest beat period tried, onset frames
  std::int64_t lag_max = 0;  // longest beat period tried, onset frames
  // One score per lag 0 .. lag_max; lags below lag_min stay 0.
  std::vector<double> lag_scores;
  std::int64_t chosen_lag = 0;  // whole-frame period after the half/double settlement
  double beat_lag = 0;          // chosen_lag refined below one frame
};

// Normalised correlation of the envelope with itself `lag` frames later over
// its first `frame_limit` frames: sum(a*b) / sqrt(max(sum(a*a) * sum(b*b),
// 1e-12)). 0 when lag <= 0 or lag >= frame_limit (a limit beyond the envelope
// counts as its length).
double lag_correlation(std::span<const double> envelope, std::int64_t lag,
                       std::int64_t frame_limit);

// The tempo search over the envelopes' first 180 s of frames. Absent when the
// full-band envelope has fewer than 64 frames or the frame rate puts the lag
// range beyond kMaxTempoLag.
std::optional<TempoEstimate> estimate_tempo(const OnsetEnvelopes& envelopes);

// 60 * frame_rate / beat_lag when that is finite and within 60 .. 220 BPM.
std::optional<double> accept_tempo(double frame_rate, double beat_lag);

// Stage 6 of the track analysis: both onset envelopes and, when the track
// allows one, a tempo estimate for the beat stage.
struct OnsetTempo {
  OnsetEnvelopes envelopes;
  std::optional<TempoEstimate> tempo;
};

// A failing onset frame transform ends the analysis with its DspFailure.
Result<OnsetTempo> analyze_onsets_and_tempo(std::span<const float> samples, double sample_rate,
                                            AnalysisFrontends& frontends);

}  // namespace cadrel
