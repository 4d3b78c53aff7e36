/*
 * Rewrites a chosen transition's filter lanes: it rebuilds the bass swap's high-pass cutoff
 * envelopes around a caller's fraction, and it can drop the outgoing low-pass lanes.
 */
#include "audio_addon/render_planned_transition_lanes.h"

#include <algorithm>
#include <cmath>

#include "cadrel/dsp/automation.h"

namespace lumbra::audio {

namespace {

// Bass-swap crossover, Hz: the high-pass cutoff that passes the bass and the
// one that removes it.
constexpr float kBassOpenHz = 20.0f;
constexpr float kBassCutHz = 200.0f;

}  // namespace

void retime_bass_swap(std::vector<cadrel::FilterLane>& outgoing,
                      std::vector<cadrel::FilterLane>& incoming, float fraction) {
  using cadrel::CurveShape;
  // Example: a fraction of 0.5 gives a crossover from 0.45 to 0.55. A fraction of 0.02 clamps to
  // 0.05 and gives 0.0 to 0.10. fmax and fmin keep the points inside 0..1 and map a NaN centre to
  // 0 and 1.
  const float centre = std::clamp(fraction, 0.05f, 0.95f);
  const float from = std::fmax(centre - 0.05f, 0.0f);
  const float to = std::fmin(centre + 0.05f, 1.0f);
  // Outgoing high-pass lanes hold 20 Hz until `from`, then climb to 200 Hz by `to` and hold there,
  // cutting their bass. The incoming lanes below do the reverse.
  for (cadrel::FilterLane& lane : outgoing)
    if (lane.kind == cadrel::FilterKind::HighPass)
      lane.cutoff = cadrel::normalize_points({{0.0f, kBassOpenHz, CurveShape::Linear},
                                              {from, kBassOpenHz, CurveShape::SineEase},
                                              {to, kBassCutHz, CurveShape::Linear},
                                              {1.0f, kBassCutHz, CurveShape::Linear}});
  for (cadrel::FilterLane& lane : incoming)
    if (lane.kind == cadrel::FilterKind::HighPass)
      lane.cutoff = cadrel::normalize_points({{0.0f, kBassCutHz, CurveShape::Linear},
                                              {from, kBassCutHz, CurveShape::CosineEase},
                                              {to, kBassOpenHz, CurveShape::Linear},
                                              {1.0f, kBassOpenHz, CurveShape::Linear}});
}

void apply_filter_sweep(std::vector<cadrel::FilterLane>& outgoing, double sweep) {
  if (sweep != 0.0) return;
  // erase_if keeps the remaining lanes in their order.
  std::erase_if(outgoing, [](const cadrel::FilterLane& lane) {
    return lane.kind == cadrel::FilterKind::LowPass;
  });
}

}  // namespace lumbra::audio
