#include "cadrel/dsp/duck_curve.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/curve_sampling.h"

namespace cadrel {
namespace {

float to_amount(double value) {
  if (!std::isfinite(value)) return 1.0f;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// A NaN bound stays NaN, so that the span is not finite and the curve is
// read once, at its first value.
double clamp_unit(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// ceil(x) as a count, saturating; NaN and negatives give 0.
std::uint64_t ceil_count(double x) {
  const double c = std::ceil(x);
  if (!(c > 0.0)) return 0;
  if (c >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(c);
}

}  // namespace

void apply_duck_curve(std::vector<FilterLane>& lanes, std::span<const double> curve, double start,
                      double end) {
  const bool has_low_pass = std::ranges::any_of(
      lanes, [](const FilterLane& lane) { return lane.kind == FilterKind::LowPass; });
  if (!has_low_pass || curve.empty()) return;
  const double first = clamp_unit(start);
  const double last = clamp_unit(end);
  const double span = last - first;
  const std::uint64_t n = curve.size();

  std::vector<AutomationPoint> amount;
  if (n == 1) {
    amount.push_back({0.0f, to_amount(curve[0]), CurveShape::Linear});
  } else if (!(span > 0.0) || !std::isfinite(span)) {
    amount.push_back({0.0f, to_amount(core::sample_curve(curve, first)), CurveShape::Linear});
  } else {
    // As many points as the share of the curve the span covers, never more
    // than the curve has values.
    const std::uint64_t k =
        std::clamp<std::uint64_t>(ceil_count(static_cast<double>(n) * span), 2, n);
    amount.reserve(k);
    for (std::uint64_t j = 0; j < k; ++j) {
      const double u = static_cast<double>(j) / static_cast<double>(k - 1);
      const float position = std::fmin(static_cast<float>(u), 1.0f);
      amount.push_back(
          {position, to_amount(core::sample_curve(curve, first + span * u)), CurveShape::Linear});
    }
  }
  amount = normalize_points(std::move(amount));
  for (FilterLane& lane : lanes)
    if (lane.kind == FilterKind::LowPass) lane.amount = amount;
}

}  // namespace cadrel
