/*
 * Tests sample_curve, which spreads a vector's values evenly over x from 0 to 1 and interpolates
 * linearly between neighbours, checking points on and between the values, points out of range or
 * not finite, and a curve of one value.
 */
#include "core/curve_sampling.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace core {
namespace {

TEST(SampleCurve, InterpolatesEvenlySpacedValues) {
  const std::vector<double> curve{0.0, 1.0, 0.0};
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double x;
    double want;
  } rows[] = {{0.0, 0.0},  {0.25, 0.5},
              {0.5, 1.0},  {0.75, 0.5},
              {1.0, 0.0},  {1.5, 0.0},
              {-2.0, 0.0}, {inf, 0.0},
              {-inf, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 0.0}};
  // With 0, 1, 0 every out-of-range or NaN x gives 0, which is both the first and last value; the
  // rising curve below separates the two ends for infinity.
  for (const auto& row : rows) EXPECT_EQ(sample_curve(curve, row.x), row.want) << row.x;
  const std::vector<double> rising{2.0, 4.0};
  // 0.25 lies a quarter of the way from 2 to 4.
  EXPECT_EQ(sample_curve(rising, 0.25), 2.5);
  EXPECT_EQ(sample_curve(rising, inf), 2.0);  // the first value, not the clamped end
}

TEST(SampleCurve, SingleValueEverywhere) {
  const std::vector<double> curve{0.4};
  // A one-value curve gives that value for every x, in range or not.
  for (double x : {-1.0, 0.0, 0.3, 1.0, 7.0}) EXPECT_EQ(sample_curve(curve, x), 0.4);
}

}  // namespace
}  // namespace core
