/*
 * Tests the automation envelope functions. normalize_points clamps positions to [0, 1] and sorts
 * them stably, find_segment bisects to the index of the segment holding t, advance_segment reaches
 * the same index by scanning forward from an earlier one, and evaluate_points blends a segment's
 * end values with the shape stored on its first point. sweep_points builds a hold, move, hold
 * envelope from two values and two bounds. Where several points share a position the last of them
 * wins, which is what gives steps their value.
 */
#include "cadrel/dsp/automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/cpp/cadrel/dsp/envelope_expectations.h"

namespace cadrel {
namespace {

using testing::expect_points;
using testing::value_at;

// A single point gives its value at every t, including t outside [0, 1], whatever its shape.
TEST(EvaluatePoints, OnePointHoldsEverywhere) {
  const std::vector<AutomationPoint> points{{0.3f, 0.7f, CurveShape::Logistic}};
  for (float t : {-1.0f, 0.0f, 0.3f, 0.9f, 2.0f}) EXPECT_EQ(value_at(points, t), 0.7f);
}

// Each row is a two-point envelope from a at 0 to b at 1. Linear clamps t outside [0, 1] to the
// end values; SmoothStep at 0.25 is 3t²−2t³ = 0.15625; Geometric 20→180 at 0.5 is sqrt(20·180) =
// 60; Logistic at the midpoint matches the geometric 60 for positive ends and the linear 0.5 for a
// zero end.
TEST(EvaluatePoints, AppliesEachShape) {
  const struct {
    CurveShape shape;
    float a, b, t, want;
  } rows[] = {
      {CurveShape::Linear, 1.0f, 3.0f, 0.25f, 1.5f},
      {CurveShape::Linear, 1.0f, 3.0f, -1.0f, 1.0f},
      {CurveShape::Linear, 1.0f, 3.0f, 2.0f, 3.0f},
      {CurveShape::SmoothStep, 0.0f, 1.0f, 0.5f, 0.5f},
      {CurveShape::SmoothStep, 0.0f, 1.0f, 0.25f, 0.15625f},
      {CurveShape::SineEase, 0.0f, 1.0f, 0.5f, std::sin(0.5f * 1.5707964f)},
      {CurveShape::CosineEase, 0.0f, 1.0f, 0.5f, 1.0f - std::cos(0.5f * 1.5707964f)},
      {CurveShape::Geometric, 20.0f, 180.0f, 0.5f, 60.0f},
      {CurveShape::Geometric, 0.0f, 180.0f, 0.5f, 90.0f},    // a zero end blends linearly
      {CurveShape::Geometric, -20.0f, 180.0f, 0.5f, 80.0f},  // so does a negative one
      {CurveShape::Logistic, 20.0f, 180.0f, 0.0f, 20.0f},
      {CurveShape::Logistic, 20.0f, 180.0f, 0.5f, 60.0f},
      {CurveShape::Logistic, 0.0f, 1.0f, 0.5f, 0.5f},
  };
  for (const auto& row : rows) {
    const std::vector<AutomationPoint> points{{0.0f, row.a, row.shape}, {1.0f, row.b, row.shape}};
    // The tolerance is relative, 2e-6 of the expected value, as these rows expect no value of
    // zero.
    EXPECT_NEAR(evaluate_points(points, 0, row.t), row.want, std::fabs(row.want) * 2e-6f)
        << static_cast<int>(row.shape) << " at " << row.t;
  }
}

// The Logistic shape on the first point governs the segment: it starts at exactly 0, ends within
// 1e-7 of 1, and lags below then runs ahead of the straight line at 0.1 and 0.9; value_at at 1
// locates the last point and reads it exactly.
TEST(EvaluatePoints, LogisticMeetsBothEndsExactlyAndRisesSlowlyAtFirst) {
  const std::vector<AutomationPoint> ramp{{0.0f, 0.0f, CurveShape::Logistic},
                                          {1.0f, 1.0f, CurveShape::Linear}};
  EXPECT_EQ(evaluate_points(ramp, 0, 0.0f), 0.0f);
  EXPECT_NEAR(evaluate_points(ramp, 0, 1.0f), 1.0f, 1e-7f);
  EXPECT_EQ(value_at(ramp, 1.0f), 1.0f);
  EXPECT_LT(evaluate_points(ramp, 0, 0.1f), 0.1f);
  EXPECT_GT(evaluate_points(ramp, 0, 0.9f), 0.9f);
}

TEST(EvaluatePoints, SharedPositionTakesTheLastOfItsPoints) {
  const std::vector<AutomationPoint> points{{0.0f, 1.0f, CurveShape::Linear},
                                            {0.5f, 2.0f, CurveShape::Linear},
                                            {0.5f, 5.0f, CurveShape::Linear},
                                            {1.0f, 7.0f, CurveShape::Linear}};
  EXPECT_EQ(find_segment(points, 0.5f), 2u);
  EXPECT_EQ(value_at(points, 0.5f), 5.0f);
  EXPECT_EQ(evaluate_points(points, 1, 0.5f), 5.0f);  // zero-width segment
  EXPECT_EQ(value_at(points, 0.25f), 1.5f);
  EXPECT_EQ(value_at(points, 0.75f), 6.0f);
}

// Walking t from 0 to 1 in steps of 0.01, advance_segment fed its previous result must agree with
// bisection at every step, across the duplicated 0.4.
TEST(FindSegment, ForwardScanAgreesWithBisection) {
  const std::vector<AutomationPoint> points = normalize_points({{0.1f, 1, CurveShape::Linear},
                                                                {0.4f, 2, CurveShape::Linear},
                                                                {0.4f, 3, CurveShape::Linear},
                                                                {0.8f, 4, CurveShape::Linear}});
  std::size_t segment = 0;
  for (int step = 0; step <= 100; ++step) {
    const float t = static_cast<float>(step) / 100.0f;
    segment = advance_segment(points, segment, t);
    EXPECT_EQ(segment, find_segment(points, t)) << t;
  }
  // Before the first point (0.1) and for a NaN t, the segment index is 0.
  EXPECT_EQ(find_segment(points, 0.0f), 0u);
  EXPECT_EQ(find_segment(points, std::numeric_limits<float>::quiet_NaN()), 0u);
}

// An empty list becomes one linear point of value 1 at position 0, so evaluating always has a
// point to read.
TEST(NormalizePoints, EmptyBecomesUnity) {
  const auto points = normalize_points({});
  ASSERT_EQ(points.size(), 1u);
  EXPECT_EQ(points[0].position, 0.0f);
  EXPECT_EQ(points[0].value, 1.0f);
  EXPECT_EQ(points[0].shape, CurveShape::Linear);
}

// -0.2 clamps to 0 and 1.4 to 1; the stable sort keeps input order among equal positions, so the
// clamped -0.2 point precedes the given 0.0 one and the two 0.7 points keep their order.
TEST(NormalizePoints, ClampsAndSortsStably) {
  const auto points = normalize_points({{0.7f, 1.0f, CurveShape::SineEase},
                                        {-0.2f, 2.0f, CurveShape::Geometric},
                                        {1.4f, 3.0f, CurveShape::Logistic},
                                        {0.7f, 4.0f, CurveShape::Linear},
                                        {0.0f, 5.0f, CurveShape::CosineEase}});
  const struct {
    float position, value;
    CurveShape shape;
  } want[] = {{0.0f, 2.0f, CurveShape::Geometric},
              {0.0f, 5.0f, CurveShape::CosineEase},
              {0.7f, 1.0f, CurveShape::SineEase},
              {0.7f, 4.0f, CurveShape::Linear},
              {1.0f, 3.0f, CurveShape::Logistic}};
  ASSERT_EQ(points.size(), std::size(want));
  for (std::size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].position, want[i].position) << i;
    EXPECT_EQ(points[i].value, want[i].value) << i;
    EXPECT_EQ(points[i].shape, want[i].shape) << i;
  }
}

