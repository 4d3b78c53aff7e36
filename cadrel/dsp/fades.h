// Per-frame crossfade curves of the two sides of a transition.
#pragma once

#include <cstdint>

#include "cadrel/dsp/gain_curve.h"
#include "cadrel/dsp/gain_curve_buffers.h"

namespace cadrel {

// Clear the engine's gain curve and fill it with n values of the side's fade
// law: frame i at progress min(1, i / (n - 1)), the single frame of n = 1 at
// progress 1. The equal-power fade-out thus ends at cos of the 32-bit pi/2,
// about -4.4e-8, not at exactly 0.
void fade_out_curve(GainCurveBuffers& buffers, std::uint64_t frames, FadeShape shape);
void fade_in_curve(GainCurveBuffers& buffers, std::uint64_t frames, FadeShape shape);

}  // namespace cadrel
