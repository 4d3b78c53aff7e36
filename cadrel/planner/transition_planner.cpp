/*
 * Plans a transition in one pass. The tempo plan feeds the candidate search, every candidate is
 * scored, and the highest total is picked. Its times and ratios become a ChosenTransition for
 * assemble_plan. The assembled plan then gets the planner's own fields: the best index, the
 * rejected count and, with diagnostics, every score.
 */
#include "cadrel/planner/transition_planner.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cadrel/planner/candidate_scoring.h"
#include "cadrel/planner/plan_assembly.h"
#include "cadrel/planner/tempo_plan.h"

namespace cadrel {

namespace {

// Pitch shift of a side when its tempo change is played as a speed change.
float pitch_semitones(const TransitionConfig& config, float ratio) {
  // With pitch preserved, the stretch carries no pitch change; a zero, negative or NaN ratio also
  // gives 0, which keeps log2 defined.
  if (config.preserve_pitch || !(ratio > 0.0f)) return 0.0f;
  // A ratio of 1.05 gives 12 × log2(1.05) ≈ 0.84 semitones; 0.5 gives −12.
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
  // Starting at the lowest finite float lets any finite total win the first comparison; a NaN
  // total never compares greater, so if every total is NaN index 0 stays best.
  float best_total = std::numeric_limits<float>::lowest();
  for (const TransitionCandidate& candidate : search->candidates) {
    scored.push_back(score_candidate(config, inputs, candidate));
    // Strictly greater: on equal totals the earlier candidate stays best.
    if (scored.back().total > best_total) {
      best_total = scored.back().total;
      best_index = scored.size() - 1;
    }
  }
  // Indexing assumes the successful search returned at least one candidate.
  const ScoredCandidate& best = scored[best_index];
  const TransitionCandidate& candidate = best.candidate;

  ChosenTransition chosen;
  chosen.strategy = best.strategy;
  chosen.outgoing_start = candidate.outgoing_start;
  chosen.incoming_start = candidate.incoming_start;
  chosen.duration = candidate.duration;
  chosen.beats = candidate.beats;
  chosen.outgoing_bpm = tempo.outgoing_bpm;
  chosen.incoming_bpm = tempo.incoming_bpm;
  chosen.target_bpm = candidate.target_bpm;
  chosen.outgoing_ratio = candidate.outgoing_ratio;
  chosen.incoming_ratio = candidate.incoming_ratio;
  chosen.outgoing_semitones = pitch_semitones(config, candidate.outgoing_ratio);
  chosen.incoming_semitones = pitch_semitones(config, candidate.incoming_ratio);
  Result<TransitionPlan> plan =
      assemble_plan(chosen, inputs.outgoing_audio, inputs.incoming_audio, inputs.output, config);
  if (!plan) return plan;

  plan->best_index = best_index;
  plan->rejected_count = search->rejected_count;
  // This is the last use of scored, so it is moved; without diagnostics the scores are dropped
  // with the vector.
  if (config.diagnostics) plan->scored_candidates = std::move(scored);
  return plan;
}

}  // namespace cadrel
