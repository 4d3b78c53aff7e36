// Fade laws and the loudness-trim gain envelopes of a transition.
#pragma once

#include <cstdint>
#include <vector>

#include "cadrel/dsp/automation.h"
#include "cadrel/engine/transition_strategy.h"

namespace cadrel {

// Crossfade law of one side; t is the fade's progress 0..1.
enum class FadeShape : std::uint8_t {
  Linear = 0,      // out 1 - t, in t
  EqualPower = 1,  // out cos(t*pi/2), in sin(t*pi/2)
  SmoothStep = 2,  // out h^2(3 - 2h) with h = 1 - t clamped, in t^2(3 - 2t)
};

float fade_out_gain(FadeShape shape, float t);
float fade_in_gain(FadeShape shape, float t);

struct GainEnvelopes {
  std::vector<AutomationPoint> outgoing;  // 1.0 -> outgoing trim factor
  std::vector<AutomationPoint> incoming;  // incoming trim factor -> 1.0
  FadeShape outgoing_fade = FadeShape::EqualPower;
  FadeShape incoming_fade = FadeShape::EqualPower;
};

// Trims in dB (0 when a side is not trimmed; -120 or below silences it).
GainEnvelopes build_gain_envelopes(TransitionStrategy strategy, float outgoing_gain_db,
                                   float incoming_gain_db);

}  // namespace cadrel
