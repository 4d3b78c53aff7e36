/*
 * Checks plan_tempo, which takes two track tempos and a configuration and returns a TempoPlan. The
 * plan holds the tempos as read, a target tempo, each side's stretch ratio (the target over that
 * side's read tempo) and whether stretching happens. The table covers half-time and double-time
 * reading, each target rule, and the cases that fall back to the outgoing tempo with unit ratios.
 * Separate tests show the deviation limit is inclusive and pin the fallback for unusable tempos.
 */
#include "cadrel/planner/tempo_plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cadrel {
namespace {

// One table row: the two detected tempos, the target rule, whether half-time and double-time
// readings are allowed, and the whole expected plan in the order its fields are checked.
struct TempoCase {
  const char* name;
  float outgoing;
  float incoming;
  TempoTarget target;
  bool half_double;
  TempoPlan expected;
};

TEST(PlanTempo, ChoosesTargetAndRatios) {
  // Worked: 64 BPM against 126 is read as 128, so with the incoming target the outgoing side
  // stretches by 128/126 and the incoming side by 1. With those readings disallowed, the plan
  // keeps 126 unstretched. 120 against 140 needs about a 14% change and also stays at 120. Target
  // None leaves stretched false even though its ratios are 1.
  const TempoCase cases[] = {
      {"equal tempos",
       124.0f,
       124.0f,
       TempoTarget::Incoming,
       true,
       {124.0f, 124.0f, 124.0f, 1.0f, 1.0f, true}},
      {"incoming read as double",
       126.0f,
       64.0f,
       TempoTarget::Incoming,
       true,
       {126.0f, 128.0f, 128.0f, 128.0f / 126.0f, 1.0f, true}},
      {"incoming read as half",
       90.0f,
       176.0f,
       TempoTarget::Incoming,
       true,
       {90.0f, 88.0f, 88.0f, 88.0f / 90.0f, 1.0f, true}},
      {"half time without correction",
       126.0f,
       64.0f,
       TempoTarget::Incoming,
       false,
       {126.0f, 64.0f, 126.0f, 1.0f, 1.0f, false}},
      {"too far apart to stretch",
       120.0f,
       140.0f,
       TempoTarget::Incoming,
       true,
       {120.0f, 140.0f, 120.0f, 1.0f, 1.0f, false}},
      {"outgoing target",
       120.0f,
       124.0f,
       TempoTarget::Outgoing,
       true,
       {120.0f, 124.0f, 120.0f, 1.0f, 120.0f / 124.0f, true}},
      {"geometric mean",
       120.0f,
       125.0f,
       TempoTarget::GeometricMean,
       true,
       {120.0f, 125.0f, std::sqrt(120.0f * 125.0f), std::sqrt(120.0f * 125.0f) / 120.0f,
        std::sqrt(120.0f * 125.0f) / 125.0f, true}},
      {"no tempo matching",
       120.0f,
       122.0f,
       TempoTarget::None,
       true,
       {120.0f, 122.0f, 120.0f, 1.0f, 1.0f, false}},
  };
  for (const TempoCase& row : cases) {
    SCOPED_TRACE(row.name);
    TransitionConfig config;
    config.tempo_target = row.target;
    config.allow_half_double_time = row.half_double;
    const TempoPlan plan = plan_tempo(row.outgoing, row.incoming, config);
    EXPECT_EQ(plan.outgoing_bpm, row.expected.outgoing_bpm);
    EXPECT_EQ(plan.incoming_bpm, row.expected.incoming_bpm);
    EXPECT_EQ(plan.target_bpm, row.expected.target_bpm);
    EXPECT_EQ(plan.outgoing_ratio, row.expected.outgoing_ratio);
    EXPECT_EQ(plan.incoming_ratio, row.expected.incoming_ratio);
    EXPECT_EQ(plan.stretched, row.expected.stretched);
  }
}

TEST(PlanTempo, DeviationExactlyAtTheLimitStillStretches) {
  TransitionConfig config;
  config.tempo_target = TempoTarget::Outgoing;
  // Worked: 100 against 110 with the outgoing target needs a ratio of 100/110 ≈ 0.909, a deviation
  // of about 0.0909. A limit equal to it still stretches; one float step lower does not, and the
  // target falls back to the outgoing 100.
  const float limit = std::fabs(100.0f / 110.0f - 1.0f);
  config.max_ratio_deviation = limit;
  EXPECT_TRUE(plan_tempo(100.0f, 110.0f, config).stretched);
  config.max_ratio_deviation = std::nextafter(limit, 0.0f);
  const TempoPlan plan = plan_tempo(100.0f, 110.0f, config);
  EXPECT_FALSE(plan.stretched);
  EXPECT_EQ(plan.target_bpm, 100.0f);
}

TEST(PlanTempo, UnusableTempoKeepsTheOutgoingTempoUnstretched) {
  const TransitionConfig config;
  // Zero, negative and NaN incoming tempos all fall back to the outgoing tempo with unit ratios.
  for (const float incoming : {0.0f, -120.0f, NAN}) {
    const TempoPlan plan = plan_tempo(120.0f, incoming, config);
    EXPECT_EQ(plan.target_bpm, 120.0f);
    EXPECT_EQ(plan.outgoing_ratio, 1.0f);
    EXPECT_EQ(plan.incoming_ratio, 1.0f);
    EXPECT_FALSE(plan.stretched);
  }
  // A target that overflows the float range is no usable target either.
  TransitionConfig mean = config;
  mean.tempo_target = TempoTarget::GeometricMean;
  // Both tempos sit near the float maximum, so the geometric-mean target overflows as the note
  // above says, and the plan keeps the outgoing 3e38 unstretched.
  const TempoPlan plan = plan_tempo(3e38f, 3e38f, mean);
  EXPECT_FALSE(plan.stretched);
  EXPECT_EQ(plan.target_bpm, 3e38f);
}

}  // namespace
}  // namespace cadrel
