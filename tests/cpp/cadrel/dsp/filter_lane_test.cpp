/*
 * Checks how build_filter_lanes turns a transition strategy and its config into filter lanes for
 * each side, and how apply_duck_curve writes a sampled duck curve into the amount automation of
 * low-pass lanes. The lane tests compare cutoff automation points and evaluate them with value_at.
 * Geometric midpoints serve as the worked values. The duck-curve tests start from a fixed
 * three-lane list and vary the curve and its start and end positions. They check point count,
 * spacing, clamping and which lanes gain an amount.
 */
#include "cadrel/dsp/filter_lane.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cadrel/dsp/duck_curve.h"
#include "tests/cpp/cadrel/dsp/envelope_expectations.h"

namespace cadrel {
namespace {

using testing::expect_points;
using testing::value_at;

// One shared config; every test that does not override settings reads its cutoffs and Q from it.
const TransitionConfig kDefaults = default_transition_config(false);

TEST(BuildFilterLanes, PlainCrossfadesHaveNoLanes) {
  // Only BassSwap and FilteredBlend are expected to produce lanes, so these three strategies must
  // return empty lists on both sides.
  for (TransitionStrategy strategy :
       {TransitionStrategy::EqualPowerCrossfade, TransitionStrategy::BeatmatchedCrossfade,
        TransitionStrategy::ShortFade}) {
    const FilterLanes lanes = build_filter_lanes(strategy, kDefaults);
    EXPECT_TRUE(lanes.outgoing.empty());
    EXPECT_TRUE(lanes.incoming.empty());
  }
}

TEST(BuildFilterLanes, BassSwapExchangesTheBassInTheMiddleTenth) {
  const FilterLanes lanes = build_filter_lanes(TransitionStrategy::BassSwap, kDefaults);
  ASSERT_EQ(lanes.outgoing.size(), 1u);
  ASSERT_EQ(lanes.incoming.size(), 1u);
  const FilterLane& out = lanes.outgoing[0];
  EXPECT_EQ(out.kind, FilterKind::HighPass);
  // 0.70710677 is 1/√2 as a float, and the comparison is exact, so the builder must store that
  // same float.
  EXPECT_EQ(out.q, 0.70710677f);
  EXPECT_EQ(out.gain_db, 0.0f);
  // No amount automation exists until apply_duck_curve sets one.
  EXPECT_FALSE(out.amount.has_value());
  // The cutoff holds at 20 Hz until 0.45, climbs to 180 Hz by 0.55 and then holds, so the bass is
  // cut only across the middle tenth.
  expect_points(out.cutoff, {{0.0f, 20.0f, CurveShape::Geometric},
                             {0.45f, 20.0f, CurveShape::Geometric},
                             {0.55f, 180.0f, CurveShape::Geometric},
                             {1.0f, 180.0f, CurveShape::Geometric}});
  // Geometric shape interpolates by ratio, so halfway from 0.45 to 0.55 gives √(20 × 180) = 60 Hz.
  EXPECT_NEAR(value_at(out.cutoff, 0.5f), 60.0f, 1e-3f);
  EXPECT_EQ(value_at(out.cutoff, 0.2f), 20.0f);
  EXPECT_EQ(value_at(out.cutoff, 0.9f), 180.0f);
  const FilterLane& in = lanes.incoming[0];
  EXPECT_EQ(in.kind, FilterKind::HighPass);
  // The incoming lane mirrors the outgoing one, dropping from 180 Hz to 20 Hz over the same span,
  // so the two sides trade bass at the same moment.
  expect_points(in.cutoff, {{0.0f, 180.0f, CurveShape::Geometric},
                            {0.45f, 180.0f, CurveShape::Geometric},
                            {0.55f, 20.0f, CurveShape::Geometric},
                            {1.0f, 20.0f, CurveShape::Geometric}});
}

TEST(BuildFilterLanes, FilteredBlendClosesOutgoingAndOpensIncomingBass) {
  const FilterLanes lanes = build_filter_lanes(TransitionStrategy::FilteredBlend, kDefaults);
  ASSERT_EQ(lanes.outgoing.size(), 1u);
  ASSERT_EQ(lanes.incoming.size(), 1u);
  EXPECT_EQ(lanes.outgoing[0].kind, FilterKind::LowPass);
  // The low-pass stays open at 18 kHz for the first 30%, then sweeps down to 400 Hz along a
  // logistic segment.
  expect_points(lanes.outgoing[0].cutoff, {{0.0f, 18000.0f, CurveShape::Geometric},
                                           {0.3f, 18000.0f, CurveShape::Logistic},
                                           {1.0f, 400.0f, CurveShape::Geometric}});
  // Halfway through the sweep the cutoff is the geometric mean of its ends.
  EXPECT_NEAR(value_at(lanes.outgoing[0].cutoff, 0.65f), std::sqrt(18000.0f * 400.0f), 0.05f);
  EXPECT_EQ(lanes.incoming[0].kind, FilterKind::HighPass);
  // The incoming high-pass starts sweeping at once, with two points at position 0, and reaches 20
  // Hz at 0.6.
  expect_points(lanes.incoming[0].cutoff, {{0.0f, 180.0f, CurveShape::Geometric},
                                           {0.0f, 180.0f, CurveShape::Geometric},
                                           {0.6f, 20.0f, CurveShape::Geometric},
                                           {1.0f, 20.0f, CurveShape::Geometric}});
  // At 0.3, halfway from 0 to 0.6, the geometric sweep gives √(180 × 20) = 60 Hz.
  EXPECT_NEAR(value_at(lanes.incoming[0].cutoff, 0.3f), 60.0f, 1e-3f);
}

TEST(BuildFilterLanes, ReadsTheConfiguredCutoffsAndQ) {
  TransitionConfig config = kDefaults;
  // Against the defaults above, the checks below tie the second field to the incoming high-pass
  // start and the third and fourth to the low-pass end and start. The fifth is tied to the
  // high-pass end and the sixth to the incoming Q.
  config.filters = FilterSettings{32, 150.0f, 300.0f, 15000.0f, 30.0f, 2.0f};
  const FilterLanes lanes = build_filter_lanes(TransitionStrategy::FilteredBlend, config);
  EXPECT_EQ(lanes.outgoing[0].cutoff.front().value, 15000.0f);
  EXPECT_EQ(lanes.outgoing[0].cutoff.back().value, 300.0f);
  EXPECT_EQ(lanes.incoming[0].cutoff.front().value, 150.0f);
  EXPECT_EQ(lanes.incoming[0].cutoff.back().value, 30.0f);
  EXPECT_EQ(lanes.incoming[0].q, 2.0f);
}

// Builds a low-pass lane, a high-pass lane and a copy of the low-pass, so the duck-curve tests can
// check that each low-pass lane receives an amount and the high-pass lane does not.
std::vector<FilterLane> blend_and_highpass_lanes() {
  std::vector<FilterLane> lanes =
      build_filter_lanes(TransitionStrategy::FilteredBlend, kDefaults).outgoing;
  lanes.push_back(build_filter_lanes(TransitionStrategy::BassSwap, kDefaults).outgoing[0]);
  lanes.push_back(lanes[0]);
  return lanes;  // low-pass, high-pass, low-pass
}

TEST(ApplyDuckCurve, LeavesListsWithoutLowPassAndEmptyCurvesAlone) {
  std::vector<FilterLane> swap =
      build_filter_lanes(TransitionStrategy::BassSwap, kDefaults).outgoing;
  const std::vector<double> curve{0.2, 0.4};
  // A bass-swap list holds only a high-pass lane, so even a non-empty curve sets no amount.
  apply_duck_curve(swap, curve, 0.0, 1.0);
  EXPECT_FALSE(swap[0].amount.has_value());
  std::vector<FilterLane> lanes = blend_and_highpass_lanes();
  // An empty curve leaves every lane without an amount, low-pass lanes included.
  apply_duck_curve(lanes, {}, 0.0, 1.0);
  for (const FilterLane& lane : lanes) EXPECT_FALSE(lane.amount.has_value());
}

TEST(ApplyDuckCurve, SingleValueBecomesOneClampedPoint) {
  // Each row pairs a single curve value with the amount expected: values are clamped to 0..1, and
  // NaN and negative infinity both come out as 1.
  const struct {
    double value;
    float amount;
  } rows[] = {{0.4, 0.4f},
              {1.7, 1.0f},
              {-0.2, 0.0f},
              {std::numeric_limits<double>::quiet_NaN(), 1.0f},
              {-std::numeric_limits<double>::infinity(), 1.0f}};
  for (const auto& row : rows) {
    std::vector<FilterLane> lanes = blend_and_highpass_lanes();
    const std::vector<double> curve{row.value};
    // With only one value, the 0.2 to 0.9 span does not matter; the amount is that value at
    // position 0.
    apply_duck_curve(lanes, curve, 0.2, 0.9);
    ASSERT_TRUE(lanes[0].amount.has_value()) << row.value;
    expect_points(*lanes[0].amount, {{0.0f, row.amount, CurveShape::Linear}});
    EXPECT_FALSE(lanes[1].amount.has_value());  // the high-pass lane is not touched
    ASSERT_TRUE(lanes[2].amount.has_value());
  }
}

TEST(ApplyDuckCurve, PointCountFollowsTheSpannedShare) {
  std::vector<double> curve(100);
  // A ramp from 0 to 1, so each sampled value equals the curve position it was read at, and the
  // first and last columns show where sampling began and ended.
  for (std::size_t i = 0; i < curve.size(); ++i) curve[i] = static_cast<double>(i) / 99.0;
  // Start and end are clamped to 0..1 and the point count is ceil(100 × width). For example,
  // 0.9..1.0 gives 10 points, and 0.25..9.0 clamps to 0.25..1.0 and gives 75. The span -3.0..0.001
  // gives ceil(0.1) = 1, which is raised to the two-point minimum.
  const struct {
    double start, end;
    std::size_t points;
    float first, last;
  } rows[] = {
      {0.9, 1.0, 10, 0.9f, 1.0f},     {0.0, 1.0, 100, 0.0f, 1.0f},
      {0.5, 0.5, 1, 0.5f, 0.5f},       // no width: one point sampled at start
      {0.7, 0.2, 1, 0.7f, 0.7f},       // reversed: the same
      {-3.0, 0.001, 2, 0.0f, 0.001f},  // at least two points
      {0.25, 9.0, 75, 0.25f, 1.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.start);
    std::vector<FilterLane> lanes = blend_and_highpass_lanes();
    apply_duck_curve(lanes, curve, row.start, row.end);
    ASSERT_TRUE(lanes[0].amount.has_value());
    const std::vector<AutomationPoint>& amount = *lanes[0].amount;
    ASSERT_EQ(amount.size(), row.points);
    // Positions are rescaled to 0..1 across the lane whatever the span, with n points spaced 1/(n
    // − 1) apart.
    EXPECT_EQ(amount.front().position, 0.0f);
    EXPECT_NEAR(amount.front().value, row.first, 1e-6f);
    EXPECT_NEAR(amount.back().value, row.last, 1e-6f);
    if (row.points > 1) {
      EXPECT_EQ(amount.back().position, 1.0f);
      EXPECT_EQ(amount[1].position, static_cast<float>(1.0 / (row.points - 1)));
    }
    for (const AutomationPoint& point : amount) EXPECT_EQ(point.shape, CurveShape::Linear);
    // The copied low-pass lane gets the same number of points.
    EXPECT_EQ(lanes[2].amount->size(), row.points);
  }
}

TEST(ApplyDuckCurve, ReadsTheCurveInsideTheSpan) {
  const std::vector<double> curve{1.0, 0.0, 1.0};  // dip in the middle
  std::vector<FilterLane> lanes = blend_and_highpass_lanes();
  // The curve is read by position along its length, so 0.25 and 0.75 both land halfway between 1
  // and 0 and give 0.5. The dip at the middle falls between the two samples and is lost, which
  // value_at at 0.5 confirms.
  apply_duck_curve(lanes, curve, 0.25, 0.75);
  ASSERT_EQ(lanes[0].amount->size(), 2u);  // ceil(3 * 0.5) = 2
  EXPECT_EQ((*lanes[0].amount)[0].value, 0.5f);
  EXPECT_EQ((*lanes[0].amount)[1].value, 0.5f);
  EXPECT_EQ(value_at(*lanes[0].amount, 0.5f), 0.5f);
}

TEST(ApplyDuckCurve, NonFiniteBoundsReadTheFirstValueOnce) {
  const std::vector<double> curve{0.25, 0.5, 0.75};
  // A NaN at either end collapses sampling to one point holding the first curve value.
  for (auto [start, end] : {std::pair{std::nan(""), 1.0}, std::pair{0.0, std::nan("")}}) {
    std::vector<FilterLane> lanes = blend_and_highpass_lanes();
    apply_duck_curve(lanes, curve, start, end);
    expect_points(*lanes[0].amount, {{0.0f, 0.25f, CurveShape::Linear}});
  }
  std::vector<FilterLane> lanes = blend_and_highpass_lanes();
  apply_duck_curve(lanes, curve, 0.5, std::numeric_limits<double>::infinity());
  EXPECT_EQ(lanes[0].amount->size(), 2u);  // infinity clamps to 1: ceil(3 * 0.5)
  // The last sample reads the curve at its end, 0.75.
  EXPECT_EQ(lanes[0].amount->back().value, 0.75f);
}

TEST(ApplyDuckCurve, ASecondCurveReplacesTheFirst) {
  std::vector<FilterLane> lanes = blend_and_highpass_lanes();
  const std::vector<double> first{0.1, 0.2, 0.3};
  const std::vector<double> second{0.9};
  apply_duck_curve(lanes, first, 0.0, 1.0);
  EXPECT_EQ(lanes[0].amount->size(), 3u);
  // The second call overwrites the three-point amount rather than appending to it.
  apply_duck_curve(lanes, second, 0.0, 1.0);
  expect_points(*lanes[0].amount, {{0.0f, 0.9f, CurveShape::Linear}});
}

}  // namespace
}  // namespace cadrel
