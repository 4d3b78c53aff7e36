/*
 * Tests tempo estimation from onset envelopes. The helpers build envelopes directly, either flat
 * or as pulse trains at a chosen frame period, and pass them to estimate_tempo. Its result exposes
 * the searched lag range, a score per lag, the chosen integer lag and a refined beat lag. The
 * expected values show each lag scored as its correlation, plus 0.42 times the correlation at
 * twice the lag, plus 0.08 times a Gaussian tempo prior. accept_tempo then turns a beat lag into
 * BPM, and the last test runs the whole analyze_track path to find the shortest track that still
 * gets a tempo.
 */
#include "cadrel/analysis/tempo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/analysis/track_analysis.h"
#include "tests/cpp/cadrel/analysis/frontends_fixture.h"

namespace cadrel {
namespace {

using testing::shared_frontends;

// Builds all-zero envelopes of the given length. The frame rate is the sample rate times 1/128, so
// 44100 Hz gives 344.53125 frames per second.
OnsetEnvelopes flat_envelopes(std::size_t frames, double sample_rate) {
  OnsetEnvelopes envelopes;
  envelopes.full_band.assign(frames, 0.0);
  envelopes.low_band.assign(frames, 0.0);
  envelopes.frame_rate = sample_rate * 0.0078125;
  return envelopes;
}

// A unit pulse every `period` frames from frame 0, spread over two frames
// when the period is fractional.
OnsetEnvelopes pulse_envelopes(std::size_t frames, double period, double sample_rate = 44100) {
  OnsetEnvelopes envelopes = flat_envelopes(frames, sample_rate);
  // The loop stops while at + 1 is still inside the envelope, so whole + 1 is always a valid
  // index; for 100 frames at period 10 the pulses land on frames 0 through 90.
  for (double at = 0; at + 1 < static_cast<double>(frames); at += period) {
    const auto whole = static_cast<std::size_t>(at);
    // The fractional part splits the pulse linearly: a pulse at 150.4 puts 0.6 on frame 150 and
    // 0.4 on frame 151.
    const double fraction = at - static_cast<double>(whole);
    envelopes.full_band[whole] += 1 - fraction;
    envelopes.full_band[whole + 1] += fraction;
  }
  return envelopes;
}

// Gaussian weight centred on 118 BPM with width 75, equal to 1 at 118; the tests use it to rebuild
// the prior term of a lag score.
double prior(double bpm) { return std::exp(-std::pow((bpm - 118) / 75, 2)); }

TEST(TempoEstimate, LagRangeFollowsTheFrameRate) {
  struct Row {
    double sample_rate;
    double frame_rate;
    std::int64_t lag_min;
    std::int64_t lag_max;
  };
  // The bounds in each row agree with 60·fr/200 rounded down and 60·fr/70 rounded up: at 44100 Hz,
  // 20671.875/200 ≈ 103.4 gives 103 and 20671.875/70 ≈ 295.3 gives 296.
  const Row rows[] = {{44100, 344.53125, 103, 296}, {48000, 375, 112, 322}, {1000, 7.8125, 2, 7}};
  for (const Row& row : rows) {
    const auto tempo = estimate_tempo(flat_envelopes(64, row.sample_rate));
    ASSERT_TRUE(tempo) << row.sample_rate;
    // Multiplying by 1/128 is exact in binary floating point, so exact equality holds.
    EXPECT_EQ(row.sample_rate * 0.0078125, row.frame_rate);
    EXPECT_EQ(tempo->lag_min, row.lag_min) << row.sample_rate;
    EXPECT_EQ(tempo->lag_max, row.lag_max) << row.sample_rate;
    // Scores are indexed directly by lag, so the vector holds lag_max + 1 entries and those below
    // lag_min stay zero.
    ASSERT_EQ(tempo->lag_scores.size(), static_cast<std::size_t>(row.lag_max) + 1);
    for (std::int64_t lag = 0; lag < row.lag_min; ++lag) EXPECT_EQ(tempo->lag_scores[lag], 0.0);
  }
}

TEST(TempoEstimate, NeedsSixtyFourOnsetFrames) {
  // 63 frames give no estimate and 64 do; an empty envelope also gives none.
  EXPECT_FALSE(estimate_tempo(flat_envelopes(63, 44100)));
  EXPECT_TRUE(estimate_tempo(flat_envelopes(64, 44100)));
  EXPECT_FALSE(estimate_tempo(flat_envelopes(0, 44100)));
}

TEST(TempoEstimate, SilenceFallsBackToThePriorAt118Bpm) {
  const std::vector<float> silence(441000, 0.0f);
  auto envelopes = compute_onset_envelopes(silence, 44100, shared_frontends());
  ASSERT_TRUE(envelopes);
  const auto tempo = estimate_tempo(*envelopes);
  ASSERT_TRUE(tempo);
  // On silence every correlation term is zero, so each score reduces to the prior term alone.
  for (std::int64_t lag = tempo->lag_min; lag <= tempo->lag_max; ++lag)
    EXPECT_DOUBLE_EQ(tempo->lag_scores[lag], 0.08 * prior(60 * 344.53125 / lag)) << lag;
  // The half lag (88) is out of range, the double (350) too.
  EXPECT_EQ(tempo->chosen_lag, 175);
  // Lag 175 is 20671.875/175 = 118.125 BPM, the in-range lag nearest the prior's 118 BPM peak, and
  // it is left whole.
  EXPECT_EQ(tempo->beat_lag, 175.0);
  EXPECT_EQ(accept_tempo(envelopes->frame_rate, tempo->beat_lag), 118.125);
}

TEST(TempoEstimate, FindsThePeriodOfAPulseTrain) {
  // 150 frames at 344.53125 frames/s: 137.8125 BPM, within the prior's reach.
  const auto tempo = estimate_tempo(pulse_envelopes(3000, 150));
  ASSERT_TRUE(tempo);
  EXPECT_EQ(tempo->chosen_lag, 150);
  EXPECT_EQ(tempo->beat_lag, 150.0);  // symmetric neighbours leave it whole
}

TEST(TempoEstimate, RefinesAFractionalPeriodBelowOneFrame) {
  // Pulses every 150.4 frames spread their weight over neighbouring frames, so the best integer
  // lag is still 150, while refinement moves beat_lag above it to within 0.15 of the true period.
  const auto tempo = estimate_tempo(pulse_envelopes(3000, 150.4));
  ASSERT_TRUE(tempo);
  EXPECT_EQ(tempo->chosen_lag, 150);
  EXPECT_GT(tempo->beat_lag, 150.0);
  EXPECT_NEAR(tempo->beat_lag, 150.4, 0.15);
}

TEST(TempoEstimate, SettlesOnTheHalfLagNearer120Bpm) {
  // Pulses every 125 frames (165 BPM): the 250-frame lag scores best (its
  // double also lines up, and its prior is higher), but the half/double test
  // weighs 165 BPM above 82.7 BPM.
  const auto tempo = estimate_tempo(pulse_envelopes(3000, 125));
  ASSERT_TRUE(tempo);
  // On raw score alone, lag 250 (82.6875 BPM) would win over lag 125 (165.375 BPM), so the choice
  // of 125 comes from the half/double step.
  EXPECT_GT(tempo->lag_scores[250], tempo->lag_scores[125]);
  EXPECT_EQ(tempo->chosen_lag, 125);
  EXPECT_EQ(tempo->beat_lag, 125.0);
}

TEST(TempoEstimate, DoubleLagBeyondTheFramesAddsNothing) {
  // 400 frames: lag 250's double (500) lies beyond them.
  const OnsetEnvelopes envelopes = pulse_envelopes(400, 130);
  const auto tempo = estimate_tempo(envelopes);
  ASSERT_TRUE(tempo);
  const double fr = envelopes.frame_rate;
  // A lag at or beyond the limit correlates to 0, so lag 250 gets no double-lag term, while lag
  // 130 (double 260, below 400) does.
  EXPECT_EQ(lag_correlation(envelopes.full_band, 500, 400), 0.0);
  EXPECT_DOUBLE_EQ(tempo->lag_scores[250],
                   lag_correlation(envelopes.full_band, 250, 400) + 0.08 * prior(60 * fr / 250));
  EXPECT_DOUBLE_EQ(tempo->lag_scores[130],
                   lag_correlation(envelopes.full_band, 130, 400) +
                       0.42 * lag_correlation(envelopes.full_band, 260, 400) +
                       0.08 * prior(60 * fr / 130));
}

TEST(TempoEstimate, AbsurdFrameRatesGiveNoTempoInsteadOfAHugeSearch) {
  struct Row {
    double sample_rate;
    bool searched;
  };
  // The longest period searched is 8192 frames: rates up to about 1.22 MHz.
  const Row rows[] = {{768000, true}, {1.2e6, true},  {1.3e6, false},
                      {4.3e9, false}, {1e300, false}, {std::numeric_limits<double>::max(), false}};
  // 100 frames is above the 64-frame minimum, so a missing result here comes only from the frame
  // rate. At 1.2e6 Hz the rate is 9375 frames/s and the search runs; at 1.3e6 Hz it is 10156.25
  // and it does not. The largest finite double must be rejected without overflowing the search
  // size.
  for (const Row& row : rows) {
    const auto tempo = estimate_tempo(flat_envelopes(100, row.sample_rate));
    EXPECT_EQ(tempo.has_value(), row.searched) << row.sample_rate;
    if (tempo) {
      // With the 8192-frame cap, the scores hold at most 8193 entries, for lags 0 to 8192.
      EXPECT_LE(tempo->lag_scores.size(), 8193u);
    }
  }
}

TEST(LagCorrelation, IsZeroOutsideItsRange) {
  const OnsetEnvelopes envelopes = pulse_envelopes(100, 10);
  const std::vector<double>& e = envelopes.full_band;
  struct Row {
    std::int64_t lag;
    std::int64_t limit;
    double expected;
  };
  // Pulses fall on frames 0, 10, …, 90, so lags 10 and 20 align them fully (1.0) and lag 5 meets
  // only empty frames. A lag that is zero, negative or not below the limit gives 0. A limit past
  // the 100 frames (1000) still gives 1.0, and the int64 maximum must give 0 without overflow.
  const Row rows[] = {
      {0, 100, 0.0}, {-10, 100, 0.0}, {100, 100, 0.0},
      {10, 10, 0.0}, {10, 100, 1.0},  {20, 100, 1.0},
      {5, 100, 0.0}, {10, 1000, 1.0}, {std::numeric_limits<std::int64_t>::max(), 100, 0.0},
  };
  for (const Row& row : rows)
    EXPECT_DOUBLE_EQ(lag_correlation(e, row.lag, row.limit), row.expected)
        << row.lag << " " << row.limit;
  // An all-zero envelope gives 0 even at a lag where a pulse train would align.
  EXPECT_EQ(lag_correlation(std::vector<double>(50, 0.0), 10, 50), 0.0);
}

TEST(AcceptTempo, KeepsSixtyTo220Bpm) {
  const double fr = 344.53125;
  struct Row {
    double bpm;
    bool accepted;
  };
  // Each BPM is turned into its beat lag 60·fr/bpm and back. The bounds 60 and 220 are inclusive,
  // and values just outside them are rejected.
  const Row rows[] = {{60, true}, {220, true}, {118.125, true}, {59.99, false}, {220.01, false}};
  for (const Row& row : rows) {
    const auto bpm = accept_tempo(fr, 60 * fr / row.bpm);
    EXPECT_EQ(bpm.has_value(), row.accepted) << row.bpm;
    if (bpm) {
      EXPECT_NEAR(*bpm, row.bpm, 1e-9);
    }
  }
  // A zero lag and a NaN lag give no tempo rather than an infinite or NaN BPM.
  EXPECT_FALSE(accept_tempo(fr, 0.0));
  EXPECT_FALSE(accept_tempo(fr, std::numeric_limits<double>::quiet_NaN()));
}

TEST(TrackTempo, SixtyFourOnsetFramesAreTheShortestTrackWithATempo) {
  // 8576 samples at 44100 Hz give exactly 64 onset frames. Silence then falls back on the prior's
  // 118.125 BPM, with a beat interval of 60/118.125 s.
  const std::vector<float> with_64_frames(8576, 0.0f);
  auto analysis = analyze_track(with_64_frames, 44100, 0, shared_frontends());
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->bpm, 118.125);
  EXPECT_DOUBLE_EQ(analysis->beat_interval, 60 / 118.125);

  // Tracks too short for 64 frames still analyse successfully, but leave bpm and beat interval at
  // 0 with no beats.
  for (std::size_t samples : {8575u, 511u}) {
    const std::vector<float> too_short(samples, 0.0f);
    analysis = analyze_track(too_short, 44100, 0, shared_frontends());
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->bpm, 0.0) << samples;
    EXPECT_EQ(analysis->beat_interval, 0.0) << samples;
    EXPECT_TRUE(analysis->beats.empty()) << samples;
  }
}

}  // namespace
}  // namespace cadrel
