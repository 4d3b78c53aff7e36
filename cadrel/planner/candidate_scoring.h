// Rating of one candidate transition: nine sub-scores from the two beat
// grids and the window features of both spectral profiles, their weighted
// total, and the blend the candidate would get.
#pragma once

#include "cadrel/engine/transition_config.h"
#include "cadrel/engine/transition_strategy.h"
#include "cadrel/planner/candidate_search.h"
#include "cadrel/planner/transition_candidate.h"
#include "cadrel/planner/transition_plan.h"
#include "cadrel/planner/window_features.h"

namespace cadrel {

// Short fade for the shortest transitions; otherwise, unstretched, a
// filtered blend when the spectra differ too much, else an equal-power
// crossfade; stretched, a bass swap when both windows are bass-heavy, else a
// filtered blend or a beatmatched crossfade as above.
TransitionStrategy choose_strategy(const TransitionConfig& config,
                                   const TransitionCandidate& candidate,
                                   float spectral_compatibility, const WindowFeatures& outgoing,
                                   const WindowFeatures& incoming);

// All sub-scores (each 0..1), the total and the strategy of one candidate.
// The windows are each side's source span of the transition. Never fails.
ScoredCandidate score_candidate(const TransitionConfig& config, const PlannerInputs& inputs,
                                const TransitionCandidate& candidate);

}  // namespace cadrel
