// A caller's duck curve as the amount envelope of the low-pass lanes.
#pragma once

#include <span>
#include <vector>

#include "cadrel/dsp/filter_lane.h"

namespace cadrel {

// The curve read between start and end (fractions of the span it covers)
// becomes the `amount` of every LowPass lane, replacing any earlier one.
// An empty curve or a list without a LowPass lane changes nothing.
void apply_duck_curve(std::vector<FilterLane>& lanes, std::span<const double> curve, double start,
                      double end);

}  // namespace cadrel
