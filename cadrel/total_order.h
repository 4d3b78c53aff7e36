// The IEEE 754 total order, for sorts whose result must not depend on how
// NaN and signed zeros happen to compare: negative NaN < -inf < ... < -0 <
// +0 < ... < +inf < positive NaN.
#pragma once

#include <compare>
#include <concepts>

namespace cadrel {

struct TotalOrderLess {
  template <std::floating_point T>
  bool operator()(T a, T b) const {
    return std::strong_order(a, b) < 0;  // libstdc++ implements the IEEE total order here
  }
};

inline constexpr TotalOrderLess total_order_less{};

}  // namespace cadrel
