// Where a caller allows a transition to start and end in each track.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadrel/error.h"

namespace cadrel {

// A closed interval of seconds.
struct TimeWindow {
  double earliest = 0.0;
  double latest = 0.0;
};

struct RegionConstraint {
  std::optional<TimeWindow> start;  // where the transition may begin in this track
  std::optional<TimeWindow> end;    // where this track's part of it may end
};

struct RegionConstraints {
  RegionConstraint outgoing;
  RegionConstraint incoming;
  std::optional<std::vector<std::uint32_t>> beat_lengths;  // allowed lengths in beats
};

// Start window, then end window: finite bounds and earliest <= latest, else
// UnsupportedConfiguration. `label` is "outgoing" or "incoming".
Result<void> validate_region_constraint(const RegionConstraint& constraint, std::string_view label);

// Appends "<label> start in a..=bs" and/or "<label> end in a..=bs" (two
// decimals) for the windows that are present.
void describe_region_constraint(std::vector<std::string>& texts, std::string_view label,
                                const RegionConstraint& constraint);

}  // namespace cadrel
