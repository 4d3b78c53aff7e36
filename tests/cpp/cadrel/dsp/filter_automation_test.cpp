/*
 * Tests apply_filter_automation, which runs each FilterLane over every channel in list order,
 * redesigning its biquad for each block of frames from the cutoff envelope, optionally moved only
 * part of the way by an amount envelope, with the cutoff held between 10 Hz and 0.45 of the rate.
 * Expected outputs come from filtered_by_blocks, which designs a biquad for every sample from its
 * block's cutoff while keeping one state per channel, and the comparisons are exact, so the code
 * under test must match that per-block design bit for bit. On a bad lane it stops with an error
 * and keeps the lanes already applied.
 */
#include "cadrel/dsp/filter_automation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/dsp/biquad.h"
#include "tests/cpp/support/render_signals.h"

namespace cadrel {
namespace {

using render_test::sine;

constexpr float kQ = 0.70710677f;
constexpr std::uint32_t kRate = 44100;

// A linear congruential generator whose top 24 bits, divided by 2^24 and shifted by −0.5, give
// samples in [−0.5, 0.5); the seed restarts on each call, so equal sizes always give equal noise.
AudioBuffer noise_buffer(std::uint64_t frames, std::uint64_t channels = 1) {
  std::vector<std::vector<float>> data(channels, std::vector<float>(frames));
  std::uint32_t seed = 12345;
  for (auto& channel : data)
    for (float& sample : channel) {
      seed = seed * 1664525u + 1013904223u;
      sample = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
  return *AudioBuffer::create(std::move(data), kRate);
}

// A lane with the given cutoff envelope and kind at Butterworth Q; amount stays at its default.
FilterLane lane(std::vector<AutomationPoint> cutoff, FilterKind kind = FilterKind::LowPass) {
  FilterLane out;
  out.cutoff = std::move(cutoff);
  out.q = kQ;
  out.kind = kind;
  return out;
}

// The buffer filtered with one cutoff per block of `block` frames.
AudioBuffer filtered_by_blocks(AudioBuffer buffer, const std::vector<float>& cutoffs,
                               std::uint64_t block, FilterKind kind = FilterKind::LowPass) {
  for (auto& channel : buffer.channels) {
    // One state per channel that carries across block boundaries, so only the coefficients change
    // between blocks.
    BiquadState state;
    for (std::size_t i = 0; i < channel.size(); ++i) {
      // The sample's block is i / block; redesigning on each sample of a block repeats the same
      // coefficients.
      const auto k = design_biquad(kind, float(kRate), cutoffs[i / block], kQ, 0.0f);
      channel[i] = biquad_step(*k, state, channel[i]);
    }
  }
  return buffer;
}

AudioBuffer filtered_fixed(AudioBuffer buffer, float cutoff,
                           FilterKind kind = FilterKind::LowPass) {
  // A fixed cutoff is the block helper with blocks of one frame that all hold the same cutoff.
  return filtered_by_blocks(std::move(buffer), std::vector<float>(buffer.frame_count(), cutoff), 1,
                            kind);
}

// No lanes leave the samples unchanged, and a lane over a buffer with no frames still succeeds.
TEST(FilterAutomation, WithoutLanesOrFramesNothingChanges) {
  AudioBuffer buffer = noise_buffer(500);
  const AudioBuffer before = buffer;
  ASSERT_TRUE(apply_filter_automation(buffer, {}, 32));
  EXPECT_EQ(buffer.channels, before.channels);

  AudioBuffer empty = *AudioBuffer::create({{}}, kRate);
  const FilterLane lanes[] = {lane({{0.0f, 1000.0f}})};
  ASSERT_TRUE(apply_filter_automation(empty, lanes, 32));
  EXPECT_EQ(empty.frame_count(), 0u);
}

// A one-point cutoff envelope is constant, so every block gets the same biquad, as a fixed filter
// would.
TEST(FilterAutomation, ConstantCutoffIsOneFixedBiquadOnEveryChannel) {
  for (FilterKind kind : {FilterKind::LowPass, FilterKind::HighPass}) {
    AudioBuffer buffer = noise_buffer(1000, 2);
    const AudioBuffer expected = filtered_fixed(buffer, 1500.0f, kind);
    const FilterLane lanes[] = {lane({{0.0f, 1500.0f}}, kind)};
    ASSERT_TRUE(apply_filter_automation(buffer, lanes, 32));
    EXPECT_EQ(buffer.channels, expected.channels);
  }
}

TEST(FilterAutomation, LowPassAttenuatesAsDesigned) {
  // A 5 kHz tone under a 1 kHz Butterworth low-pass keeps
  // 1 / sqrt(1 + (f/fc)^4) of its level in the analogue prototype, warped
  // down a little by the bilinear transform; a 100 Hz tone keeps all of it.
  for (auto [hz, gain] : {std::pair{100.0, 1.0}, std::pair{5000.0, 0.0368}}) {
    AudioBuffer buffer = *AudioBuffer::create({sine(44100, hz, kRate, 1.0f)}, kRate);
    const FilterLane lanes[] = {lane({{0.0f, 1000.0f}})};
    ASSERT_TRUE(apply_filter_automation(buffer, lanes, 32));
    float peak = 0.0f;
    // Only the second half is measured, after the filter's start-up transient.
    for (std::size_t i = 22050; i < 44100; ++i)
      peak = std::max(peak, std::fabs(buffer.channels[0][i]));
    EXPECT_NEAR(peak, gain, 2e-3) << hz;
  }
}

TEST(FilterAutomation, CutoffIsLimitedToTenHertzAndPointFourFiveOfTheRate) {
  // 0.45 · 44100 = 19845, so 25000 Hz is designed at 19845 Hz, and 5 Hz is raised to 10 Hz.
  for (auto [asked, designed] : {std::pair{25000.0f, 19845.0f}, std::pair{5.0f, 10.0f}}) {
    AudioBuffer buffer = noise_buffer(300);
    const AudioBuffer expected = filtered_fixed(buffer, designed);
    const FilterLane lanes[] = {lane({{0.0f, asked}})};
    ASSERT_TRUE(apply_filter_automation(buffer, lanes, 32));
    EXPECT_EQ(buffer.channels, expected.channels) << asked;
  }
}

TEST(FilterAutomation, BlocksStartAtTheirFirstFramesPosition) {
  // Cutoff linear from 1000 Hz to 5000 Hz: blocks of 32 over 100 frames sit
  // at 0, 32/99, 64/99 and 96/99, the last covering 4 frames.
  const std::vector<AutomationPoint> sweep = {{0.0f, 1000.0f, CurveShape::Linear},
                                              {1.0f, 5000.0f, CurveShape::Linear}};
  std::vector<float> cutoffs;
  for (float k : {0.0f, 32.0f, 64.0f, 96.0f})
    cutoffs.push_back(evaluate_points(sweep, 0, k / 99.0f));
  AudioBuffer buffer = noise_buffer(100);
  const AudioBuffer expected = filtered_by_blocks(buffer, cutoffs, 32);
  const FilterLane lanes[] = {lane(sweep)};
  ASSERT_TRUE(apply_filter_automation(buffer, lanes, 32));
  EXPECT_EQ(buffer.channels, expected.channels);

  // A single frame is one block at position 0.
  AudioBuffer one = noise_buffer(1);
  // Position 0 of the 1000→5000 sweep gives 1000 Hz for the only frame.
  const AudioBuffer one_expected = filtered_fixed(one, 1000.0f);
  ASSERT_TRUE(apply_filter_automation(one, lanes, 32));
  EXPECT_EQ(one.channels, one_expected.channels);

  // Block size 0 behaves as 1.
  AudioBuffer zero = noise_buffer(100);
  AudioBuffer unit = zero;
  ASSERT_TRUE(apply_filter_automation(zero, lanes, 0));
  ASSERT_TRUE(apply_filter_automation(unit, lanes, 1));
  EXPECT_EQ(zero.channels, unit.channels);
}

// The amount moves the cutoff geometrically from the envelope's first value: cutoff =
// 18000·(envelope/18000)^reached, where reached is the highest amount met so far. Amount 0 gives
// 18000 throughout; amount 1 gives the envelope itself.
TEST(FilterAutomation, AmountSaysHowFarTheCutoffHasMovedAndNeverMovesBack) {
  const std::uint64_t frames = 3200;  // 100 blocks of 32
  const std::vector<AutomationPoint> sweep =
      sweep_points(18000.0f, 400.0f, 0.0f, 1.0f, CurveShape::Geometric);
  auto cutoff_at = [&](std::uint64_t k) {
    // Block k starts at frame 32k, at position 32k/3199.
    const float t = float(k * 32) / float(frames - 1);
    return evaluate_points(sweep, advance_segment(sweep, 0, t), t);
  };

  // Amount 0 throughout: the whole buffer at the starting 18 kHz.
  {
    AudioBuffer buffer = noise_buffer(frames);
    const AudioBuffer expected = filtered_fixed(buffer, 18000.0f);
    FilterLane swept = lane(sweep);
    swept.amount = std::vector<AutomationPoint>{{0.0f, 0.0f, CurveShape::Linear}};
    ASSERT_TRUE(apply_filter_automation(buffer, std::span(&swept, 1), 32));
    EXPECT_EQ(buffer.channels, expected.channels);
  }
  // Amount 1 throughout: exactly the cutoff envelope.
  {
    std::vector<float> cutoffs;
    for (std::uint64_t k = 0; k < 100; ++k) cutoffs.push_back(cutoff_at(k));
    AudioBuffer buffer = noise_buffer(frames);
    const AudioBuffer expected = filtered_by_blocks(buffer, cutoffs, 32);
    FilterLane swept = lane(sweep);
    swept.amount = std::vector<AutomationPoint>{{0.0f, 1.0f, CurveShape::Linear}};
    ASSERT_TRUE(apply_filter_automation(buffer, std::span(&swept, 1), 32));
    EXPECT_EQ(buffer.channels, expected.channels);
  }
  // Amount up to 0.5 at the middle, back to 0 at the end: the cutoff stays
  // where the amount peaked.
  {
    const std::vector<AutomationPoint> amount = {{0.0f, 0.0f, CurveShape::Linear},
                                                 {0.5f, 0.5f, CurveShape::Linear},
                                                 {1.0f, 0.0f, CurveShape::Linear}};
    std::vector<float> cutoffs;
    float reached = 0.0f;
    for (std::uint64_t k = 0; k < 100; ++k) {
      const float t = float(k * 32) / float(frames - 1);
      // The segment index is chosen by hand since the amount turns at 0.5; the max keeps reached
      // from falling as the amount returns to 0.
      reached = std::max(reached, evaluate_points(amount, t < 0.5f ? 0 : 1, t));
      cutoffs.push_back(18000.0f * std::pow(cutoff_at(k) / 18000.0f, reached));
    }
    // The block start closest to 0.5 is 1600/3199, so reached ends just under 0.5.
    EXPECT_NEAR(reached, 0.5f, 1e-3f);
    AudioBuffer buffer = noise_buffer(frames);
    const AudioBuffer expected = filtered_by_blocks(buffer, cutoffs, 32);
    FilterLane swept = lane(sweep);
    swept.amount = amount;
    ASSERT_TRUE(apply_filter_automation(buffer, std::span(&swept, 1), 32));
    EXPECT_EQ(buffer.channels, expected.channels);
  }
}

TEST(FilterAutomation, LanesApplyInListOrder) {
  AudioBuffer buffer = noise_buffer(700);
  // The high-pass lane runs over the whole buffer first, then the low-pass lane over its output.
  const AudioBuffer expected =
      filtered_fixed(filtered_fixed(buffer, 300.0f, FilterKind::HighPass), 4000.0f);
  const FilterLane lanes[] = {lane({{0.0f, 300.0f}}, FilterKind::HighPass),
                              lane({{0.0f, 4000.0f}})};
  ASSERT_TRUE(apply_filter_automation(buffer, lanes, 32));
  EXPECT_EQ(buffer.channels, expected.channels);
}

// Each row puts a valid 2000 Hz lane before a bad one: the error names the bad lane, and the
// buffer holds exactly the first lane's output. A NaN cutoff surfaces through the design error
// name, and an amount envelope present but empty fails separately from a missing cutoff.
TEST(FilterAutomation, ReportsTheFirstFailingLaneKeepingThoseBefore) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    FilterLane bad;
    const char* message;
  };
  FilterLane zero_q = lane({{0.0f, 1000.0f}});
  zero_q.q = 0.0f;
  FilterLane negative_q = lane({{0.0f, 1000.0f}});
  negative_q.q = -1.0f;
  FilterLane nan_q = lane({{0.0f, 1000.0f}});
  nan_q.q = nan;
  FilterLane no_points = lane({});
  FilterLane empty_amount = lane({{0.0f, 1000.0f}});
  empty_amount.amount = std::vector<AutomationPoint>{};
  const Row rows[] = {
      {zero_q, "dsp failure: filter Q must be positive"},
      {negative_q, "dsp failure: filter Q must be positive"},
      {nan_q, "dsp failure: filter Q must be positive"},
      {lane({{0.0f, nan}}), "dsp failure: invalid frequency NaN: NegativeFrequency"},
      {no_points, "dsp failure: filter cutoff envelope has no points"},
      {empty_amount, "dsp failure: filter amount envelope has no points"},
  };
  for (const Row& row : rows) {
    AudioBuffer buffer = noise_buffer(200);
    const AudioBuffer expected = filtered_fixed(buffer, 2000.0f);
    const FilterLane lanes[] = {lane({{0.0f, 2000.0f}}), row.bad};
    auto applied = apply_filter_automation(buffer, lanes, 32);
    ASSERT_FALSE(applied) << row.message;
    EXPECT_EQ(applied.error().kind(), CadrelError::Kind::DspFailure);
    EXPECT_EQ(applied.error().message(), row.message);
    EXPECT_EQ(buffer.channels, expected.channels) << row.message;
  }
  // The Q check holds for a buffer without frames too.
  AudioBuffer empty = *AudioBuffer::create({{}}, kRate);
  // The Q check fails even with no frames, while a frameless buffer with a valid lane succeeds.
  EXPECT_FALSE(apply_filter_automation(empty, std::span(&zero_q, 1), 32));
}

}  // namespace
}  // namespace cadrel
