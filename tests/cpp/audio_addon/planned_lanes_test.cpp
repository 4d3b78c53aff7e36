/*
 * Tests retime_bass_swap and apply_filter_sweep on the lanes that build_filter_lanes returns for
 * each strategy under the default transition config. For a bass swap, the rows expect the outgoing
 * high-pass to rise from 20 to 200 Hz and the incoming one to fall from 200 to 20 Hz. The change
 * spans a tenth of the transition centred on the given fraction, and low-pass lanes are left as
 * built. A filter sweep of exactly zero removes the outgoing low-pass and nothing else.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "audio_addon/render_planned_transition_lanes.h"
#include "cadrel/dsp/automation.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/engine/transition_strategy.h"

namespace lumbra::audio {
namespace {

using cadrel::AutomationPoint;
using cadrel::CurveShape;
using cadrel::FilterKind;
using cadrel::TransitionStrategy;

cadrel::FilterLanes lanes_of(TransitionStrategy strategy) {
  return cadrel::build_filter_lanes(strategy, cadrel::default_transition_config(false));
}

void expect_points(const std::vector<AutomationPoint>& actual,
                   const std::vector<AutomationPoint>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actual[i].position, expected[i].position);
    EXPECT_EQ(actual[i].value, expected[i].value);
    EXPECT_EQ(actual[i].shape, expected[i].shape);
  }
}

TEST(RetimeBassSwap, TheCrossoverTakesTheTenthAroundTheFraction) {
  struct Case {
    float fraction;
    float from, to;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fraction is clamped to 0.05..0.95, so the window from fraction - 0.05 to fraction + 0.05
  // stays inside 0..1. A NaN fraction spreads the change over 0 to 1 instead.
  const Case cases[] = {
      {0.5f, 0.5f - 0.05f, 0.5f + 0.05f},
      {0.0f, 0.0f, 0.05f + 0.05f},  // clamped to 0.05
      {-3.0f, 0.0f, 0.05f + 0.05f},
      {0.95f, 0.95f - 0.05f, 1.0f},
      {7.0f, 0.95f - 0.05f, 1.0f},  // clamped to 0.95
      {nan, 0.0f, 1.0f},            // spread over the whole transition
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.fraction);
    cadrel::FilterLanes lanes = lanes_of(TransitionStrategy::BassSwap);
    retime_bass_swap(lanes.outgoing, lanes.incoming, row.fraction);
    ASSERT_EQ(lanes.outgoing.size(), 1u);
    ASSERT_EQ(lanes.incoming.size(), 1u);
    // Each cutoff is held flat before and after the change, which starts with a sine ease on the
    // outgoing side and a cosine ease on the incoming side.
    expect_points(lanes.outgoing[0].cutoff, {{0.0f, 20.0f, CurveShape::Linear},
                                             {row.from, 20.0f, CurveShape::SineEase},
                                             {row.to, 200.0f, CurveShape::Linear},
                                             {1.0f, 200.0f, CurveShape::Linear}});
    expect_points(lanes.incoming[0].cutoff, {{0.0f, 200.0f, CurveShape::Linear},
                                             {row.from, 200.0f, CurveShape::CosineEase},
                                             {row.to, 20.0f, CurveShape::Linear},
                                             {1.0f, 20.0f, CurveShape::Linear}});
  }
}

TEST(RetimeBassSwap, OnlyHighPassLanesChange) {
  const cadrel::FilterLanes blend = lanes_of(TransitionStrategy::FilteredBlend);
  cadrel::FilterLanes retimed = blend;
  retime_bass_swap(retimed.outgoing, retimed.incoming, 0.5f);
  ASSERT_EQ(retimed.outgoing.size(), 1u);
  ASSERT_EQ(retimed.outgoing[0].kind, FilterKind::LowPass);
  expect_points(retimed.outgoing[0].cutoff, blend.outgoing[0].cutoff);
  ASSERT_EQ(retimed.incoming[0].kind, FilterKind::HighPass);
  // The filtered blend's incoming high-pass keeps its q and still starts at 200 Hz.
  EXPECT_EQ(retimed.incoming[0].cutoff.front().value, 200.0f);
  EXPECT_EQ(retimed.incoming[0].q, blend.incoming[0].q);

  cadrel::FilterLanes none = lanes_of(TransitionStrategy::EqualPowerCrossfade);
  retime_bass_swap(none.outgoing, none.incoming, 0.5f);
  EXPECT_TRUE(none.outgoing.empty());
  EXPECT_TRUE(none.incoming.empty());
}

TEST(FilterSweep, OnlyZeroRemovesTheOutgoingLowPass) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Any sweep other than zero keeps the low-pass, even NaN, a negative value or a tiny 1e-300,
  // while both signed zeros remove it.
  for (const double sweep : {0.5, -1.0, nan, 1e-300}) {
    cadrel::FilterLanes lanes = lanes_of(TransitionStrategy::FilteredBlend);
    apply_filter_sweep(lanes.outgoing, sweep);
    EXPECT_EQ(lanes.outgoing.size(), 1u) << sweep;
  }
  for (const double sweep : {0.0, -0.0}) {
    cadrel::FilterLanes lanes = lanes_of(TransitionStrategy::FilteredBlend);
    apply_filter_sweep(lanes.outgoing, sweep);
    EXPECT_TRUE(lanes.outgoing.empty());
  }
  // A bass swap's outgoing lane is a high-pass, so a zero sweep leaves it in place.
  cadrel::FilterLanes swap = lanes_of(TransitionStrategy::BassSwap);
  apply_filter_sweep(swap.outgoing, 0.0);
  ASSERT_EQ(swap.outgoing.size(), 1u);  // a high-pass lane stays
  EXPECT_EQ(swap.outgoing[0].kind, FilterKind::HighPass);
}

}  // namespace
}  // namespace lumbra::audio
