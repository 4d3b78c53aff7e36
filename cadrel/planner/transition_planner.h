// Plans one transition between two tracks: the tempo plan, the candidate
// search, scoring and choice, the strategy, the level trim and the assembled
// TransitionPlan.
#pragma once

#include "cadrel/engine/transition_engine.h"
#include "cadrel/error.h"
#include "cadrel/planner/candidate_search.h"
#include "cadrel/planner/transition_plan.h"

namespace cadrel {

// Reads only the engine's configuration. Fails with NoViableTransition when
// no candidate fits, or with the DspFailure of a loudness measurement of the
// chosen windows. The plan keeps every scored candidate only with
// `diagnostics`.
Result<TransitionPlan> plan_transition(const TransitionEngine& engine, const PlannerInputs& inputs);

}  // namespace cadrel
