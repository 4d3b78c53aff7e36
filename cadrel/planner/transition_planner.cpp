#include "cadrel/planner/transition_planner.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cadrel/planner/candidate_scoring.h"
#include "cadrel/planner/level_trim.h"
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

  Result<LevelTrims> trims =
      measure_level_trims({inputs.outgoing_audio, chosen.outgoing_start,
                           static_cast<double>(chosen.outgoing_ratio) * chosen.duration},
                          {inputs.incoming_audio, chosen.incoming_start,
                           static_cast<double>(chosen.incoming_ratio) * chosen.duration},
                          inputs.output_channels, config);
  if (!trims) return std::unexpected(std::move(trims.error()));

  TransitionPlan plan = blend_plan(best.strategy, *trims, config);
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
  if (config.diagnostics) plan.scored_candidates = std::move(scored);
  return plan;
}

}  // namespace cadrel
