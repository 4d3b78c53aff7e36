// Everything needed to render one transition, as assemble_plan builds it
// from the planner's best candidate or a caller's choice, and the scores of
// each candidate the planner rated.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cadrel/dsp/automation.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/dsp/gain_curve.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/engine/transition_strategy.h"
#include "cadrel/planner/level_trim.h"
#include "cadrel/planner/transition_candidate.h"

namespace cadrel {

// The sub-scores (each 0..1) in the order of the configuration's weights.
struct ScoredCandidate {
  float total = 0.0f;
  float beat_alignment = 0.0f;
  float phrase_alignment = 0.0f;
  float tempo_compatibility = 0.0f;
  float spectral_compatibility = 0.0f;
  float loudness_compatibility = 0.0f;
  float energy_flow = 0.0f;
  float transient_overlap = 0.0f;
  float bass_clash = 0.0f;
  float duration_preference = 0.0f;
  TransitionCandidate candidate;
  TransitionStrategy strategy = TransitionStrategy::EqualPowerCrossfade;  // its blend
};

// The plan owns its envelopes, lanes and scored candidates.
struct TransitionPlan {
  std::vector<AutomationPoint> outgoing_gain;  // loudness-trim envelopes, linear factors
  std::vector<AutomationPoint> incoming_gain;
  FadeShape outgoing_fade = FadeShape::EqualPower;
  FadeShape incoming_fade = FadeShape::EqualPower;
  std::vector<FilterLane> outgoing_lanes;
  std::vector<FilterLane> incoming_lanes;
  // One per candidate in search order; present only with `diagnostics`.
  std::optional<std::vector<ScoredCandidate>> scored_candidates;
  std::uint64_t best_index = 0;      // index of the chosen candidate
  std::uint64_t rejected_count = 0;  // combinations the search rejected
  double outgoing_start = 0.0;       // s
  double incoming_start = 0.0;       // s
  double duration = 0.0;             // s, in output time
  std::uint64_t channels = 0;        // output channel count
  std::uint32_t beats = 0;
  std::uint32_t sample_rate = 0;  // output rate, Hz
  float outgoing_bpm = 0.0f;
  float incoming_bpm = 0.0f;  // after the half/double-time correction
  float target_bpm = 0.0f;
  float outgoing_ratio = 1.0f;  // target over source tempo
  float incoming_ratio = 1.0f;
  float outgoing_semitones = 0.0f;
  float incoming_semitones = 0.0f;
  float outgoing_gain_db = 0.0f;  // loudness trims, 0 or negative
  float incoming_gain_db = 0.0f;
  TransitionStrategy strategy = TransitionStrategy::EqualPowerCrossfade;
};

// A plan holding only how its strategy blends the two sides: the trim
// envelopes, the fade shapes, the filter lanes, the trims and the strategy.
// assemble_plan fills in the times, tempos and layout.
TransitionPlan blend_plan(TransitionStrategy strategy, const LevelTrims& trims,
                          const TransitionConfig& config);

}  // namespace cadrel
