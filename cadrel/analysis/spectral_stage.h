// Stage 10 of the track analysis: the spectral frame pass over the analysed
// span, then chroma, key, vocal probability, the three band curves and the
// vocal activity mask.
#pragma once

#include <span>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/analysis/spectral_frames.h"
#include "cadrel/analysis/track_analysis.h"
#include "cadrel/error.h"

namespace cadrel {

// Reads `audible_start_time`, `content_end_time` and `energy_curve` of
// `analysis`; writes `chroma`, `key`, `key_confidence`, `vocal_probability`,
// `instrumental_probability`, the three band curves and
// `vocal_activity_mask`. Returns the frame pass's summary, which later stages
// read (its flux series). A transform failure is returned and the fields are
// left as they were.
Result<SpectralSummary> run_spectral_stage(std::span<const float> samples, double sample_rate,
                                           AnalysisFrontends& frontends, TrackAnalysis& analysis);

}  // namespace cadrel
