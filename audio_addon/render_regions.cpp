/*
 * Turns the caller's region bounds into planner constraints and sizes the stretch of each slice to
 * profile. constrained_starts turns a side's start or end window into a range of start times.
 * profile_regions joins that range with the configured search window and clips the result to the
 * slice. outgoing_span_fraction maps a finished plan back onto the outgoing slice as fractions.
 */
#include "audio_addon/render_regions.h"

#include <algorithm>

namespace lumbra::audio {

namespace {

std::optional<cadrel::TimeWindow> region_window(const std::optional<double>& earliest,
                                                const std::optional<double>& latest) {
  // A window with only one bound is dropped entirely rather than left half-open.
  if (!earliest || !latest) return std::nullopt;
  return cadrel::TimeWindow{*earliest, *latest};
}

// Where a side's constraint lets the transition start, as (lo, hi); absent
// without a window. An end window implies the starts that reach it with the
// shortest and the longest transition.
std::optional<ProfileRegion> constrained_starts(const cadrel::RegionConstraint& constraint,
                                                double ratio, double min_duration,
                                                double max_duration) {
  if (constraint.end) {
    // Example: an end window of 60..70 s with ratio 1.0 and durations of 8..16 s allows starts
    // from 60 - 16 = 44 s to 70 - 8 = 62 s.
    ProfileRegion starts{constraint.end->earliest - ratio * max_duration,
                         constraint.end->latest - ratio * min_duration};
    if (constraint.start) {
      // A start window intersects that range. Example: 50..80 s narrows 44..62 s to 50..62 s.
      starts.start = std::max(starts.start, constraint.start->earliest);
      starts.end = std::min(starts.end, constraint.start->latest);
    }
    return starts;
  }
  if (constraint.start) return ProfileRegion{constraint.start->earliest, constraint.start->latest};
  return std::nullopt;
}

}  // namespace

cadrel::RegionConstraint region_constraint(const RegionBounds& bounds) {
  return cadrel::RegionConstraint{region_window(bounds.start_earliest, bounds.start_latest),
                                  region_window(bounds.end_earliest, bounds.end_latest)};
}

ProfileRegions profile_regions(const cadrel::TransitionConfig& config,
                               const cadrel::RegionConstraints& constraints,
                               double outgoing_seconds, double incoming_seconds,
                               double outgoing_ratio, double incoming_ratio) {
  const double min_duration = config.min_duration;
  const double max_duration = config.max_duration;
  const double earliest_incoming = std::max(config.incoming_min_start, 0.0);
  ProfileRegions regions;

  const double outgoing_search_start = outgoing_seconds - config.outgoing_search_window;
  const auto outgoing_starts =
      constrained_starts(constraints.outgoing, outgoing_ratio, min_duration, max_duration);
  // Only the start of the outgoing region can widen: it takes the lower of the search start and
  // the constraint start, and never goes below 0. Example: in a 180 s slice with a 30 s window,
  // the region starts at 150 s. A constraint start of 120 s moves it to 120 s; one of 160 s leaves
  // it at 150 s.
  regions.outgoing.start =
      std::max(0.0, outgoing_starts ? std::min(outgoing_starts->start, outgoing_search_start)
                                    : outgoing_search_start);
  regions.outgoing.end = outgoing_seconds;

  // The incoming search reaches one longest transition past the last searched start.
  const double incoming_search_end =
      earliest_incoming + config.incoming_search_window + max_duration;
  const auto incoming_starts =
      constrained_starts(constraints.incoming, incoming_ratio, min_duration, max_duration);
  if (incoming_starts) {
    regions.incoming.start = std::max(0.0, std::min(incoming_starts->start, earliest_incoming));
    // Example: earliest start 0, a 30 s window and a 16 s maximum give a search end of 46 s.
    // Constraint starts up to 50 s at ratio 1.0 push the end to 66 s, which is then cut to the
    // slice length.
    regions.incoming.end = std::min(
        std::max(incoming_starts->end + incoming_ratio * max_duration, incoming_search_end),
        incoming_seconds);
  } else {
    regions.incoming.start = earliest_incoming;
    regions.incoming.end = std::min(incoming_search_end, incoming_seconds);
  }
  return regions;
}

ProfileRegion outgoing_span_fraction(const cadrel::TransitionPlan& plan, double outgoing_seconds) {
  const double span_end =
      plan.outgoing_start + static_cast<double>(plan.outgoing_ratio) * plan.duration;
  // outgoing_seconds must be non-zero. The render job refuses empty tracks before calling this.
  return ProfileRegion{plan.outgoing_start / outgoing_seconds, span_end / outgoing_seconds};
}

}  // namespace lumbra::audio
