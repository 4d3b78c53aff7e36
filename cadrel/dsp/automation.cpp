/*
 * Evaluates transition envelopes made of points, each of which carries the shape of the segment to
 * the next point. Callers normalise a list with normalize_points, or get one from sweep_points.
 * They locate t once with find_segment, then call advance_segment as t grows. That index goes to
 * evaluate_points, which maps t to a 0..1 fraction of the segment and shapes the blend between the
 * segment's two values.
 */
#include "cadrel/dsp/automation.h"

#include <algorithm>
#include <cmath>

#include "cadrel/total_order.h"

namespace cadrel {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr float kFloatEpsilon = 1.1920929e-7f;
// 1/(1 + e^3) and 1/(1 + e^-3) - 1/(1 + e^3): they stretch the logistic
// S-curve of slope 6 so that it runs from exactly 0 to exactly 1.
constexpr float kLogisticFloor = 0.047425874f;
constexpr float kLogisticRange = 0.90514827f;

float blend(float a, float b, float s) { return a + (b - a) * s; }

// Even in ratio when both ends are positive, else the plain blend.
float ratio_blend(float a, float b, float s) {
  // Example: a = 1, b = 100 and s = 0.5 give 10, the geometric midpoint, where the plain blend
  // would give 50.5.
  if (a > 0.0f && b > 0.0f) return std::pow(b / a, s) * a;
  return blend(a, b, s);
}

float shaped(CurveShape shape, float a, float b, float f) {
  switch (shape) {
    case CurveShape::Linear:
      return blend(a, b, f);
    case CurveShape::SmoothStep:
      return blend(a, b, f * f * (3.0f - 2.0f * f));
    case CurveShape::SineEase:
      return blend(a, b, std::sin(f * kHalfPi));
    case CurveShape::CosineEase:
      return blend(a, b, 1.0f - std::cos(f * kHalfPi));
    case CurveShape::Geometric:
      return ratio_blend(a, b, f);
    case CurveShape::Logistic: {
      // At f = 0 the logistic term equals kLogisticFloor, and at f = 1 it equals kLogisticFloor +
      // kLogisticRange, so s runs from 0 to 1.
      const float s =
          (1.0f / (1.0f + std::exp(-6.0f * (f - 0.5f))) - kLogisticFloor) / kLogisticRange;
      return ratio_blend(a, b, s);
    }
  }
  // Reached only by a shape value outside the enumerators, which blends linearly.
  return blend(a, b, f);
}

}  // namespace

float evaluate_points(std::span<const AutomationPoint> points, std::size_t segment, float t) {
  // An envelope with no points is a constant gain of 1.
  if (points.empty()) return 1.0f;
  if (segment + 1 >= points.size()) return points.back().value;
  const AutomationPoint& first = points[segment];
  const AutomationPoint& second = points[segment + 1];
  const float width = second.position - first.position;
  // A segment of near-zero width is a step straight to the second value.
  if (width <= kFloatEpsilon) return second.value;
  float f = (t - first.position) / width;
  // Written so that a NaN fraction (a NaN position) takes the segment's start.
  f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
  return shaped(first.shape, first.value, second.value, f);
}

std::size_t find_segment(std::span<const AutomationPoint> points, float t) {
  if (std::isnan(t)) return 0;
  // upper_bound returns the first point strictly after t, so the segment starts at the point
  // before it. Example: positions 0, 0.5 and 1 with t = 0.5 give index 1, and a t below the first
  // position gives 0.
  auto after = std::upper_bound(points.begin(), points.end(), t,
                                [](float x, const AutomationPoint& p) { return x < p.position; });
  return after == points.begin() ? 0 : static_cast<std::size_t>(after - points.begin()) - 1;
}

std::size_t advance_segment(std::span<const AutomationPoint> points, std::size_t segment, float t) {
  while (segment + 1 < points.size() && points[segment + 1].position <= t) ++segment;
  // The index only moves forward, so a run over ascending t costs one pass over the points in all.
  // A t earlier than the current segment leaves the index unchanged.
  return segment;
}

std::vector<AutomationPoint> normalize_points(std::vector<AutomationPoint> points) {
  if (points.empty()) return {AutomationPoint{0.0f, 1.0f, CurveShape::Linear}};
  for (AutomationPoint& point : points) {
    // A NaN position fails both comparisons and stays NaN for the sort to place.
    if (point.position < 0.0f)
      point.position = 0.0f;
    else if (point.position > 1.0f)
      point.position = 1.0f;
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const AutomationPoint& a, const AutomationPoint& b) {
                     return total_order_less(a.position, b.position);
                   });
  return points;
}

std::vector<AutomationPoint> sweep_points(float start_value, float end_value, float from, float to,
                                          CurveShape shape) {
  // fmin/fmax ignore a NaN bound: a NaN from starts the sweep at 0, a NaN to
  // makes it a step at from.
  const float begin = std::fmin(std::fmax(from, 0.0f), 1.0f);
  const float end = std::fmin(std::fmax(begin, to), 1.0f);
  std::vector<AutomationPoint> points;
  points.reserve(4);
  // The first segment holds start_value because its two ends are equal. Example: from 0.2 and to
  // 0.6 give points at 0, 0.2, 0.6 and 1, and `shape` applies only between 0.2 and 0.6.
  points.push_back({0.0f, start_value, CurveShape::Geometric});
  points.push_back({begin, start_value, shape});
  points.push_back({end, end_value, CurveShape::Geometric});
  // When the sweep reaches 1, the third point already ends the envelope, so no hold point is
  // added.
  if (end < 1.0f) points.push_back({1.0f, end_value, CurveShape::Geometric});
  return normalize_points(std::move(points));
}

}  // namespace cadrel
