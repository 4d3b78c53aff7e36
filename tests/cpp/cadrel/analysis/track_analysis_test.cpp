/*
 * Tests analyze_track, which takes samples, a sample rate and a duration and returns either a
 * TrackAnalysis or a CadrelError. The tests cover the struct's initial values, input validation
 * and the order of its checks, and how a missing duration is filled in. Level and timing fields
 * are checked on silence, on a one-second tone and on a synthetic intro, body and fade track whose
 * figures can be worked out by hand. The last tests feed extreme rates, durations and non-finite
 * samples to check that the analysis ends with bounded work.
 */
#include "cadrel/analysis/track_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tests/cpp/cadrel/analysis/frontends_fixture.h"

namespace cadrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using testing::shared_frontends;

TEST(TrackAnalysis, StartsFromTheDocumentedInitialValues) {
  // A default-constructed analysis reads as silence with an assumed 4/4 meter: level floors of -70
  // dB, an instrumental probability of 1 and a meter confidence of 0.15.
  const TrackAnalysis analysis;
  EXPECT_EQ(analysis.bpm, 0.0);
  EXPECT_TRUE(analysis.key.empty());
  EXPECT_EQ(analysis.loudness_lufs, -70.0);
  EXPECT_EQ(analysis.peak_dbfs, -70.0);
  EXPECT_EQ(analysis.dynamic_range_db, 0.0);
  EXPECT_EQ(analysis.vocal_probability, 0.0);
  EXPECT_EQ(analysis.instrumental_probability, 1.0);
  EXPECT_EQ(analysis.meter.beats_per_bar, 4u);
  EXPECT_EQ(analysis.meter.confidence, 0.15);
  EXPECT_EQ(analysis.meter.source, "assumed-4-4");
  EXPECT_TRUE(analysis.energy_curve.empty());
  EXPECT_TRUE(analysis.structural_boundary_candidates.empty());
}

TEST(AnalyzeTrack, RejectsBadInputWithTheFirstFailingCheck) {
  const std::vector<float> samples(44100, 0.1f);
  const struct {
    const char* name;
    std::size_t count;
    double rate;
    double duration;
    const char* message;
  } rows[] = {
      {"rate below 1000", 44100, 999.9, 1.0,
       "invalid audio: samples must be non-empty and sample rate must be at least 1000 Hz"},
      {"no samples", 0, 44100, 1.0,
       "invalid audio: samples must be non-empty and sample rate must be at least 1000 Hz"},
      {"infinite rate", 44100, kInf, 1.0,
       "invalid audio: samples must be non-empty and sample rate must be at least 1000 Hz"},
      {"NaN rate", 44100, kNaN, 1.0,
       "invalid audio: samples must be non-empty and sample rate must be at least 1000 Hz"},
      {"negative rate", 44100, -44100, 1.0,
       "invalid audio: samples must be non-empty and sample rate must be at least 1000 Hz"},
      {"rate before duration", 44100, 10, kNaN,
       "invalid audio: samples must be non-empty and sample rate must be at least 1000 Hz"},
      {"NaN duration", 44100, 44100, kNaN, "invalid audio: duration must be finite"},
      {"infinite duration", 44100, 44100, -kInf, "invalid audio: duration must be finite"},
  };
  // The rate must be finite and at least 1000 Hz, and NaN, infinite and negative rates fail with
  // the same message. The row with rate 10 and a NaN duration shows that the samples-and-rate
  // check runs before the duration check.
  for (const auto& row : rows) {
    // first(count) gives an empty span for the no-samples row while reusing the same buffer.
    auto result = analyze_track(std::span(samples).first(row.count), row.rate, row.duration,
                                shared_frontends());
    ASSERT_FALSE(result) << row.name;
    EXPECT_EQ(result.error().kind(), CadrelError::Kind::InvalidAudio) << row.name;
    EXPECT_EQ(result.error().message(), row.message) << row.name;
  }
}

