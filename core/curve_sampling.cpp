#include "core/curve_sampling.h"

#include <cmath>

namespace core {

double sample_curve(std::span<const double> curve, double x) {
  if (!std::isfinite(x)) return curve[0];
  x = std::fmin(std::fmax(x, 0.0), 1.0);
  const std::size_t n = curve.size();
  const double p = static_cast<double>(n - 1) * x;
  // p lies in [0, n - 1], so the conversion cannot overflow.
  const std::size_t i = static_cast<std::size_t>(std::floor(p));
  if (i >= n - 1) return curve[n - 1];
  return curve[i] + (curve[i + 1] - curve[i]) * (p - static_cast<double>(i));
}

}  // namespace core
