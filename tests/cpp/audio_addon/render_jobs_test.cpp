/*
 * Tests the helpers that prepare a render job. region_constraint turns four optional bounds into
 * start and end windows. profile_regions works out which span of each slice the search can reach,
 * outgoing_span_fraction gives the share of the outgoing slice a plan consumes, and output_layout
 * picks the output rate and channel count or reports why the tracks cannot be mixed. All run
 * against the default transition config, whose figures show in the expected regions: the last 45 s
 * of the outgoing slice and the first 45 + 16 s of the incoming one.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "audio_addon/render_output_layout.h"
#include "audio_addon/render_regions.h"
#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_config.h"

namespace lumbra::audio {
namespace {

using cadrel::RegionConstraints;
using cadrel::TimeWindow;

const cadrel::TransitionConfig kDefaults = cadrel::default_transition_config(false);

TEST(RegionConstraint, AWindowNeedsBothOfItsBounds) {
  // The bounds run start earliest, start latest, end earliest, end latest. A window forms only
  // when both of its bounds are set, so the lone 9.0 makes no end window.
  const auto start_only = region_constraint({5.0, 7.0, std::nullopt, 9.0});
  ASSERT_TRUE(start_only.start);
  EXPECT_EQ(start_only.start->earliest, 5.0);
  EXPECT_EQ(start_only.start->latest, 7.0);
  EXPECT_FALSE(start_only.end);

  const auto lone_bounds = region_constraint({5.0, std::nullopt, std::nullopt, 9.0});
  EXPECT_FALSE(lone_bounds.start);
  EXPECT_FALSE(lone_bounds.end);

  // Reversed or non-finite windows are kept for the engine's check to refuse.
  const auto reversed = region_constraint({std::nullopt, std::nullopt, 10.0, 5.0});
  ASSERT_TRUE(reversed.end);
  EXPECT_EQ(reversed.end->earliest, 10.0);
  EXPECT_EQ(reversed.end->latest, 5.0);
}

// Each case holds the slice lengths in seconds, each side's stretch ratio, and the regions
// expected for them.
struct RegionCase {
  const char* name;
  RegionConstraints constraints;
  double outgoing_seconds, incoming_seconds, outgoing_ratio, incoming_ratio;
  ProfileRegion outgoing, incoming;
};

RegionConstraints outgoing_windows(std::optional<TimeWindow> start, std::optional<TimeWindow> end) {
  RegionConstraints constraints;
  constraints.outgoing = {start, end};
  return constraints;
}

RegionConstraints incoming_windows(std::optional<TimeWindow> start, std::optional<TimeWindow> end) {
  RegionConstraints constraints;
  constraints.incoming = {start, end};
  return constraints;
}

TEST(ProfileRegions, CoverWhatTheSearchCanReach) {
  // Worked rows: an outgoing end window from 26 s reaches back 16 s to 10, or 16 * 1.25 = 20 s to
  // 6 when stretched. A window from 50 s would reach back only to 34, so the default 15 stays.
  // With both windows, 20 - 16 = 4 is raised to the start window's 12.
  const RegionCase cases[] = {
      // The last 45 s of the outgoing slice, the first 45 + 16 s of the incoming one.
      {"unconstrained", {}, 60, 80, 1, 1, {15, 60}, {0, 61}},
      {"short slices", {}, 20, 30, 1.03f, 1, {0, 20}, {0, 30}},
      // An end window reaches back by the longest transition at the side's ratio.
      {"outgoing end window",
       outgoing_windows({}, TimeWindow{26, 55}),
       60,
       80,
       1,
       1,
       {10, 60},
       {0, 61}},
      {"outgoing end window, stretched",
       outgoing_windows({}, TimeWindow{26, 55}),
       60,
       80,
       1.25,
       1,
       {6, 60},
       {0, 61}},
      {"late outgoing end window",
       outgoing_windows({}, TimeWindow{50, 55}),
       60,
       80,
       1,
       1,
       {15, 60},
       {0, 61}},
      {"outgoing start window",
       outgoing_windows(TimeWindow{5, 8}, {}),
       60,
       80,
       1,
       1,
       {5, 60},
       {0, 61}},
      // Both windows: the end window's starts intersected with the start window.
      {"both outgoing windows",
       outgoing_windows(TimeWindow{12, 40}, TimeWindow{20, 30}),
       60,
       80,
       1,
       1,
       {12, 60},
       {0, 61}},
      {"outgoing window before the slice",
       outgoing_windows(TimeWindow{-20, 3}, {}),
       60,
       80,
       1,
       1,
       {0, 60},
       {0, 61}},
      // The incoming region reaches as far as its window's latest start plus
      // the longest transition, and no further than the slice.
      {"incoming end window",
       incoming_windows({}, TimeWindow{70, 75}),
       60,
       90,
       1,
       1,
       {15, 60},
       {0, 89.5}},
      {"incoming start window",
       incoming_windows(TimeWindow{2, 30}, {}),
       60,
       80,
       1,
       1,
       {15, 60},
       {0, 61}},
      {"late incoming start window",
       incoming_windows(TimeWindow{50, 60}, {}),
       60,
       70,
       1,
       1,
       {15, 60},
       {0, 70}},
  };
  for (const RegionCase& row : cases) {
    SCOPED_TRACE(row.name);
    const ProfileRegions regions =
        profile_regions(kDefaults, row.constraints, row.outgoing_seconds, row.incoming_seconds,
                        row.outgoing_ratio, row.incoming_ratio);
    EXPECT_DOUBLE_EQ(regions.outgoing.start, row.outgoing.start);
    EXPECT_DOUBLE_EQ(regions.outgoing.end, row.outgoing.end);
    EXPECT_DOUBLE_EQ(regions.incoming.start, row.incoming.start);
    EXPECT_DOUBLE_EQ(regions.incoming.end, row.incoming.end);
  }
}

TEST(ProfileRegions, FollowTheEarliestIncomingStart) {
  cadrel::TransitionConfig config = kDefaults;
  config.incoming_min_start = 4;
  const ProfileRegions regions = profile_regions(config, {}, 60, 80, 1, 1);
  EXPECT_DOUBLE_EQ(regions.incoming.start, 4);
  // With incoming_min_start at 4, the incoming region shifts from 0..61 to 4..65.
  EXPECT_DOUBLE_EQ(regions.incoming.end, 65);
  config.incoming_min_start = -3;  // acts as 0
  EXPECT_DOUBLE_EQ(profile_regions(config, {}, 60, 80, 1, 1).incoming.start, 0);
}

TEST(OutgoingSpanFraction, TheSourceSpanTheTransitionConsumes) {
  cadrel::TransitionPlan plan;
  plan.outgoing_start = 10.0;
  plan.duration = 8.0;
  plan.outgoing_ratio = 1.25f;  // 8 s of output consume 10 s of the slice
  const ProfileRegion span = outgoing_span_fraction(plan, 40.0);
  // A start at 10 s of a 40 s slice is 0.25 of it, and consuming 10 s ends at 20 s, which is 0.5.
  EXPECT_DOUBLE_EQ(span.start, 0.25);
  EXPECT_DOUBLE_EQ(span.end, 0.5);
}

cadrel::AudioBuffer silence(std::uint64_t channels, std::uint32_t rate) {
  // Only the channel count and the rate vary between these buffers.
  return *cadrel::AudioBuffer::silence(channels, 16, rate);
}

TEST(OutputLayout, TheIncomingRateAndTheWiderLayout) {
  struct Case {
    std::uint64_t outgoing_channels, incoming_channels;
    std::uint32_t outgoing_rate, incoming_rate;
    std::uint64_t channels;
    std::uint32_t rate;
  };
  // The output takes the incoming rate and the larger channel count; a mono side joins any layout,
  // as 6 with 1 shows.
  const Case cases[] = {
      {1, 1, 44100, 44100, 1, 44100}, {2, 2, 44100, 48000, 2, 48000},
      {1, 2, 48000, 44100, 2, 44100}, {6, 1, 22050, 22050, 6, 22050},
      {1, 6, 22050, 8000, 6, 8000},
  };
  for (const Case& row : cases) {
    auto layout = output_layout(kDefaults, silence(row.outgoing_channels, row.outgoing_rate),
                                silence(row.incoming_channels, row.incoming_rate));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->channels, row.channels);
    EXPECT_EQ(layout->sample_rate, row.rate);
  }
}

TEST(OutputLayout, RefusesWhatCannotBeMixed) {
  // Two channels against six has no mono side, so the layout is refused.
  auto mismatch = output_layout(kDefaults, silence(2, 44100), silence(6, 44100));
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().message(),
            "channel count mismatch: outgoing has 2, incoming has 6, and neither is mono");

  cadrel::TransitionConfig config = kDefaults;
  config.allow_resampling = false;
  auto rates = output_layout(config, silence(2, 44100), silence(2, 48000));
  ASSERT_FALSE(rates);
  EXPECT_EQ(rates.error().message(),
            "sample rate mismatch: outgoing is 44100 Hz, incoming is 48000 Hz, and resampling is "
            "disabled");
  // Rates are compared before channel counts.
  EXPECT_EQ(output_layout(config, silence(2, 44100), silence(6, 48000)).error().kind(),
            cadrel::CadrelError::Kind::SampleRateMismatch);
  // A configured output rate wins over both tracks'.
  config.output_sample_rate = 32000;
  // A 2-channel track with a mono one still gives 2 channels, while the rate comes from the
  // config.
  auto configured = output_layout(config, silence(2, 44100), silence(1, 48000));
  ASSERT_TRUE(configured);
  EXPECT_EQ(configured->sample_rate, 32000u);
  EXPECT_EQ(configured->channels, 2u);
}

}  // namespace
}  // namespace lumbra::audio
