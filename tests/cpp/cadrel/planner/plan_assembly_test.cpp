/*
 * Checks assemble_plan, which builds a TransitionPlan from a ChosenTransition, the two tracks, an
 * output layout and a configuration. Each test makes sine tracks at known levels with the planner
 * fixtures, assembles a plan and compares it field by field. The chosen timing and tempo fields
 * and the layout are copied through unchanged. The fades and filter lanes are the ones the
 * strategy and build_filter_lanes give. The level trims equal what measure_level_trims reports
 * over two windows, each starting at its chosen start and lasting the side's ratio times the
 * duration, heard on the layout's channel count; a loudness meter failure becomes the plan's
 * error.
 */
#include "cadrel/planner/plan_assembly.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cadrel/planner/level_trim.h"
#include "tests/cpp/cadrel/planner/planner_fixtures.h"

namespace cadrel {
namespace {

using testing::scaled_from;
using testing::tone;

// Matches the default rate of the tone fixtures, so the tracks and the mono layouts below share
// one rate.
constexpr std::uint32_t kRate = 16000;

// Every field away from its default; the shifts also with a configuration
// that preserves pitch.
ChosenTransition chosen(TransitionStrategy strategy) {
  // The ratios are target tempo over side tempo, and each window lasts ratio × duration: 120/118 ×
  // 6 ≈ 6.10 s on the outgoing side and 120/122.5 × 6 ≈ 5.88 s on the incoming side.
  ChosenTransition out;
  out.strategy = strategy;
  out.outgoing_start = 3.25;
  out.incoming_start = 1.5;
  out.duration = 6.0;
  out.beats = 12;
  out.outgoing_bpm = 118.0f;
  out.incoming_bpm = 122.5f;
  out.target_bpm = 120.0f;
  out.outgoing_ratio = 120.0f / 118.0f;
  out.incoming_ratio = 120.0f / 122.5f;
  out.outgoing_semitones = 0.29f;
  out.incoming_semitones = -0.36f;
  return out;
}

// Reduces lanes to their kinds in order, so a case can state its expected lanes as a short list;
// the full lane contents are compared separately with expect_same_lanes.
std::vector<FilterKind> kinds(const std::vector<FilterLane>& lanes) {
  std::vector<FilterKind> out;
  for (const FilterLane& lane : lanes) out.push_back(lane.kind);
  return out;
}

TEST(AssemblePlan, EachStrategyWithTheChosenFieldsLayoutAndTrims) {
  struct Case {
    const char* name;
    TransitionStrategy strategy;
    FadeShape outgoing_fade;
    FadeShape incoming_fade;
    std::vector<FilterKind> outgoing_lanes;
    std::vector<FilterKind> incoming_lanes;
  };
  // Only BassSwap and FilteredBlend bring lanes, one per side, and only FilteredBlend uses a
  // SmoothStep fade, on its outgoing side.
  const Case cases[] = {
      {"equal_power_crossfade",
       TransitionStrategy::EqualPowerCrossfade,
       FadeShape::EqualPower,
       FadeShape::EqualPower,
       {},
       {}},
      {"beatmatched_crossfade",
       TransitionStrategy::BeatmatchedCrossfade,
       FadeShape::EqualPower,
       FadeShape::EqualPower,
       {},
       {}},
      {"bass_swap",
       TransitionStrategy::BassSwap,
       FadeShape::EqualPower,
       FadeShape::EqualPower,
       {FilterKind::HighPass},
       {FilterKind::HighPass}},
      {"filtered_blend",
       TransitionStrategy::FilteredBlend,
       FadeShape::SmoothStep,
       FadeShape::EqualPower,
       {FilterKind::LowPass},
       {FilterKind::HighPass}},
      {"short_fade",
       TransitionStrategy::ShortFade,
       FadeShape::EqualPower,
       FadeShape::EqualPower,
       {},
       {}},
  };
  // Tones 6 dB and 9 dB below full scale keep the outgoing side 3 dB louder throughout, so the
  // trim does not depend on where the windows fall.
  const AudioBuffer outgoing = tone(6.0f, 12.0);
  const AudioBuffer incoming = tone(9.0f, 12.0);
  // Two channels at 44.1 kHz, unlike the 16 kHz mono tracks, so the test shows the plan takes
  // channels and rate from the layout, not from the audio.
  const OutputLayout layout{2, 44100};
  const TransitionConfig config;
  // chosen() sets nonzero semitone fields, and the plan must still carry them unchanged under this
  // configuration.
  ASSERT_TRUE(config.preserve_pitch);
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const ChosenTransition choice = chosen(row.strategy);
    const Result<TransitionPlan> plan = assemble_plan(choice, outgoing, incoming, layout, config);
    ASSERT_TRUE(plan) << plan.error().message();

    // The blend of the strategy.
    EXPECT_EQ(plan->strategy, row.strategy);
    EXPECT_EQ(plan->outgoing_fade, row.outgoing_fade);
    EXPECT_EQ(plan->incoming_fade, row.incoming_fade);
    EXPECT_EQ(kinds(plan->outgoing_lanes), row.outgoing_lanes);
    EXPECT_EQ(kinds(plan->incoming_lanes), row.incoming_lanes);
    // The lanes are rebuilt from the same strategy and configuration, so a difference in any lane
    // field is caught, not only in its kind.
    const FilterLanes lanes = build_filter_lanes(row.strategy, config);
    testing::expect_same_lanes(plan->outgoing_lanes, lanes.outgoing);
    testing::expect_same_lanes(plan->incoming_lanes, lanes.incoming);

    // Every chosen field and the layout.
    EXPECT_EQ(plan->outgoing_start, choice.outgoing_start);
    EXPECT_EQ(plan->incoming_start, choice.incoming_start);
    EXPECT_EQ(plan->duration, choice.duration);
    EXPECT_EQ(plan->beats, choice.beats);
    EXPECT_EQ(plan->outgoing_bpm, choice.outgoing_bpm);
    EXPECT_EQ(plan->incoming_bpm, choice.incoming_bpm);
    EXPECT_EQ(plan->target_bpm, choice.target_bpm);
    EXPECT_EQ(plan->outgoing_ratio, choice.outgoing_ratio);
    EXPECT_EQ(plan->incoming_ratio, choice.incoming_ratio);
    EXPECT_EQ(plan->outgoing_semitones, choice.outgoing_semitones);
    EXPECT_EQ(plan->incoming_semitones, choice.incoming_semitones);
    EXPECT_EQ(plan->channels, layout.channels);
    EXPECT_EQ(plan->sample_rate, layout.sample_rate);

    // The trims of the two windows as heard on the output channels, in the
    // plan and its envelopes: the outgoing side is about 3 dB louder.
    const Result<LevelTrims> trims =
        measure_level_trims({outgoing, choice.outgoing_start,
                             static_cast<double>(choice.outgoing_ratio) * choice.duration},
                            {incoming, choice.incoming_start,
                             static_cast<double>(choice.incoming_ratio) * choice.duration},
                            layout.channels, config);
    ASSERT_TRUE(trims);
    EXPECT_EQ(plan->outgoing_gain_db, trims->outgoing_gain_db);
    EXPECT_EQ(plan->incoming_gain_db, trims->incoming_gain_db);
    // Worked: -6 dB against -9 dB is a 3 dB difference, so the louder outgoing side is trimmed by
    // about -3 dB and the incoming side stays at 0 dB.
    EXPECT_NEAR(plan->outgoing_gain_db, -3.0f, 0.05f);
    EXPECT_EQ(plan->incoming_gain_db, 0.0f);
    // The outgoing envelope ends at the linear form of its trim, 10^(-3/20) ≈ 0.708, and the
    // untrimmed incoming envelope starts at unity.
    EXPECT_EQ(plan->outgoing_gain.back().value, std::pow(10.0f, plan->outgoing_gain_db / 20.0f));
    EXPECT_EQ(plan->incoming_gain.front().value, 1.0f);

    // The planner's own fields are left alone.
    EXPECT_EQ(plan->best_index, 0u);
    EXPECT_EQ(plan->rejected_count, 0u);
    EXPECT_FALSE(plan->scored_candidates.has_value());
  }
}

TEST(AssemblePlan, ALouderOutgoingWindowIsTrimmedOnTheOutgoingSideOnly) {
  // The incoming track is loudest before its window starts: only the windows
  // count, and there the outgoing side is louder.
  const AudioBuffer outgoing = tone(6.0f, 12.0);
  // The incoming track is at 0 dB for the first second and 10 dB down after it. Its window starts
  // at 1.5 s and so hears -10 dB against the outgoing -6 dB, a 4 dB difference.
  const AudioBuffer incoming = scaled_from(tone(0.0f, 12.0), 1.0, std::pow(10.0f, -10.0f / 20.0f));
  const Result<TransitionPlan> plan = assemble_plan(chosen(TransitionStrategy::BassSwap), outgoing,
                                                    incoming, {1, kRate}, TransitionConfig{});
  ASSERT_TRUE(plan) << plan.error().message();
  EXPECT_NEAR(plan->outgoing_gain_db, -4.0f, 0.05f);
  EXPECT_LT(plan->outgoing_gain.back().value, 1.0f);
  EXPECT_EQ(plan->incoming_gain_db, 0.0f);
  // With no incoming trim, every point of the incoming envelope stays at unity, not only its
  // first.
  for (const AutomationPoint& point : plan->incoming_gain) EXPECT_EQ(point.value, 1.0f);
}

TEST(AssemblePlan, TheWindowsSpanTheRatioTimesTheDuration) {
  // The outgoing track turns 12 dB louder at 10 s. From 3.25 s, 6 s of
  // transition consume 6.1 s at the chosen ratio, 7.2 s at 1.2: only the
  // longer window reaches the loud part.
  const AudioBuffer outgoing = scaled_from(tone(12.0f, 16.0), 10.0, 4.0f);
  // Worked: the outgoing window runs from 3.25 s for 120/118 × 6 ≈ 6.10 s and ends near 9.35 s,
  // before the step at 10 s. At ratio 1.2 it runs 7.2 s, to 10.45 s, and takes in the louder part,
  // which then outweighs the -12 dB incoming tone.
  const AudioBuffer incoming = tone(12.0f, 16.0);
  ChosenTransition choice = chosen(TransitionStrategy::EqualPowerCrossfade);
  const Result<TransitionPlan> short_window =
      assemble_plan(choice, outgoing, incoming, {1, kRate}, TransitionConfig{});
  ASSERT_TRUE(short_window);
  EXPECT_EQ(short_window->outgoing_gain_db, 0.0f);
  // Only the outgoing ratio changes between the two runs; the starts and the duration stay as
  // chosen() set them.
  choice.outgoing_ratio = 1.2f;
  const Result<TransitionPlan> long_window =
      assemble_plan(choice, outgoing, incoming, {1, kRate}, TransitionConfig{});
  ASSERT_TRUE(long_window);
  EXPECT_LT(long_window->outgoing_gain_db, 0.0f);
  EXPECT_EQ(long_window->incoming_gain_db, 0.0f);
}

TEST(AssemblePlan, TheWindowsAreHeardOnTheLayoutsChannels) {
  // A mono track played on two channels is heard on both: level with a
  // stereo track carrying the same tone twice, 3 dB below it on one channel.
  const AudioBuffer mono = tone(6.0f, 12.0);
  // Copies the mono samples into both channels, giving a stereo track with the same tone on each.
  std::vector<std::vector<float>> pair{mono.channels[0], mono.channels[0]};
  const AudioBuffer stereo = AudioBuffer::create(std::move(pair), mono.sample_rate).value();
  const ChosenTransition choice = chosen(TransitionStrategy::BassSwap);
  const Result<TransitionPlan> two =
      assemble_plan(choice, mono, stereo, {2, kRate}, TransitionConfig{});
  ASSERT_TRUE(two) << two.error().message();
  // On two output channels both tracks are heard on both channels, so they measure alike and
  // neither side is trimmed.
  EXPECT_EQ(two->outgoing_gain_db, 0.0f);
  EXPECT_EQ(two->incoming_gain_db, 0.0f);
  const Result<TransitionPlan> one =
      assemble_plan(choice, mono, stereo, {1, kRate}, TransitionConfig{});
  ASSERT_TRUE(one) << one.error().message();
  EXPECT_EQ(one->outgoing_gain_db, 0.0f);
  // On one output channel the stereo incoming track measures about 3.01 dB louder than the mono
  // one, so only the incoming side is trimmed.
  EXPECT_NEAR(one->incoming_gain_db, -3.01f, 0.05f);
}

TEST(AssemblePlan, TheLoudnessMetersFailureIsTheError) {
  // The meter refuses rates below 16 Hz.
  const AudioBuffer slow = AudioBuffer::create({std::vector<float>(100, 0.5f)}, 1).value();
  const AudioBuffer fine = tone(6.0f, 12.0);
  // Puts the failing buffer on each side in turn, so a failure on either side must abort the plan.
  for (const bool outgoing_fails : {true, false}) {
    SCOPED_TRACE(outgoing_fails ? "outgoing" : "incoming");
    const Result<TransitionPlan> plan =
        assemble_plan(chosen(TransitionStrategy::BassSwap), outgoing_fails ? slow : fine,
                      outgoing_fails ? fine : slow, {1, kRate}, TransitionConfig{});
    ASSERT_FALSE(plan);
    EXPECT_EQ(plan.error().kind(), CadrelError::Kind::DspFailure);
    // The meter's status name is carried into the DspFailure message exactly as pinned here.
    EXPECT_EQ(plan.error().message(), "dsp failure: loudness meter: InitFailed");
  }
}

}  // namespace
}  // namespace cadrel
