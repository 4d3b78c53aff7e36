/*
 * Turns a chosen transition into a render plan. The loudness meter measures each side's source
 * window, and blend_plan builds the strategy's envelopes, lanes and trims. The chosen times,
 * tempos and pitch shifts and the output layout are then copied over that fresh plan.
 */
#include "cadrel/planner/plan_assembly.h"

#include <utility>

#include "cadrel/planner/level_trim.h"

namespace cadrel {

Result<TransitionPlan> assemble_plan(const ChosenTransition& chosen, const AudioBuffer& outgoing,
                                     const AudioBuffer& incoming, const OutputLayout& layout,
                                     const TransitionConfig& config) {
  // Each span is in source seconds, the ratio times the output duration: an 8 s transition at
  // ratio 1.05 reads 8.4 s of that track.
  Result<LevelTrims> trims =
      measure_level_trims({outgoing, chosen.outgoing_start,
                           static_cast<double>(chosen.outgoing_ratio) * chosen.duration},
                          {incoming, chosen.incoming_start,
                           static_cast<double>(chosen.incoming_ratio) * chosen.duration},
                          layout.channels, config);
  // The error is moved into a new unexpected because the value type changes from LevelTrims to
  // TransitionPlan.
  if (!trims) return std::unexpected(std::move(trims.error()));

  TransitionPlan plan = blend_plan(chosen.strategy, *trims, config);
  plan.outgoing_start = chosen.outgoing_start;
  plan.incoming_start = chosen.incoming_start;
  plan.duration = chosen.duration;
  plan.channels = layout.channels;
  plan.beats = chosen.beats;
  plan.sample_rate = layout.sample_rate;
  plan.outgoing_bpm = chosen.outgoing_bpm;
  plan.incoming_bpm = chosen.incoming_bpm;
  plan.target_bpm = chosen.target_bpm;
  plan.outgoing_ratio = chosen.outgoing_ratio;
  plan.incoming_ratio = chosen.incoming_ratio;
  plan.outgoing_semitones = chosen.outgoing_semitones;
  plan.incoming_semitones = chosen.incoming_semitones;
  return plan;
}

}  // namespace cadrel
