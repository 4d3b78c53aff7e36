// Gain automation, mixing and the peak ceiling of a rendered transition, all
// in place on the engine's gain curve and the output channels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cadrel/dsp/automation.h"
#include "cadrel/dsp/gain_curve_buffers.h"
#include "cadrel/error.h"

namespace cadrel {

// Multiplies the gain curve by the envelope sampled at frame j's position
// j / (frames - 1) (position 0 for a single frame). A constant envelope is
// one factor, and none at all when it is exactly 1. Fails (DspFailure) for an
// envelope without points, which has no value to apply.
Result<void> apply_gain_automation(GainCurveBuffers& buffers,
                                   std::span<const AutomationPoint> envelope, std::uint64_t frames);

// out[k][i] += segment[k][i] x gain[i], for the frames all three cover.
void mix_with_gain_curve(std::vector<std::vector<float>>& output,
                         const std::vector<std::vector<float>>& segment,
                         std::span<const float> gain);

// One constant gain that brings the largest absolute sample (NaN ignored) to
// the ceiling when it is above it; returns that gain in dB (0 when nothing
// changes, -120 for a gain at or below 1e-9). A ceiling at or below -120 dBFS
// is silence. An infinite peak fails (DspFailure) instead of scaling the
// whole output to silence and its infinities to NaN.
Result<float> apply_peak_ceiling(std::vector<std::vector<float>>& channels, float ceiling_dbfs,
                                 bool apply);

}  // namespace cadrel
