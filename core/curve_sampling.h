// Reading a curve whose values are spaced evenly over [0, 1].
#pragma once

#include <span>

namespace core {

// Linear interpolation of `curve` (at least one value; first at 0, last at 1)
// at x, clamped to [0, 1]; a non-finite x gives the first value.
double sample_curve(std::span<const double> curve, double x);

}  // namespace core
