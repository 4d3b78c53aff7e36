// The two onset envelopes of the track analysis: positive log-magnitude flux
// of 512-sample frames every 128 samples, over all bins and over the bins
// below about 150 Hz, each normalised to 0 .. 1 against its local mean.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/error.h"

namespace cadrel {

inline constexpr std::uint64_t kOnsetFrameLength = 512;
inline constexpr std::uint64_t kOnsetHop = 128;
// Only the first 20 minutes of a track feed the envelopes.
inline constexpr double kOnsetAnalysedSeconds = 1200.0;

struct OnsetEnvelopes {
  std::vector<double> full_band;  // one strength per onset frame, 0 .. 1
  std::vector<double> low_band;   // same frames, lowest bins only, 0 .. 1
  double frame_rate = 0;          // onset frames per second: sample rate / 128
};

// Both envelopes of the first 20 minutes of `samples`, with the onset FFT,
// window and previous-magnitude buffer of `frontends` (the buffer is cleared
// first). Fewer than 512 analysed samples give two empty envelopes. A failing
// frame transform ends the pass with its DspFailure.
Result<OnsetEnvelopes> compute_onset_envelopes(std::span<const float> samples, double sample_rate,
                                               AnalysisFrontends& frontends);

// In place: subtracts 1.08 times the local mean over +-max(2, 0.35 s) frames
// (taken from the incoming values), floors at 0, then maps v to sqrt(v / max)
// so the largest value is exactly 1. An all-zero envelope stays all zero.
void normalize_onset_envelope(std::span<double> envelope, double frame_rate);

}  // namespace cadrel
