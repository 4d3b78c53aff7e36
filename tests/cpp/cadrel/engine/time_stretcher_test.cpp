/*
 * Tests the stretcher interface. Creation refuses unusable layouts, and latency follows the rate.
 * Processing fills exactly the requested output frames, or refuses and leaves the buffer
 * untouched, and set_transposition bounds the pitch shift. Most cases share the fixture's mono
 * 44.1 kHz stretcher, and tests that run it more than once call time_stretcher_reset first so an
 * earlier shift does not carry over. Pitch and timing are judged from the output with the shared
 * crossing_frequency and sharpest_rise helpers.
 */
#include "cadrel/engine/time_stretcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/cpp/support/render_signals.h"

namespace cadrel {
namespace {

using render_test::clicks;
using render_test::crossing_frequency;
using render_test::sharpest_rise;
using render_test::sine;

struct StretcherFixture : ::testing::Test {
  // Owns the stretcher through TimeStretcherHandle, which calls time_stretcher_delete when the
  // test ends.
  TimeStretcherHandle stretcher{time_stretcher_create(1, 44100.0f), &time_stretcher_delete};
};

TEST(TimeStretcherCreate, RefusesLayoutsWithoutChannelsOrTimeBase) {
  EXPECT_EQ(time_stretcher_create(0, 44100.0f), nullptr);
  EXPECT_EQ(time_stretcher_create(2, 0.0f), nullptr);
  EXPECT_EQ(time_stretcher_create(2, 0.5f), nullptr);
  EXPECT_EQ(time_stretcher_create(2, -44100.0f), nullptr);
  EXPECT_EQ(time_stretcher_create(2, 1e10f), nullptr);
  EXPECT_EQ(time_stretcher_create(2, std::numeric_limits<float>::quiet_NaN()), nullptr);
  // Delete is handed null here and must simply return.
  time_stretcher_delete(nullptr);
}

TEST(TimeStretcherCreate, ServesRatesOutsideTheUsualRange) {
  // A track at 1 kHz, and a studio rate above 192 kHz, are stretched
  // and shifted like any other: 4 % faster, 2 semitones up.
  for (float rate : {1000.0f, 250000.0f}) {
    TimeStretcherHandle stretcher(time_stretcher_create(1, rate), &time_stretcher_delete);
    ASSERT_TRUE(stretcher) << rate;
    // Input is 2 s at 1 kHz (2000 frames, a 25 Hz tone) but 0.25 s at 250 kHz (62500 frames, a
    // 6250 Hz tone). The tone is always rate / 40, and the output is input / 1.04 frames, so 1923
    // at 1 kHz.
    const auto input_frames = static_cast<std::uint64_t>(rate * (rate > 100000.0f ? 0.25f : 2.0f));
    const double hz = rate / 40.0;
    const std::vector<float> input = sine(input_frames, hz, rate);
    std::vector<float> output(static_cast<std::uint64_t>(std::llround(input_frames / 1.04)));
    ASSERT_TRUE(time_stretcher_set_transposition(stretcher.get(), 2.0f, 0.0f));
    ASSERT_TRUE(time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(),
                                       output.size()))
        << rate;
    // Pitch is read over the middle half of the output, with a 2 % tolerance on the expected
    // 2-semitone rise.
    EXPECT_NEAR(crossing_frequency(output, output.size() / 4, output.size() * 3 / 4, rate),
                hz * std::pow(2.0, 2.0 / 12), hz * 0.02)
        << rate;
  }
}

TEST(TimeStretcherLatency, IsHalfTheDefaultAnalysisBlock) {
  // Each expected latency is 0.06 s of frames: 44100 × 0.06 = 2646 and 8000 × 0.06 = 480. The
  // fractional 22050.5 × 0.06 = 1323.03 is expected as 1323.
  const std::pair<float, std::uint64_t> rows[] = {
      {44100.0f, 2646}, {48000.0f, 2880}, {8000.0f, 480}, {22050.5f, 1323}};
  for (auto [rate, latency] : rows) {
    TimeStretcherHandle stretcher(time_stretcher_create(2, rate), &time_stretcher_delete);
    ASSERT_TRUE(stretcher);
    EXPECT_EQ(time_stretcher_output_latency(stretcher.get()), latency) << rate;
  }
}

TEST_F(StretcherFixture, RefusesFewerThanTwiceTheLatencyWritingNothing) {
  const std::vector<float> input = sine(20000, 440.0, 44100.0);
  // Twice the 2646-frame latency is 5292. One frame fewer is refused and every 7.0 sentinel
  // survives, while exactly 5292 is accepted.
  std::vector<float> output(5291, 7.0f);
  EXPECT_FALSE(time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(),
                                      output.size()));
  for (float sample : output) ASSERT_EQ(sample, 7.0f);
  output.assign(5292, 7.0f);
  EXPECT_TRUE(time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(),
                                     output.size()));
}

