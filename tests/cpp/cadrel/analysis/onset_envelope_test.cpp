/*
 * Checks that compute_onset_envelopes turns samples into full-band and low-band onset curves, one
 * value per 128-sample hop over 512-sample frames, and that normalize_onset_envelope maps a raw
 * curve into 0..1. Most tests pass the process-wide shared_frontends(), whose scratch state
 * carries from call to call, so one test dirties that state between two calls and expects
 * identical output. A straightforward reference, plain_flux, defines the expected result bit for
 * bit, and a frontend with a mismatched window shows that a transform error is returned rather
 * than thrown.
 */
#include "cadrel/analysis/onset_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "tests/cpp/cadrel/analysis/beat_fixtures.h"
#include "tests/cpp/cadrel/analysis/frontends_fixture.h"

namespace cadrel {
namespace {

using testing::shared_frontends;

TEST(OnsetEnvelopes, FrameCountFollowsTheHopAndTheFrameLength) {
  struct Row {
    std::uint64_t samples;
    std::uint64_t frames;
  };
  // A frame needs a full 512 samples and each further frame 128 more, so frames = (samples - 512)
  // / 128 + 1, e.g. (8576 - 512) / 128 + 1 = 64, and 511 samples give none.
  const Row rows[] = {{511, 0}, {512, 1}, {639, 1}, {640, 2}, {8575, 63}, {8576, 64}};
  for (const Row& row : rows) {
    const std::vector<float> samples(row.samples, 0.25f);
    auto envelopes = compute_onset_envelopes(samples, 44100, shared_frontends());
    ASSERT_TRUE(envelopes);
    EXPECT_EQ(envelopes->full_band.size(), row.frames) << row.samples;
    EXPECT_EQ(envelopes->low_band.size(), row.frames) << row.samples;
    // The frame rate is the sample rate over the hop: 44100 / 128.
    EXPECT_DOUBLE_EQ(envelopes->frame_rate, 344.53125);
  }
}

TEST(OnsetEnvelopes, OnlyTheFirstTwentyMinutesAreAnalysed) {
  // At 1000 Hz twenty minutes are 1.2 million samples: (1200000 - 512) / 128 + 1 frames.
  const std::vector<float> samples(1'300'000, 0.0f);
  auto envelopes = compute_onset_envelopes(samples, 1000, shared_frontends());
  ASSERT_TRUE(envelopes);
  // (1200000 - 512) / 128 = 9371, plus the first frame, so the extra 100000 samples past twenty
  // minutes add no frames.
  EXPECT_EQ(envelopes->full_band.size(), 9372u);
  EXPECT_DOUBLE_EQ(envelopes->frame_rate, 7.8125);
}

TEST(OnsetEnvelopes, PeaksAtTheClicksAndStaysWithinZeroToOne) {
  const double rate = 44100;
  const std::vector<float> samples = testing::clicks_every(0.5, rate, 5.0);
  auto envelopes = compute_onset_envelopes(samples, rate, shared_frontends());
  ASSERT_TRUE(envelopes);
  for (const std::vector<double>* band : {&envelopes->full_band, &envelopes->low_band}) {
    EXPECT_EQ(*std::max_element(band->begin(), band->end()), 1.0);
    EXPECT_GE(*std::min_element(band->begin(), band->end()), 0.0);
  }
  // Every click gives a strong onset within a frame window of 512 samples
  // ending at it; between the clicks the envelope is quiet.
  const std::vector<double>& full = envelopes->full_band;
  for (double t = 0.25; t < 4.9; t += 0.5) {
    // Frame f starts at sample f * 128, so this is the first frame starting at or after the click;
    // the four frames before it also hold the click near their end.
    const auto click_frame = static_cast<std::int64_t>(t * rate / 128);
    double near = 0;
    for (std::int64_t f = click_frame - 4; f <= click_frame; ++f)
      near = std::max(near, full[static_cast<std::size_t>(f)]);
    EXPECT_GT(near, 0.8) << t;
    // Forty hops later is 5120 samples, about 0.12 s at 44.1 kHz, well before the next click.
    EXPECT_LT(full[static_cast<std::size_t>(click_frame + 40)], 0.2) << t;
  }
}

TEST(OnsetEnvelopes, LowBandStandsOutOnTheDeepKick) {
  testing::DrumPattern pattern;
  pattern.seconds = 8;
  const std::vector<float> samples = testing::drum_pattern(pattern);
  auto envelopes = compute_onset_envelopes(samples, pattern.sample_rate, shared_frontends());
  ASSERT_TRUE(envelopes);
  // The deep kick opens each bar; the other beats have no content below
  // 150 Hz, only their attack's spread into the lowest bin.
  const std::vector<double> beats = testing::beat_times(pattern);
  // Takes the peak over frames frame-4..frame+1 so a beat counts even when its rise lands in a
  // frame that starts a little before or after it.
  auto strongest_near = [&](const std::vector<double>& band, double t) {
    const auto frame = static_cast<std::int64_t>(t * envelopes->frame_rate);
    double peak = 0;
    for (std::int64_t f = frame - 4; f <= frame + 1; ++f)
      peak = std::max(peak, band[static_cast<std::size_t>(f)]);
    return peak;
  };
  double weakest_bar_start = 1.0;
  double strongest_other = 0.0;
  for (std::size_t b = 0; b < beats.size(); ++b) {
    const double low = strongest_near(envelopes->low_band, beats[b]);
    // Every fourth beat opens a bar and carries the deep kick.
    if (b % 4 == 0)
      weakest_bar_start = std::min(weakest_bar_start, low);
    else
      strongest_other = std::max(strongest_other, low);
    EXPECT_GT(strongest_near(envelopes->full_band, beats[b]), 0.5) << b;
  }
  EXPECT_GT(weakest_bar_start, strongest_other + 0.05);
}

TEST(OnsetEnvelopes, StateOfAnEarlierCallDoesNotLeak) {
  const std::vector<float> samples = testing::clicks_every(0.4, 48000, 2.0);
  auto first = compute_onset_envelopes(samples, 48000, shared_frontends());
  ASSERT_TRUE(first);
  // Poisoning the stored previous magnitudes means an equal second result is possible only if each
  // call resets them before its first frame.
  std::fill(shared_frontends().onset_previous.begin(), shared_frontends().onset_previous.end(),
            50.0);
  auto second = compute_onset_envelopes(samples, 48000, shared_frontends());
  ASSERT_TRUE(second);
  EXPECT_EQ(first->full_band, second->full_band);
  EXPECT_EQ(first->low_band, second->low_band);
}

TEST(OnsetEnvelopes, NonFiniteSamplesGiveFiniteEnvelopes) {
  std::vector<float> samples = testing::clicks_every(0.5, 44100, 3.0);
  samples[30000] = std::numeric_limits<float>::quiet_NaN();
  samples[60000] = std::numeric_limits<float>::infinity();
  samples[90000] = -std::numeric_limits<float>::infinity();
  auto envelopes = compute_onset_envelopes(samples, 44100, shared_frontends());
  ASSERT_TRUE(envelopes);
  for (const std::vector<double>* band : {&envelopes->full_band, &envelopes->low_band})
    for (double value : *band) {
      ASSERT_TRUE(std::isfinite(value));
      ASSERT_GE(value, 0.0);
      ASSERT_LE(value, 1.0);
    }
}

// The flux written out bin by bin, one frame at a time, as the definition
// reads: the pass must give exactly these bits however it is arranged.
OnsetEnvelopes plain_flux(std::span<const float> samples, double sample_rate) {
  // Expects at least kOnsetFrameLength samples; the unsigned subtraction has no guard for shorter
  // input.
  const std::uint64_t frames = (samples.size() - kOnsetFrameLength) / kOnsetHop + 1;
  // Bins below 150 Hz form the low band, at least bins 0..1: at 8000 Hz, floor(150 * 512 / 8000) =
  // floor(9.6) = 9, so bins 1..8 add to it.
  const auto low_bins = static_cast<std::size_t>(std::clamp(
      std::floor(150.0 * static_cast<double>(kOnsetFrameLength) / sample_rate), 2.0, 256.0));
  FrameFft fft = FrameFft::create(kOnsetFrameLength);
  const std::vector<double> window = symmetric_hann_window(512, 0, 512);
  // Starting from zero, the first frame's rise in each bin is its whole log magnitude.
  std::vector<double> previous(256, 0.0);
  OnsetEnvelopes out;
  out.frame_rate = sample_rate / 128.0;
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    auto bins = fft.transform(samples.subspan(frame * kOnsetHop, kOnsetFrameLength), window);
    double full = 0.0;
    double low = 0.0;
    // Bin 0 is left out of both bands.
    for (std::size_t k = 1; k < 256; ++k) {
      const double re = (*bins)[k].real();
      const double im = (*bins)[k].imag();
      // log(1 + |X|) is exactly 0 for a digitally silent frame.
      const double log_magnitude = std::log(1.0 + std::sqrt(re * re + im * im));
      const double rise = log_magnitude - previous[k];
      previous[k] = log_magnitude;
      // Only rises count; a falling magnitude adds nothing to either band.
      if (rise > 0.0) {
        full += rise;
        if (k < low_bins) low += rise;
      }
    }
    out.full_band.push_back(full);
    out.low_band.push_back(low);
  }
  normalize_onset_envelope(out.full_band, out.frame_rate);
  normalize_onset_envelope(out.low_band, out.frame_rate);
  return out;
}

// Comparing bit patterns rather than values tells +0 from -0 and lets identical NaNs match, so any
// difference in rounding or order of summation fails.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
           return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y);
         });
}

