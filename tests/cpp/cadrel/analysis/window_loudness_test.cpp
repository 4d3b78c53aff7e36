#include "cadrel/analysis/window_loudness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace cadrel {
namespace {

constexpr std::uint32_t kRate = 48000;

std::vector<float> sine(double hz, double peak, double seconds, std::uint32_t rate = kRate) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(peak * std::sin(2.0 * std::numbers::pi * hz * i / rate));
  return samples;
}

AudioBuffer buffer_of(std::vector<std::vector<float>> channels, std::uint32_t rate = kRate) {
  return *AudioBuffer::create(std::move(channels), rate);
}

float loudness(const AudioBuffer& buffer, double start, double duration,
               std::uint64_t output_channels) {
  auto measured = measure_window_loudness(buffer, start, duration, output_channels);
  EXPECT_TRUE(measured);
  return measured ? measured->loudness : std::numeric_limits<float>::quiet_NaN();
}

const double kMinus23Peak = std::pow(10.0, -23.0 / 20.0);

TEST(WindowLoudness, StereoSineAtMinus23ReadsMinus23Lufs) {
  const auto tone = sine(1000.0, kMinus23Peak, 20.0);
  const AudioBuffer stereo = buffer_of({tone, tone});
  // Gated integrated loudness, not the RMS level of about -26 dBFS.
  EXPECT_NEAR(loudness(stereo, 0.0, 20.0, 2), -23.0f, 0.1f);
}

TEST(WindowLoudness, FullScaleSineReadsItsChannelCount) {
  const auto tone = sine(1000.0, 1.0, 10.0);
  // One channel of a full-scale 1 kHz sine is -3.01 LUFS; two of them add 3 dB.
  EXPECT_NEAR(loudness(buffer_of({tone}), 0.0, 10.0, 1), -3.01f, 0.05f);
  EXPECT_NEAR(loudness(buffer_of({tone, tone}), 0.0, 10.0, 2), 0.0f, 0.05f);
}

TEST(WindowLoudness, MonoPlayedOnTwoChannelsMatchesTheStereoPair) {
  const auto tone = sine(1000.0, kMinus23Peak, 20.0);
  const AudioBuffer stereo = buffer_of({tone, tone});
  const AudioBuffer mono = buffer_of({tone});
  const float stereo_lufs = loudness(stereo, 0.0, 20.0, 2);
  EXPECT_NEAR(loudness(mono, 0.0, 20.0, 2), stereo_lufs, 0.01f);
  // Heard on a single channel it is one channel's worth: 3 dB lower.
  EXPECT_NEAR(loudness(mono, 0.0, 20.0, 1), stereo_lufs - 3.01f, 0.02f);
}

TEST(WindowLoudness, ShortWindowsFallBackToTheRmsLevel) {
  const auto tone = sine(1000.0, 1.0, 1.0);
  // 300 ms holds no 400 ms gating block: the RMS level of a full-scale sine.
  EXPECT_NEAR(loudness(buffer_of({tone, tone}), 0.2, 0.3, 2), -3.01f, 0.01f);
  EXPECT_NEAR(loudness(buffer_of({tone}), 0.2, 0.3, 1), -3.01f, 0.01f);
  // Half the channels silent: the mean over channels of the squared RMS.
  EXPECT_NEAR(loudness(buffer_of({tone, std::vector<float>(tone.size())}), 0.2, 0.3, 2), -6.02f,
              0.01f);
}

TEST(WindowLoudness, SilenceAndDcTakeTheFallbacks) {
  const std::vector<float> silence(kRate * 5);
  EXPECT_EQ(loudness(buffer_of({silence, silence}), 0.0, 5.0, 2), -70.0f);
  EXPECT_EQ(loudness(buffer_of({silence}), 1.0, 0.1, 2), -70.0f);
  // The K-weighting removes DC: only the step at its start is heard, far
  // below its RMS level; too short for a gating block, DC reads its RMS level.
  const std::vector<float> dc(kRate * 5, 0.5f);
  EXPECT_LT(loudness(buffer_of({dc, dc}), 0.0, 5.0, 2), -20.0f);
  EXPECT_GE(loudness(buffer_of({dc, dc}), 0.0, 5.0, 2), -70.0f);
  EXPECT_NEAR(loudness(buffer_of({dc, dc}), 1.0, 0.3, 2), -6.0206f, 0.001f);
  // Below the absolute gate the RMS level is below the floor too.
  const auto quieter = sine(1000.0, 1e-5, 2.0);
  EXPECT_EQ(loudness(buffer_of({quieter}), 0.0, 2.0, 1), -70.0f);
}