TEST_F(StretcherFixture, GivesExactlyTheRequestedFrames) {
  const std::vector<float> input = sine(44100, 440.0, 44100.0);
  // The lengths run from the 5292-frame minimum up to twice the 44100-frame input.
  for (std::uint64_t frames : {5292ull, 42405ull, 44100ull, 45863ull, 88200ull}) {
    // A guard sample past the requested length must stay untouched.
    std::vector<float> output(frames + 1, 7.0f);
    ASSERT_TRUE(
        time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(), frames));
    EXPECT_EQ(output[frames], 7.0f) << frames;
    // The tone runs to the end: the library's short output is not padded
    // with a long silence.
    double tail = 0.0;
    // The mean square over the last 1000 frames must exceed 0.01, which a silent tail cannot
    // reach.
    for (std::uint64_t i = frames - 1000; i < frames; ++i) tail += output[i] * output[i];
    EXPECT_GT(tail / 1000.0, 0.01) << frames;
  }
}

TEST_F(StretcherFixture, StretchesWholeUpToFourTimesAndRefusesLonger) {
  // Longer stretches, and sooner the deeper the pitch goes down, overflow the
  // library's output buffer: the tone would end early, padded with silence.
  const std::vector<float> input = sine(11025, 440.0, 44100.0);
  struct Row {
    double time_ratio;
    float semitones;
    bool accepted;
  };
  const Row rows[] = {{4.0, 0.0f, true},    {4.0, -48.0f, true}, {4.001, 0.0f, false},
                      {6.0, -48.0f, false}, {10.0, 0.0f, false}, {16.0, -48.0f, false}};
  for (const Row& row : rows) {
    // Output length is input × ratio. A ratio of 4.0 gives 44100 frames and is accepted, while
    // 4.001 gives 44111 and is refused. At −48 semitones, 4.0 still passes but 6.0 does not.
    const auto frames = static_cast<std::uint64_t>(row.time_ratio * input.size());
    std::vector<float> output(frames, 7.0f);
    // Reset before each row so the previous row's transposition does not remain.
    time_stretcher_reset(stretcher.get());
    ASSERT_TRUE(time_stretcher_set_transposition(stretcher.get(), row.semitones, 0.0f));
    ASSERT_EQ(
        time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(), frames),
        row.accepted)
        << row.time_ratio << " " << row.semitones;
    if (!row.accepted) {
      EXPECT_EQ(output, std::vector<float>(frames, 7.0f));
      continue;
    }
    // The tone sounds up to the last hundredth, not padded with silence.
    float tail = 0.0f;
    // The peak over the last 1 % (441 frames at ratio 4) must exceed 0.01.
    for (std::uint64_t i = frames - frames / 100; i < frames; ++i)
      tail = std::max(tail, std::fabs(output[i]));
    EXPECT_GT(tail, 0.01f) << row.time_ratio << " " << row.semitones;
  }
}

TEST_F(StretcherFixture, EmptyInputGivesSilence) {
  std::vector<float> output(6000, 7.0f);
  // A null input with zero frames is accepted, and every 7.0 fill value is replaced by 0.
  ASSERT_TRUE(time_stretcher_process(stretcher.get(), nullptr, 0, output.data(), output.size()));
  for (float sample : output) ASSERT_EQ(sample, 0.0f);
}

