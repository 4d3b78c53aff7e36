// Envelopes over the length of a transition: points with a curve shape per
// segment, their evaluation, normalisation and the cutoff sweep. All in
// 32-bit floats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace cadrel {

// Shape of the segment that starts at a point.
enum class CurveShape : std::uint8_t {
  Linear = 0,
  SmoothStep = 1,
  SineEase = 2,    // fast start, flat end
  CosineEase = 3,  // flat start, fast end
  Geometric = 4,   // even in ratio when both ends are positive
  Logistic = 5,    // S-curve, in ratio when both ends are positive
};

struct AutomationPoint {
  float position = 0.0f;                  // fraction 0..1 of the transition
  float value = 0.0f;                     // gain factor, cutoff in Hz or amount, by envelope
  CurveShape shape = CurveShape::Linear;  // of the segment to the next point
};

// Value of a normalised envelope at t inside segment `segment` (which must be
// below points.size(); see find_segment / advance_segment). Allocates nothing.
float evaluate_points(std::span<const AutomationPoint> points, std::size_t segment, float t);

// Index of the last point whose position is <= t, or 0 when none is; by
// bisection. `points` must be normalised and non-empty.
std::size_t find_segment(std::span<const AutomationPoint> points, float t);

// The same index for callers moving forward in t: scans on from `segment`,
// the index found for an earlier position.
std::size_t advance_segment(std::span<const AutomationPoint> points, std::size_t segment, float t);

// Positions clamped to [0, 1] and stably sorted by IEEE total order; an empty
// list becomes the single point (0, 1, Linear).
std::vector<AutomationPoint> normalize_points(std::vector<AutomationPoint> points);

// Holds start_value up to `from`, moves to end_value with `shape` until `to`,
// then holds end_value.
std::vector<AutomationPoint> sweep_points(float start_value, float end_value, float from, float to,
                                          CurveShape shape);

}  // namespace cadrel