TEST(WindowLoudness, WindowIsCutToTheTrack) {
  const auto tone = sine(1000.0, 1.0, 2.0);
  const AudioBuffer buffer = buffer_of({tone});
  EXPECT_EQ(loudness(buffer, 2.0, 1.0, 1), -70.0f);   // starts at the end
  EXPECT_EQ(loudness(buffer, 50.0, 1.0, 1), -70.0f);  // beyond it
  EXPECT_EQ(loudness(buffer, 1e300, 1.0, 1), -70.0f);
  EXPECT_EQ(loudness(buffer, 0.5, 0.0, 1), -70.0f);
  EXPECT_EQ(loudness(buffer, 0.5, -3.0, 1), -70.0f);
  EXPECT_EQ(loudness(buffer, 0.5, std::numeric_limits<double>::quiet_NaN(), 1), -70.0f);
  EXPECT_EQ(loudness(buffer, -5.0, 1.0, 1), loudness(buffer, 0.0, 1.0, 1));
  EXPECT_EQ(loudness(buffer, std::numeric_limits<double>::quiet_NaN(), 1.0, 1),
            loudness(buffer, 0.0, 1.0, 1));
  EXPECT_EQ(loudness(buffer, 1.0, 100.0, 1), loudness(buffer, 1.0, 1.0, 1));
  EXPECT_EQ(loudness(buffer, 1.0, std::numeric_limits<double>::infinity(), 1),
            loudness(buffer, 1.0, 1.0, 1));
}

TEST(WindowLoudness, NonFiniteSamplesNeverGiveNaN) {
  auto tone = sine(1000.0, 0.5, 1.0);
  tone[100] = std::numeric_limits<float>::quiet_NaN();
  const float level = loudness(buffer_of({tone}), 0.0, 1.0, 1);
  EXPECT_FALSE(std::isnan(level));
  EXPECT_GE(level, -70.0f);
}

TEST(WindowLoudness, SurroundLayoutsWeighTheirChannels) {
  const auto tone = sine(1000.0, kMinus23Peak, 5.0);
  const std::vector<float> quiet(tone.size());
  // Six channels: the fourth is ignored by the meter, so only the RMS
  // fallback (over all six channels) sees it; the surrounds count 1.41.
  const float lfe_only = loudness(buffer_of({quiet, quiet, quiet, tone, quiet, quiet}), 0, 5, 6);
  EXPECT_NEAR(lfe_only, -23.0f - 3.0103f - 10.0f * std::log10(6.0f), 0.01f);
  const float front = loudness(buffer_of({tone, quiet, quiet, quiet, quiet, quiet}), 0, 5, 6);
  const float surround = loudness(buffer_of({quiet, quiet, quiet, quiet, tone, quiet}), 0, 5, 6);
  EXPECT_NEAR(surround - front, 10.0f * std::log10(1.41f), 0.02f);
  // Four channels: the third is a surround, not a centre.
  const float third_of_four = loudness(buffer_of({quiet, quiet, tone, quiet}), 0, 5, 4);
  EXPECT_NEAR(third_of_four - front, 10.0f * std::log10(1.41f), 0.02f);
  // Five channels: the third is the centre.
  const float centre_of_five = loudness(buffer_of({quiet, quiet, tone, quiet, quiet}), 0, 5, 5);
  EXPECT_NEAR(centre_of_five, front, 0.01f);
}

TEST(WindowLoudness, MeterRefusalIsADspFailure) {
  // The meter works from 16 Hz upwards; one sample per second is refused.
  const AudioBuffer slow = buffer_of({std::vector<float>(100, 0.5f)}, 1);
  auto measured = measure_window_loudness(slow, 0.0, 100.0, 1);
  ASSERT_FALSE(measured);
  EXPECT_EQ(measured.error().kind(), CadrelError::Kind::DspFailure);
  EXPECT_EQ(measured.error().message(), "dsp failure: loudness meter: InitFailed");
}

TEST(WindowRms, SumsTheChannelsSquaredRms) {
  const std::vector<float> ones(10, 1.0f);
  const std::vector<float> halves{0.5f, -0.5f, 0.5f, -0.5f};
  const std::vector<std::span<const float>> slices{ones, halves, {}};
  EXPECT_EQ(window_rms(slices), 1.25f);
  EXPECT_EQ(window_rms({}), 0.0f);
}

}  // namespace
}  // namespace cadrel
