/*
 * Fills the engine's gain curve for one side of a crossfade: both public functions clear and
 * refill it through one template that walks progress from 0 to 1 and applies the side's fade law.
 */
#include "cadrel/dsp/fades.h"

#include <algorithm>

namespace cadrel {
namespace {

template <typename Law>
void fill_curve(std::vector<float>& curve, std::uint64_t frames, Law&& law) {
  curve.clear();
  curve.resize(frames);
  if (frames == 1) {
    curve[0] = law(1.0f);
    return;
  }
  const float step = 1.0f / static_cast<float>(frames - 1);
  // The min keeps float rounding of i x step from passing progress 1 near the last frame.
  for (std::uint64_t i = 0; i < frames; ++i)
    curve[i] = law(std::min(1.0f, static_cast<float>(i) * step));
}

}  // namespace

void fade_out_curve(GainCurveBuffers& buffers, std::uint64_t frames, FadeShape shape) {
  fill_curve(buffers.curve, frames, [shape](float t) { return fade_out_gain(shape, t); });
}

void fade_in_curve(GainCurveBuffers& buffers, std::uint64_t frames, FadeShape shape) {
  fill_curve(buffers.curve, frames, [shape](float t) { return fade_in_gain(shape, t); });
}

}  // namespace cadrel