TEST(AnalyzeTrack, AcceptsTheLowestRateAndTakesTheDurationFromTheSamplesWhenNotPositive) {
  const std::vector<float> samples(441000, 0.0f);
  // Zero, negative and negative-zero durations are all replaced by samples over rate, 441000 /
  // 44100 = 10 s.
  for (double duration : {0.0, -5.0, -0.0}) {
    auto result = analyze_track(samples, 44100, duration, shared_frontends());
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->duration, 10.0);
  }
  // A positive duration is kept as given, even though the samples last only 10 s.
  auto given = analyze_track(samples, 44100, 12.5, shared_frontends());
  ASSERT_TRUE(given);
  EXPECT_EQ(given->duration, 12.5);
  // 1000 samples at exactly 1000 Hz, the lowest accepted rate, give a 1 s duration.
  auto lowest = analyze_track(std::vector<float>(1000, 0.0f), 1000, 0, shared_frontends());
  ASSERT_TRUE(lowest);
  EXPECT_EQ(lowest->duration, 1.0);
}

TEST(AnalyzeTrack, SilenceGivesFloorsAndAZeroCurve) {
  auto result = analyze_track(std::vector<float>(441000, 0.0f), 44100, 10, shared_frontends());
  ASSERT_TRUE(result);
  const TrackAnalysis& analysis = *result;
  EXPECT_EQ(analysis.audible_start_time, 0.0);
  EXPECT_EQ(analysis.pickup_time, 0.0);
  EXPECT_EQ(analysis.pickup_confidence, 0.0);
  EXPECT_EQ(analysis.content_end_time, 0.0);
  EXPECT_EQ(analysis.mix_out_time, 0.0);
  EXPECT_EQ(analysis.loudness_lufs, -70.0);
  EXPECT_EQ(analysis.peak_dbfs, -70.0);
  EXPECT_EQ(analysis.dynamic_range_db, 0.0);
  // Ten seconds give 40 energy points, one per 0.25 s block, all zero for silence; the timing
  // fields stay at 0 and the level fields at their floors.
  ASSERT_EQ(analysis.energy_curve.size(), 40u);
  for (const EnergyPoint& point : analysis.energy_curve) EXPECT_EQ(point.energy, 0.0);
}

TEST(AnalyzeTrack, OneSecondOfAudioIsTooShortForAnAudibleWindow) {
  std::vector<float> samples(44100);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 440 * i / 44100.0));
  auto result = analyze_track(samples, 44100, 0, shared_frontends());
  ASSERT_TRUE(result);
  // The tone is audible from its first sample, yet audible start and pickup confidence stay at 0,
  // because four 0.25 s blocks cannot fill the six-block window seen in the next test.
  EXPECT_EQ(result->audible_start_time, 0.0);
  EXPECT_EQ(result->pickup_confidence, 0.0);
  EXPECT_EQ(result->content_end_time, 1.0);  // 4 blocks: the duration
  EXPECT_EQ(result->energy_curve.size(), 4u);
}

