#include "cadrel/analysis/track_analysis.h"

#include <cmath>

#include "cadrel/analysis/beat_tracking.h"
#include "cadrel/analysis/level_profile.h"
#include "cadrel/analysis/level_stages.h"
#include "cadrel/analysis/mix_points.h"
#include "cadrel/analysis/phrases.h"
#include "cadrel/analysis/spectral_stage.h"
#include "cadrel/analysis/structural_boundaries.h"
#include "cadrel/analysis/tempo.h"
#include "cadrel/analysis/transition_features.h"

namespace cadrel {

namespace {

// The duration the analysis works with: the caller's, or the length of the
// samples when the caller gave 0 or less. It is not compared with the sample
// count: levels come from the samples, limits from this duration.
Result<double> checked_duration(std::span<const float> samples, double sample_rate,
                                double duration) {
  if (!(sample_rate >= 1000.0) || samples.empty() || !std::isfinite(sample_rate))
    return std::unexpected(CadrelError::invalid_audio(
        "samples must be non-empty and sample rate must be at least 1000 Hz"));
  if (!std::isfinite(duration))
    return std::unexpected(CadrelError::invalid_audio("duration must be finite"));
  if (duration <= 0) return static_cast<double>(samples.size()) / sample_rate;
  return duration;
}

}  // namespace

// The stages run in a fixed order; each reads what the earlier ones wrote.
Result<TrackAnalysis> analyze_track(std::span<const float> samples, double sample_rate,
                                    double duration, AnalysisFrontends& frontends) {
  auto checked = checked_duration(samples, sample_rate, duration);
  if (!checked) return std::unexpected(std::move(checked.error()));
  TrackAnalysis analysis;
  analysis.duration = *checked;

  const LevelProfile levels = build_level_profile(samples, sample_rate);
  find_audible_start(levels, analysis);
  find_content_end(levels, analysis);
  find_mix_out(samples, sample_rate, levels, analysis);

  {
    // The envelopes and the tempo estimate are released once the beats are
    // placed and the tempo is accepted or dropped.
    auto onset_tempo = analyze_onsets_and_tempo(samples, sample_rate, frontends);
    if (!onset_tempo) return std::unexpected(std::move(onset_tempo.error()));
    place_beats_and_accept_tempo(*onset_tempo, sample_rate, analysis);
  }

  measure_loudness(samples, sample_rate, levels, analysis);
  build_energy_curve(levels, analysis);

  auto spectral = run_spectral_stage(samples, sample_rate, frontends, analysis);
  if (!spectral) return std::unexpected(std::move(spectral.error()));

  find_phrases(levels, analysis);
  find_mix_points(levels, analysis);
  build_transition_feature_frames(spectral->flux_series, analysis);
  find_structural_boundaries(analysis);

  return analysis;
}

}  // namespace cadrel
