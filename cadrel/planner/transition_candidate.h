// One accepted combination of the candidate search: where each track's part
// of the transition starts and how long the transition lasts.
#pragma once

#include <cstdint>

namespace cadrel {

struct TransitionCandidate {
  double outgoing_start = 0.0;  // s, the outgoing anchor
  double incoming_start = 0.0;  // s, the incoming anchor
  double duration = 0.0;        // s, length of the transition in output time
  std::uint32_t beats = 0;      // length in beats
  // The same for every candidate of one search: copied from its tempo plan.
  float target_bpm = 0.0f;
  float outgoing_ratio = 1.0f;  // target over outgoing tempo
  float incoming_ratio = 1.0f;  // target over corrected incoming tempo
  bool stretched = false;       // tempo matching applied
};

}  // namespace cadrel
