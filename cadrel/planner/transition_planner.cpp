#include "cadrel/planner/transition_planner.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cadrel/analysis/window_loudness.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/dsp/gain_curve.h"
#include "cadrel/planner/candidate_scoring.h"
#include "cadrel/planner/tempo_plan.h"

namespace cadrel {

namespace {

// Pitch shift of a side when its tempo change is played as a speed change.
float pitch_semitones(const TransitionConfig& config, float ratio) {
  if (config.preserve_pitch || !(ratio > 0.0f)) return 0.0f;
  return 12.0f * std::log2(ratio);
}

}  // namespace

Result<TransitionPlan> plan_transition(const TransitionEngine& engine,
                                       const PlannerInputs& inputs) {
  const TransitionConfig& config = engine.config;
  const TempoPlan tempo = plan_tempo(inputs.outgoing_grid.bpm, inputs.incoming_grid.bpm, config);

  Result<CandidateSearch> search = search_candidates(config, inputs, tempo);
  if (!search) return std::unexpected(std::move(search.error()));

  std::vector<ScoredCandidate> scored;
  scored.reserve(search->candidates.size());
  std::uint64_t best_index = 0;
  float best_total = std::numeric_limits<float>::lowest();
  for (const TransitionCandidate& candidate : search->candidates) {
    scored.push_back(score_candidate(config, inputs, candidate));
    // Strictly greater: on equal totals the earlier candidate stays best.
    if (scored.back().total > best_total) {
      best_total = scored.back().total;
      best_index = scored.size() - 1;
    }
  }
  const ScoredCandidate& best = scored[best_index];
  const TransitionCandidate& chosen = best.candidate;

  // Each window is the source span the transition consumes on that side,
  // measured as it will be heard on the output channels.
  Result<WindowLoudness> outgoing_loudness = measure_window_loudness(
      inputs.outgoing_audio, chosen.outgoing_start,
      static_cast<double>(chosen.outgoing_ratio) * chosen.duration, inputs.output_channels);
  if (!outgoing_loudness) return std::unexpected(std::move(outgoing_loudness.error()));
  Result<WindowLoudness> incoming_loudness = measure_window_loudness(
      inputs.incoming_audio, chosen.incoming_start,
      static_cast<double>(chosen.incoming_ratio) * chosen.duration, inputs.output_channels);
  if (!incoming_loudness) return std::unexpected(std::move(incoming_loudness.error()));

  // Only the louder side is turned down, and never by more than the cap.
  float outgoing_gain_db = 0.0f;
  float incoming_gain_db = 0.0f;
  const float difference = outgoing_loudness->loudness - incoming_loudness->loudness;
  if (std::isfinite(difference) && config.match_loudness &&
      std::fabs(difference) > config.loudness_tolerance_db) {
    const float trim = -std::fmin(std::fabs(difference), config.max_loudness_trim_db);
    if (difference > 0.0f)
      outgoing_gain_db = trim;
    else
      incoming_gain_db = trim;
  }

  GainEnvelopes gains = build_gain_envelopes(best.strategy, outgoing_gain_db, incoming_gain_db);
  FilterLanes lanes = build_filter_lanes(best.strategy, config);

  TransitionPlan plan;
  plan.outgoing_gain = std::move(gains.outgoing);
  plan.incoming_gain = std::move(gains.incoming);
  plan.outgoing_fade = gains.outgoing_fade;
  plan.incoming_fade = gains.incoming_fade;
  plan.outgoing_lanes = std::move(lanes.outgoing);
  plan.incoming_lanes = std::move(lanes.incoming);
  plan.best_index = best_index;
  plan.rejected_count = search->rejected_count;
  plan.outgoing_start = chosen.outgoing_start;
  plan.incoming_start = chosen.incoming_start;
  plan.duration = chosen.duration;
  plan.channels = inputs.output_channels;
  plan.beats = chosen.beats;
  plan.sample_rate = inputs.output_sample_rate;
  plan.outgoing_bpm = tempo.outgoing_bpm;
  plan.incoming_bpm = tempo.incoming_bpm;
  plan.target_bpm = chosen.target_bpm;
  plan.outgoing_ratio = chosen.outgoing_ratio;
  plan.incoming_ratio = chosen.incoming_ratio;
  plan.outgoing_semitones = pitch_semitones(config, chosen.outgoing_ratio);
  plan.incoming_semitones = pitch_semitones(config, chosen.incoming_ratio);
  plan.outgoing_gain_db = outgoing_gain_db;
  plan.incoming_gain_db = incoming_gain_db;
  plan.strategy = best.strategy;
  if (config.diagnostics) plan.scored_candidates = std::move(scored);
  return plan;
}

}  // namespace cadrel