TEST_F(StretcherFixture, RefusesTimeRatiosFarOutsideMusic) {
  const std::vector<float> input = sine(1000, 440.0, 44100.0);
  // Taking 1000 frames in to 100000 out is a time ratio of 100.
  std::vector<float> output(100000);
  EXPECT_FALSE(time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(),
                                      output.size()));
}

TEST_F(StretcherFixture, KeepsBeatsOnTheStretchedGrid) {
  // 16 beats at 128 BPM brought to 4 % faster and 4 % slower: every burst
  // lands where the time ratio puts it, within 2 ms.
  const double rate = 44100.0;
  // A beat is 60 / 128 = 0.46875 s, so the 16-beat input holds 330750 frames.
  const double beat = 60.0 / 128.0;
  const std::vector<float> input =
      clicks(static_cast<std::uint64_t>(16 * beat * rate), 128.0, rate);
  for (double tempo_ratio : {1.04, 0.96}) {
    // At 1.04 the output is llround(330750 / 1.04) = 318029 frames. The ratio used for expected
    // positions comes from this rounded length, so rounding does not move them.
    const auto frames = static_cast<std::uint64_t>(std::llround(input.size() / tempo_ratio));
    std::vector<float> output(frames);
    time_stretcher_reset(stretcher.get());
    ASSERT_TRUE(
        time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(), frames));
    const double time_ratio = static_cast<double>(frames) / input.size();
    // Beats 1 to 14 skip the first and last bursts. The source burst is searched from 200 frames
    // before to 600 frames after its nominal position. The stretched burst is searched within ±30
    // ms, or 1323 frames, of where the ratio puts it.
    for (int b = 1; b < 15; ++b) {
      const auto source_at = sharpest_rise(input, b * beat * rate - 200, b * beat * rate + 600);
      const double expected = source_at * time_ratio;
      const auto found = sharpest_rise(output, expected - 0.03 * rate, expected + 0.03 * rate);
      EXPECT_NEAR((found - expected) / rate * 1000.0, 0.0, 2.0)
          << "beat " << b << " at tempo ratio " << tempo_ratio;
    }
  }
}

TEST_F(StretcherFixture, TranspositionShiftsPitchKeepingLength) {
  const std::vector<float> input = sine(44100, 440.0, 44100.0);
  std::vector<float> output(44100);
  time_stretcher_reset(stretcher.get());
  ASSERT_TRUE(time_stretcher_set_transposition(stretcher.get(), 2.0f, 0.0f));
  ASSERT_TRUE(time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(),
                                     output.size()));
  EXPECT_NEAR(crossing_frequency(output, 11025, 33075, 44100.0), 440.0 * std::pow(2.0, 2.0 / 12),
              3.0);
  // A reset returns to no shift.
  time_stretcher_reset(stretcher.get());
  ASSERT_TRUE(time_stretcher_process(stretcher.get(), input.data(), input.size(), output.data(),
                                     output.size()));
  EXPECT_NEAR(crossing_frequency(output, 11025, 33075, 44100.0), 440.0, 3.0);
}

TEST_F(StretcherFixture, RefusesShiftsBeyondTheSafeRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Row {
    float semitones, tonality;
    bool accepted;
  };
  // ±48 semitones are the inclusive bounds; 48.01, NaN and infinity are refused. A tonality of 1
  // is also refused, even with no shift.
  const Row rows[] = {{48.0f, 0.0f, true},    {-48.0f, 0.0f, true},   {48.01f, 0.0f, false},
                      {-300.0f, 0.0f, false}, {1000.0f, 0.0f, false}, {nan, 0.0f, false},
                      {inf, 0.0f, false},     {0.0f, 1.0f, false}};
  for (const Row& row : rows)
    EXPECT_EQ(time_stretcher_set_transposition(stretcher.get(), row.semitones, row.tonality),
              row.accepted)
        << row.semitones << " " << row.tonality;
}

}  // namespace
}  // namespace cadrel
