// How a chosen transition becomes a plan: the one assembly shared by the
// planner (for its best candidate) and the planned-transition job (for a
// caller's own choice).
#pragma once

#include <cstdint>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/engine/transition_strategy.h"
#include "cadrel/error.h"
#include "cadrel/planner/output_layout.h"
#include "cadrel/planner/transition_plan.h"

namespace cadrel {

// A transition someone chose: the planner's best candidate, or a caller's own choice.
struct ChosenTransition {
  TransitionStrategy strategy = TransitionStrategy::EqualPowerCrossfade;
  double outgoing_start = 0.0;  // s into the outgoing track
  double incoming_start = 0.0;  // s into the incoming track
  double duration = 0.0;        // s, in output time
  std::uint32_t beats = 0;
  float outgoing_bpm = 0.0f;
  float incoming_bpm = 0.0f;
  float target_bpm = 0.0f;
  float outgoing_ratio = 1.0f;  // target over source tempo
  float incoming_ratio = 1.0f;
  float outgoing_semitones = 0.0f;
  float incoming_semitones = 0.0f;
};

// Measures both windows (start, ratio x duration of source), trims the louder
// side (measure_level_trims), builds the blend (blend_plan) and fills in the
// times, tempos, pitch shifts and layout. Leaves the planner's own fields
// (best_index, rejected_count, scored_candidates) unset. Fails only with the
// loudness meter's error.
Result<TransitionPlan> assemble_plan(const ChosenTransition& chosen, const AudioBuffer& outgoing,
                                     const AudioBuffer& incoming, const OutputLayout& layout,
                                     const TransitionConfig& config);

}  // namespace cadrel
