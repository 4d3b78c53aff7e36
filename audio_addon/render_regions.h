// Where a renderTransition job lets the planner look: the caller's region
// bounds as constraints, and the span of each slice the spectral profiles
// cover; and where the planned transition lies in the outgoing slice.
#pragma once

#include <optional>

#include "cadrel/engine/transition_config.h"
#include "cadrel/planner/transition_plan.h"
#include "cadrel/types/region_constraint.h"

namespace lumbra::audio {

// The four bounds of a `JsRegionConstraint`, seconds in that side's slice.
// A window takes effect only when both of its bounds are given.
struct RegionBounds {
  std::optional<double> start_earliest;
  std::optional<double> start_latest;
  std::optional<double> end_earliest;
  std::optional<double> end_latest;
};

// The start window from the two start bounds and the end window from the
// two end bounds, each present only with both of its bounds. Unchecked.
cadrel::RegionConstraint region_constraint(const RegionBounds& bounds);

// The span of one slice a spectral profile covers, in seconds.
struct ProfileRegion {
  double start = 0.0;
  double end = 0.0;
};

struct ProfileRegions {
  ProfileRegion outgoing;
  ProfileRegion incoming;
};

// The outgoing search window up to the slice's end and the incoming one from
// its earliest start, each widened only as far as that side's own constraint
// requires, and cut to the slice. Ratios are the tempo plan's; the seconds
// are the slice lengths.
ProfileRegions profile_regions(const cadrel::TransitionConfig& config,
                               const cadrel::RegionConstraints& constraints,
                               double outgoing_seconds, double incoming_seconds,
                               double outgoing_ratio, double incoming_ratio);

// Where the transition lies in the outgoing slice, as fractions of it: from
// the plan's outgoing start to the end of the source span it consumes (start
// + ratio x duration). A duck curve given over the whole slice is read there.
ProfileRegion outgoing_span_fraction(const cadrel::TransitionPlan& plan, double outgoing_seconds);

}  // namespace lumbra::audio