// NaN positions are neither clamped nor dropped; the total order puts the -NaN point first and the
// +NaN point last, after 0.5.
TEST(NormalizePoints, NaNPositionsSortByTotalOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto points = normalize_points({{nan, 1.0f, CurveShape::Linear},
                                        {0.5f, 2.0f, CurveShape::Linear},
                                        {-nan, 3.0f, CurveShape::Linear}});
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0].value, 3.0f);
  EXPECT_EQ(points[1].value, 2.0f);
  EXPECT_EQ(points[2].value, 1.0f);
  EXPECT_TRUE(std::isnan(points[2].position));
}

// sweep_points(from, to, start, end, shape) holds from up to start, moves with shape to to at end
// and holds to until 1; when end is 1 the closing hold point is left out.
TEST(SweepPoints, HoldsMovesAndHolds) {
  expect_points(sweep_points(18000.0f, 400.0f, 0.3f, 1.0f, CurveShape::Logistic),
                {{0.0f, 18000.0f, CurveShape::Geometric},
                 {0.3f, 18000.0f, CurveShape::Logistic},
                 {1.0f, 400.0f, CurveShape::Geometric}});
  expect_points(sweep_points(18000.0f, 400.0f, 0.3f, 0.55f, CurveShape::Logistic),
                {{0.0f, 18000.0f, CurveShape::Geometric},
                 {0.3f, 18000.0f, CurveShape::Logistic},
                 {0.55f, 400.0f, CurveShape::Geometric},
                 {1.0f, 400.0f, CurveShape::Geometric}});
  // `to` before `from` makes a step at from.
  const auto step = sweep_points(1.0f, 2.0f, 0.6f, 0.2f, CurveShape::Linear);
  // With to before from the end is pulled back to the start, giving two points at 0.6; the
  // last-point rule makes 0.6 read 2 while 0.59 still holds 1.
  expect_points(step, {{0.0f, 1.0f, CurveShape::Geometric},
                       {0.6f, 1.0f, CurveShape::Linear},
                       {0.6f, 2.0f, CurveShape::Geometric},
                       {1.0f, 2.0f, CurveShape::Geometric}});
  EXPECT_EQ(value_at(step, 0.59f), 1.0f);
  EXPECT_EQ(value_at(step, 0.6f), 2.0f);
  // Out-of-range and NaN bounds.
  expect_points(sweep_points(1.0f, 2.0f, -0.5f, 3.0f, CurveShape::Linear),
                {{0.0f, 1.0f, CurveShape::Geometric},
                 {0.0f, 1.0f, CurveShape::Linear},
                 {1.0f, 2.0f, CurveShape::Geometric}});
  // NaN bounds both become 0: the move happens at position 0 and a final point holds 2 up to 1.
  expect_points(sweep_points(1.0f, 2.0f, NAN, NAN, CurveShape::Linear),
                {{0.0f, 1.0f, CurveShape::Geometric},
                 {0.0f, 1.0f, CurveShape::Linear},
                 {0.0f, 2.0f, CurveShape::Geometric},
                 {1.0f, 2.0f, CurveShape::Geometric}});
}

}  // namespace
}  // namespace cadrel
