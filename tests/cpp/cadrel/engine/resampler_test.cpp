/*
 * Checks the sample-rate converter. resampled_frame_count must round the exact length product up.
 * resample_buffer must return that many frames per channel at the new rate, in phase with the
 * input and with channels kept apart. Three edge cases must behave as written below: a buffer with
 * no frames, a zero target rate and an unchanged rate.
 */
#include "cadrel/engine/resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/cpp/support/render_signals.h"

namespace cadrel {
namespace {

using render_test::sine;

TEST(ResampledFrameCount, IsTheCeilingOfTheExactProduct) {
  struct Row {
    std::uint64_t frames;
    std::uint32_t in, out;
    std::uint64_t expected;
  };
  // Each row is the exact product rounded up: 1000 × 48000 / 44100 = 1088.43 gives 1089, 1000 ×
  // 44100 / 48000 = 918.75 gives 919, and one frame taken down to a sixth of its rate still gives
  // 1. The last row expects the largest 64-bit count, since twice that value has no 64-bit form.
  const Row rows[] = {
      {1000, 44100, 48000, 1089},  // 1088.43...
      {44100, 44100, 48000, 48000},
      {1000, 48000, 44100, 919},  // 918.75
      {1, 48000, 8000, 1},
      {0, 44100, 48000, 0},
      {7, 3, 3, 7},
      // 2^40 frames: the product with the rate no longer fits 64 bits.
      {1ull << 40, 44100, 48000, 1196747349961ull},
      {std::numeric_limits<std::uint64_t>::max(), 1, 2, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Row& row : rows)
    EXPECT_EQ(resampled_frame_count(row.frames, row.in, row.out), row.expected)
        << row.frames << " at " << row.in << " -> " << row.out;
}

TEST(ResampleBuffer, GivesTheCeilingLengthAlignedWithTheInput) {
  const std::pair<std::uint32_t, std::uint32_t> rates[] = {
      {44100, 48000}, {48000, 44100}, {48000, 8000}, {8000, 48000}, {22050, 44100}};
  for (auto [in, out] : rates) {
    auto source = AudioBuffer::create({sine(4000, 200.0, in), sine(4000, 300.0, in)}, in);
    ASSERT_TRUE(source);
    auto converted = resample_buffer(*source, out);
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->sample_rate, out);
    ASSERT_EQ(converted->channel_count(), 2u);
    const std::uint64_t frames = resampled_frame_count(4000, in, out);
    ASSERT_EQ(converted->frame_count(), frames);
    // Away from the edges every sample lies on the ideal sine of the new
    // rate: no delay, no drift, channels kept apart.
    const std::uint64_t edge = out / 100;
    // The comparison leaves out out / 100 frames at each end (10 ms at the new rate, 480 frames at
    // 48 kHz). It compares against 0.5·sin, so it relies on sine producing amplitude 0.5 that
    // starts at phase zero.
    for (int c = 0; c < 2; ++c) {
      const double hz = c == 0 ? 200.0 : 300.0;
      double worst = 0.0;
      for (std::uint64_t i = edge; i + edge < frames; ++i)
        worst = std::max(worst, std::fabs(converted->channels[c][i] -
                                          0.5 * std::sin(2.0 * M_PI * hz * i / out)));
      EXPECT_LT(worst, 2e-3) << in << " -> " << out << " channel " << c;
    }
  }
}

TEST(ResampleBuffer, LastFrameCarriesTheSignalNotPadding) {
  // 1000 frames at 44.1 kHz give 1089 at 48 kHz where the library alone
  // gives 1088; the extra frame continues the waveform.
  auto source = AudioBuffer::create({std::vector<float>(1000, 0.25f)}, 44100);
  auto converted = resample_buffer(*source, 48000);
  ASSERT_TRUE(converted);
  ASSERT_EQ(converted->frame_count(), 1089u);
  // With a constant 0.25 input, frame 500 must keep the level. Frame 1087, next to the end, must
  // still be well above zero rather than a padded zero.
  EXPECT_NEAR(converted->channels[0][500], 0.25f, 1e-3);
  EXPECT_GT(converted->channels[0][1087], 0.1f);
}

TEST(ResampleBuffer, EdgeCases) {
  auto empty = AudioBuffer::create({{}, {}}, 44100);
  auto converted = resample_buffer(*empty, 48000);
  ASSERT_TRUE(converted);
  EXPECT_EQ(converted->channel_count(), 2u);
  EXPECT_EQ(converted->frame_count(), 0u);
  EXPECT_EQ(converted->sample_rate, 48000u);

  auto source = AudioBuffer::create({{0.5f, 0.25f}}, 44100);
  auto zero = resample_buffer(*source, 0);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message(), "invalid audio: target sample rate must be non-zero");

  // At an unchanged rate the samples must be identical, not merely close.
  auto same = resample_buffer(*source, 44100);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->channels, source->channels);
}

}  // namespace
}  // namespace cadrel
