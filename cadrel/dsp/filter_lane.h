// Automated biquad filters of a transition side and the lanes each strategy
// uses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cadrel/dsp/automation.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/engine/transition_strategy.h"

namespace cadrel {

enum class FilterKind : std::uint8_t {
  LowPass = 0,
  HighPass = 1,
  LowShelf = 2,
  HighShelf = 3,
  Peaking = 4,
};

struct FilterLane {
  std::vector<AutomationPoint> cutoff;                 // Hz over the transition
  std::optional<std::vector<AutomationPoint>> amount;  // 0..1; absent: full envelope
  float q = 0.0f;
  float gain_db = 0.0f;  // shelf and peaking kinds only
  FilterKind kind = FilterKind::LowPass;
};

struct FilterLanes {
  std::vector<FilterLane> outgoing;
  std::vector<FilterLane> incoming;
};

// One lane per side for the bass swap and the filtered blend; none otherwise.
FilterLanes build_filter_lanes(TransitionStrategy strategy, const TransitionConfig& config);

}  // namespace cadrel
