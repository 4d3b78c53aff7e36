// The channel count and rate of a rendered transition: what the planner
// reads from the render job and copies into the plan.
#pragma once

#include <cstdint>

namespace cadrel {

struct OutputLayout {
  std::uint64_t channels = 0;
  std::uint32_t sample_rate = 0;  // Hz
};

}  // namespace cadrel