TEST(OnsetEnvelopes, BitForBitThePlainFlux) {
  // Noise over clicks with a digitally silent stretch (|X| exactly 0), a
  // non-finite burst, and rates whose low band ends at bin 2, 9 or 77.
  struct Case {
    double sample_rate;
    bool non_finite;
  };
  for (const Case& row : {Case{44100, false}, Case{8000, false}, Case{1000, false},
                          Case{96000, false}, Case{44100, true}}) {
    std::vector<float> samples = testing::clicks_every(0.3, row.sample_rate, 3.0);
    // The generator's top 24 bits over 2^24 give a fraction in [0, 1), so the noise adds at most
    // 0.02.
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      state = state * 1664525u + 1013904223u;
      // Samples from a third to a half of the way through are exactly zero.
      const bool silent = i > samples.size() / 3 && i < samples.size() / 2;
      samples[i] =
          silent ? 0.0f : samples[i] + 0.02f * (static_cast<float>(state >> 8) / 16777216.0f);
    }
    // Only the 44100 Hz case, with 132300 samples, is long enough for these indices.
    if (row.non_finite) {
      samples[20000] = std::numeric_limits<float>::quiet_NaN();
      samples[50000] = std::numeric_limits<float>::infinity();
      samples[50001] = std::numeric_limits<float>::infinity();
      samples[90000] = -std::numeric_limits<float>::infinity();
    }
    auto envelopes = compute_onset_envelopes(samples, row.sample_rate, shared_frontends());
    ASSERT_TRUE(envelopes);
    const OnsetEnvelopes expected = plain_flux(samples, row.sample_rate);
    EXPECT_TRUE(same_bits(envelopes->full_band, expected.full_band)) << row.sample_rate;
    EXPECT_TRUE(same_bits(envelopes->low_band, expected.low_band)) << row.sample_rate;
  }
}

