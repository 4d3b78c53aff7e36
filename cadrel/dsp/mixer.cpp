/*
 * Works on the gain curve the fades fill: apply_gain_automation multiplies it by a side's
 * envelope, mix_with_gain_curve adds that side, weighted by it, to the output, and
 * apply_peak_ceiling scales the finished mix once. The scratch buffer keeps its storage from one
 * render to the next.
 */
#include "cadrel/dsp/mixer.h"

#include <algorithm>
#include <cmath>

namespace cadrel {
namespace {

constexpr float kSilenceDb = -120.0f;

}  // namespace

Result<void> apply_gain_automation(GainCurveBuffers& buffers,
                                   std::span<const AutomationPoint> envelope,
                                   std::uint64_t frames) {
  if (envelope.empty())
    return std::unexpected(CadrelError::dsp_failure("gain envelope has no points"));
  auto& curve = buffers.curve;

  const float first = envelope.front().value;
  const bool constant = std::all_of(envelope.begin(), envelope.end(),
                                    [first](const AutomationPoint& p) { return p.value == first; });
  if (constant) {
    const float value = evaluate_points(envelope, find_segment(envelope, 0.0f), 0.0f);
    // An exact 1 skips the pass over the curve.
    if (value != 1.0f)
      for (float& gain : curve) gain *= value;
    return ok();
  }

  auto& scratch = buffers.scratch;
  scratch.clear();
  scratch.resize(frames);
  // With 5 frames the step is 0.25 and frames sit at 0, 0.25, 0.5, 0.75 and 1; a single frame
  // reads position 0.
  const float step = frames > 1 ? 1.0f / static_cast<float>(frames - 1) : 0.0f;
  std::size_t segment = 0;
  for (std::uint64_t j = 0; j < frames; ++j) {
    const float t = static_cast<float>(j) * step;
    segment = advance_segment(envelope, segment, t);
    scratch[j] = evaluate_points(envelope, segment, t);
  }
  // Only frames that both buffers cover are scaled, and the curve keeps its own length.
  const std::size_t count = std::min(curve.size(), scratch.size());
  for (std::size_t k = 0; k < count; ++k) curve[k] *= scratch[k];
  return ok();
}

void mix_with_gain_curve(std::vector<std::vector<float>>& output,
                         const std::vector<std::vector<float>>& segment,
                         std::span<const float> gain) {
  const std::size_t channels = std::min(output.size(), segment.size());
  for (std::size_t k = 0; k < channels; ++k) {
    auto& out = output[k];
    const auto& in = segment[k];
    const std::size_t frames = std::min({out.size(), in.size(), gain.size()});
    for (std::size_t i = 0; i < frames; ++i) out[i] = out[i] + in[i] * gain[i];
  }
}

Result<float> apply_peak_ceiling(std::vector<std::vector<float>>& channels, float ceiling_dbfs,
                                 bool apply) {
  if (!apply) return 0.0f;
  // A -1 dBFS ceiling gives a limit of about 0.891.
  const float limit = ceiling_dbfs <= kSilenceDb ? 0.0f : std::pow(10.0f, ceiling_dbfs / 20.0f);
  float peak = 0.0f;
  for (const auto& channel : channels)
    for (float sample : channel) {
      const float magnitude = std::fabs(sample);
      if (magnitude > peak) peak = magnitude;  // NaN never compares greater
    }
  if (std::isinf(peak))
    return std::unexpected(
        CadrelError::dsp_failure("mixed output has an infinite peak; no ceiling gain applies"));
  // Nothing changes when the peak is at or under the limit, which also covers a mix that is all
  // zero or all NaN.
  if (!(peak > limit) || !(peak > 0.0f)) return 0.0f;
  const float gain = limit / peak;
  for (auto& channel : channels)
    for (float& sample : channel) sample *= gain;
  // A peak of 2.0 under a 0 dBFS ceiling gives a gain of 0.5, reported as about -6.02 dB; a zero
  // limit reports -120.
  return gain <= 1e-9f ? kSilenceDb : 20.0f * std::log10(gain);
}

}  // namespace cadrel
