/*
 * Checks blend_plan, which fills only the blend part of a TransitionPlan from a strategy, a pair
 * of level trims and a configuration. For each strategy and several trims, the test rebuilds the
 * expected envelopes with build_gain_envelopes and the lanes with build_filter_lanes and requires
 * an exact match. Every timing, tempo, layout and search field must keep a default plan's value. A
 * second test pins how very low trims silence a side.
 */
#include "cadrel/planner/transition_plan.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/cpp/cadrel/planner/planner_fixtures.h"

namespace cadrel {
namespace {

using testing::expect_points;
using testing::expect_same_lanes;

// All five strategies, so the blend test runs each of them.
constexpr TransitionStrategy kStrategies[] = {
    TransitionStrategy::EqualPowerCrossfade, TransitionStrategy::BeatmatchedCrossfade,
    TransitionStrategy::BassSwap, TransitionStrategy::FilteredBlend, TransitionStrategy::ShortFade};

TEST(BlendPlan, HoldsOnlyTheBlend) {
  TransitionConfig config;
  config.filters.q = 0.9f;  // lanes follow the configuration
  // No trim, an outgoing trim of -2.5 dB and an incoming trim of -6 dB.
  const LevelTrims trim_cases[] = {{0.0f, 0.0f}, {-2.5f, 0.0f}, {0.0f, -6.0f}};
  for (const TransitionStrategy strategy : kStrategies) {
    for (const LevelTrims& trims : trim_cases) {
      SCOPED_TRACE(::testing::Message() << strategy_display_name(strategy) << ", trims "
                                        << trims.outgoing_gain_db << "/" << trims.incoming_gain_db);
      const TransitionPlan plan = blend_plan(strategy, trims, config);

      // The envelopes from the trims, with the strategy's fades.
      const GainEnvelopes gains =
          build_gain_envelopes(strategy, trims.outgoing_gain_db, trims.incoming_gain_db);
      expect_points(plan.outgoing_gain, gains.outgoing);
      expect_points(plan.incoming_gain, gains.incoming);
      // Worked: a -2.5 dB trim ends the outgoing envelope at 10^(-2.5/20) ≈ 0.750, and a -6 dB
      // trim starts the incoming one at about 0.501; a 0 dB trim gives exactly 1.
      EXPECT_EQ(plan.outgoing_gain.back().value, std::pow(10.0f, trims.outgoing_gain_db / 20.0f));
      EXPECT_EQ(plan.incoming_gain.front().value, std::pow(10.0f, trims.incoming_gain_db / 20.0f));
      EXPECT_EQ(plan.outgoing_fade, gains.outgoing_fade);
      EXPECT_EQ(plan.incoming_fade, gains.incoming_fade);
      // The strategy's lanes.
      const FilterLanes lanes = build_filter_lanes(strategy, config);
      expect_same_lanes(plan.outgoing_lanes, lanes.outgoing);
      expect_same_lanes(plan.incoming_lanes, lanes.incoming);
      // The trims and the strategy.
      EXPECT_EQ(plan.outgoing_gain_db, trims.outgoing_gain_db);
      EXPECT_EQ(plan.incoming_gain_db, trims.incoming_gain_db);
      EXPECT_EQ(plan.strategy, strategy);

      // Nothing else: the rest is as a default plan has it.
      const TransitionPlan empty;
      EXPECT_FALSE(plan.scored_candidates.has_value());
      EXPECT_EQ(plan.best_index, empty.best_index);
      EXPECT_EQ(plan.rejected_count, empty.rejected_count);
      EXPECT_EQ(plan.outgoing_start, empty.outgoing_start);
      EXPECT_EQ(plan.incoming_start, empty.incoming_start);
      EXPECT_EQ(plan.duration, empty.duration);
      EXPECT_EQ(plan.channels, empty.channels);
      EXPECT_EQ(plan.beats, empty.beats);
      EXPECT_EQ(plan.sample_rate, empty.sample_rate);
      EXPECT_EQ(plan.outgoing_bpm, empty.outgoing_bpm);
      EXPECT_EQ(plan.incoming_bpm, empty.incoming_bpm);
      EXPECT_EQ(plan.target_bpm, empty.target_bpm);
      EXPECT_EQ(plan.outgoing_ratio, empty.outgoing_ratio);
      EXPECT_EQ(plan.incoming_ratio, empty.incoming_ratio);
      EXPECT_EQ(plan.outgoing_semitones, empty.outgoing_semitones);
      EXPECT_EQ(plan.incoming_semitones, empty.incoming_semitones);
    }
  }
}

TEST(BlendPlan, ATrimAtOrBelowMinus120SilencesItsSide) {
  const TransitionPlan plan =
      blend_plan(TransitionStrategy::BassSwap, {-120.0f, -130.0f}, TransitionConfig{});
  // Worked: -120 dB would be 10^-6 as a linear gain, but the envelope reaches exactly 0, and -130
  // dB starts the incoming side at 0 too; the untrimmed ends stay at unity.
  EXPECT_EQ(plan.outgoing_gain.front().value, 1.0f);
  EXPECT_EQ(plan.outgoing_gain.back().value, 0.0f);
  EXPECT_EQ(plan.incoming_gain.front().value, 0.0f);
  EXPECT_EQ(plan.incoming_gain.back().value, 1.0f);
  // The dB fields keep the trims as given, even where the envelope is silenced.
  EXPECT_EQ(plan.outgoing_gain_db, -120.0f);
  EXPECT_EQ(plan.incoming_gain_db, -130.0f);
}

}  // namespace
}  // namespace cadrel
