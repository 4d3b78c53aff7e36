// How the two tempos meet during a transition: the common target tempo and
// the ratio each side is stretched by.
#pragma once

#include "cadrel/engine/transition_config.h"

namespace cadrel {

// A ratio r means that t seconds of transition consume t * r seconds of
// that track.
struct TempoPlan {
  float outgoing_bpm = 0.0f;
  float incoming_bpm = 0.0f;  // after the half/double-time correction
  float target_bpm = 0.0f;
  float outgoing_ratio = 1.0f;  // target over outgoing tempo
  float incoming_ratio = 1.0f;  // target over corrected incoming tempo
  bool stretched = false;       // tempo matching applied
};

// Reads the incoming tempo as its double or half when that lies closer to
// the outgoing one (allow_half_double_time), then stretches both sides to the
// configured target when neither ratio strays further from 1 than
// max_ratio_deviation. Never fails; without a usable target the plan keeps
// the outgoing tempo and both ratios at 1.
TempoPlan plan_tempo(float outgoing_bpm, float incoming_bpm, const TransitionConfig& config);

}  // namespace cadrel