// A track with a quiet intro, a loud body and a soft fade, with the level
// figures that follow from its construction.
TEST(AnalyzeTrack, LevelFieldsOfASyntheticTrack) {
  const double rate = 8000;
  std::vector<float> samples(static_cast<std::size_t>(40 * rate), 0.0f);
  // silence to 2 s, a 0.5-amplitude 200 Hz sine to 30 s, then 0.001 to 40 s
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The three regions are silence to 2 s, a sine of RMS 0.5/√2 ≈ 0.354 to 30 s, and then a
    // constant 0.001 to 40 s.
    const double t = static_cast<double>(i) / rate;
    if (t >= 2 && t < 30)
      samples[i] = static_cast<float>(0.5 * std::sin(2 * 3.141592653589793 * 200 * t));
    else if (t >= 30)
      samples[i] = 0.001f;
  }
  auto result = analyze_track(samples, rate, 0, shared_frontends());
  ASSERT_TRUE(result);
  const TrackAnalysis& analysis = *result;
  EXPECT_EQ(analysis.duration, 40.0);
  // blocks from 8 on are loud; window 6..11 is the first with 4 of them
  EXPECT_DOUBLE_EQ(analysis.audible_start_time, 1.4);
  EXPECT_EQ(analysis.pickup_time, analysis.audible_start_time);
  // Four of the six blocks in that window are loud, hence the 4/6 confidence; the pickup time
  // coincides with the audible start.
  EXPECT_NEAR(analysis.pickup_confidence, 4.0 / 6.0, 1e-6);
  // Content and mix-out both end where the loud body stops at 30 s; the 0.001 tail does not extend
  // them.
  EXPECT_DOUBLE_EQ(analysis.content_end_time, 30.0);
  EXPECT_DOUBLE_EQ(analysis.mix_out_time, 30.0);
  const double rms = 0.5 / std::sqrt(2.0) * std::sqrt(28.0 / 28.6);  // 1.4 s .. 30 s
  // Loudness is the RMS from 1.4 s to 30 s in dB minus 0.691. That span holds 28 s of sine in 28.6
  // s, which scales the sine's RMS by √(28/28.6).
  EXPECT_NEAR(analysis.loudness_lufs, 20 * std::log10(rms) - 0.691, 1e-3);
  // The peak is the sine's amplitude, 20·log10(0.5) ≈ -6.02 dB.
  EXPECT_NEAR(analysis.peak_dbfs, 20 * std::log10(0.5), 1e-3);
  // Dynamic range compares the body's RMS with the 0.001 tail: 20·log10(0.354/0.001) ≈ 51 dB.
  EXPECT_NEAR(analysis.dynamic_range_db, 20 * std::log10(0.5 / std::sqrt(2.0) / 0.001), 1e-3);
  // 40 s gives 160 blocks of 0.25 s. Energy is the block RMS over the body's RMS, so block 0
  // (silence) is 0, block 20 at 5 s is 1, and block 150 at 37.5 s is about 0.0028.
  ASSERT_EQ(analysis.energy_curve.size(), 160u);
  EXPECT_EQ(analysis.energy_curve[0].energy, 0.0);
  EXPECT_NEAR(analysis.energy_curve[20].energy, 1.0, 1e-6);
  EXPECT_NEAR(analysis.energy_curve[150].energy, 0.001 / (0.5 / std::sqrt(2.0)), 1e-6);
}

// Rates and durations that are accepted but far outside music: the analysis
// finishes with bounded work and finite figures.
TEST(AnalyzeTrack, HostileRatesAndDurationsFinish) {
  std::vector<float> samples(44100 * 3);
  // Square gating: 5000 samples at 0.5, then 5000 of silence, repeating over 132300 samples.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 5000) % 2 == 0 ? 0.5f : 0.0f;
  const struct {
    double rate;
    double duration;
  } rows[] = {{1e12, 1e308},
              {1e12, 0},
              {44100, 1e308},
              {1000, 1e-300},
              {std::numeric_limits<double>::max(), 5},
              {44100, 1e15}};
  // Rows pair enormous or tiny rates with huge, zero or tiny durations. At 1e12 Hz with duration
  // 0, the duration derived from the samples is about 1.3e-7 s.
  for (const auto& row : rows) {
    auto result = analyze_track(samples, row.rate, row.duration, shared_frontends());
    ASSERT_TRUE(result) << row.rate << " " << row.duration;
    EXPECT_TRUE(std::isfinite(result->duration));
    EXPECT_TRUE(std::isfinite(result->content_end_time));
    EXPECT_TRUE(std::isfinite(result->mix_out_time));
    EXPECT_TRUE(std::isfinite(result->loudness_lufs));
    // However long the stated duration, here up to 1e308 s, the curve holds at most 240 points.
    EXPECT_LE(result->energy_curve.size(), 240u);
  }
}

TEST(AnalyzeTrack, NonFiniteSamplesDoNotHang) {
  std::vector<float> samples(44100 * 4, 0.25f);
  // Non-finite values sit at about 0.02 s, 2.04 s and 3.40 s of the 4 s track.
  samples[1000] = std::numeric_limits<float>::quiet_NaN();
  samples[90000] = std::numeric_limits<float>::infinity();
  samples[150000] = -std::numeric_limits<float>::infinity();
  auto result = analyze_track(samples, 44100, 0, shared_frontends());
  // The analysis may succeed or report a DSP failure; the test only requires that it returns, and
  // with no other error kind.
  EXPECT_TRUE(result || result.error().kind() == CadrelError::Kind::DspFailure);
}

}  // namespace
}  // namespace cadrel