TEST(OnsetEnvelopes, ABrokenTransformEndsThePassWithItsError) {
  AnalysisFrontends broken = AnalysisFrontends::create();
  // A 511-point window against 512-sample frames makes the transform fail on the first frame.
  broken.onset_window.pop_back();
  const std::vector<float> samples(4096, 0.1f);
  auto envelopes = compute_onset_envelopes(samples, 44100, broken);
  ASSERT_FALSE(envelopes);
  EXPECT_EQ(envelopes.error().message(), "dsp failure: FFT frame/window length mismatch");
}

TEST(NormalizeOnsetEnvelope, SubtractsTheLocalMeanAndScalesTheMaximumToOne) {
  // Frame rate 10: the local window reaches max(2, floor(3.5)) = 3 frames each side.
  std::vector<double> envelope{0, 0, 0, 0, 8, 0, 0, 0, 0, 2, 0, 0, 0};
  // The result is sqrt(residual / largest residual), where residual is the value minus 1.08 times
  // the local mean and negatives become 0.
  normalize_onset_envelope(envelope, 10.0);
  // Frame 4: mean over frames 1..7 is 8/7, so 8 - 1.08*8/7 remains.
  // Frame 9: mean over frames 6..12 is 2/7, so 2 - 1.08*2/7 remains.
  const double big = 8 - 1.08 * 8 / 7;
  const double small = 2 - 1.08 * 2 / 7;
  EXPECT_EQ(envelope[4], 1.0);
  // Both residuals carry the same factor (1 - 1.08 / 7), so the ratio is 2 / 8 = 0.25 and frame 9
  // ends at 0.5.
  EXPECT_DOUBLE_EQ(envelope[9], std::sqrt(small / big));
  // Frames at zero stay at zero, since subtracting a nonnegative mean leaves them at or below
  // zero.
  for (std::size_t j : {0u, 1u, 2u, 3u, 5u, 6u, 7u, 8u, 10u, 11u, 12u}) EXPECT_EQ(envelope[j], 0.0);
}

TEST(NormalizeOnsetEnvelope, FlatOrSilentEnvelopesEndAllZero) {
  for (double level : {0.0, 3.0}) {
    // At level 3 every residual is 3 - 1.08 * 3 = -0.24, cut to 0, so even a nonzero flat curve
    // has no peak to scale by.
    std::vector<double> envelope(50, level);
    normalize_onset_envelope(envelope, 344.53125);
    for (double value : envelope) EXPECT_EQ(value, 0.0) << level;
  }
}

TEST(NormalizeOnsetEnvelope, NegativeFrameRateUsesTheSmallestWindow) {
  // Two frames each side: frame 3 sees frames 1..5 (mean 1), frame 6 sees 4..8 (mean 0.8).
  std::vector<double> envelope{0, 0, 0, 5, 0, 0, 4, 0, 0};
  normalize_onset_envelope(envelope, -100.0);
  EXPECT_EQ(envelope[3], 1.0);
  // Residuals 5 - 1.08 = 3.92 and 4 - 0.864 = 3.136 have ratio 0.8, so frame 6 ends near 0.894.
  EXPECT_DOUBLE_EQ(envelope[6], std::sqrt((4 - 1.08 * 0.8) / (5 - 1.08 * 1.0)));
}

}  // namespace
}  // namespace cadrel
