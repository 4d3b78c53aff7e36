/*
 * Builds the blend-only part of a plan: gain envelopes shaped by the two trims, filter lanes
 * chosen by strategy and configuration, and the fade shapes, trims and strategy themselves.
 */
#include "cadrel/planner/transition_plan.h"

#include <utility>

namespace cadrel {

TransitionPlan blend_plan(TransitionStrategy strategy, const LevelTrims& trims,
                          const TransitionConfig& config) {
  GainEnvelopes gains =
      build_gain_envelopes(strategy, trims.outgoing_gain_db, trims.incoming_gain_db);
  FilterLanes lanes = build_filter_lanes(strategy, config);
  TransitionPlan plan;
  // The envelope and lane vectors are moved, so the plan takes them over without copying.
  plan.outgoing_gain = std::move(gains.outgoing);
  plan.incoming_gain = std::move(gains.incoming);
  plan.outgoing_fade = gains.outgoing_fade;
  plan.incoming_fade = gains.incoming_fade;
  plan.outgoing_lanes = std::move(lanes.outgoing);
  plan.incoming_lanes = std::move(lanes.incoming);
  plan.outgoing_gain_db = trims.outgoing_gain_db;
  plan.incoming_gain_db = trims.incoming_gain_db;
  plan.strategy = strategy;
  return plan;
}

}  // namespace cadrel
