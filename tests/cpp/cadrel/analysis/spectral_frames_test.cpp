/*
 * Tests spectral_frame_pass, which walks a sample span in 4096-point frames every 0.65 s (never
 * less than one frame length) and drops frames below 0.0025 RMS. For each kept frame it records
 * low, mid, high, flux and vocal values at the frame centre, and it also builds band totals, a
 * 12-bin chroma, an accepted-frame count and a weight total. The pass works in the frontends'
 * window and previous-magnitude buffers, clears the previous magnitudes itself, and returns an
 * error instead of a summary when the transform fails. Two helpers from the same header are
 * checked as well: vocal_score, a logistic of band shares and flatness, and nearest_series_index,
 * a forward-only nearest-time search.
 */
#include "cadrel/analysis/spectral_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"
#include "tests/cpp/cadrel/analysis/frontends_fixture.h"

namespace cadrel {
namespace {

// The sample count is truncated from seconds * rate. The default amplitude of 0.5 keeps every
// frame far above the quiet threshold.
std::vector<float> sine(double hz, double seconds, double rate = 44100.0, double amplitude = 0.5) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / rate));
  return samples;
}

// Clamps end to the sample count so callers can leave it open, and records a failed pass through
// EXPECT_TRUE. On failure it returns an empty summary so the later checks still run.
SpectralSummary pass(const std::vector<float>& samples, double rate = 44100.0,
                     std::uint64_t start = 0, std::uint64_t end = UINT64_MAX) {
  auto summary =
      spectral_frame_pass(samples, rate, start, std::min<std::uint64_t>(end, samples.size()),
                          testing::shared_frontends());
  EXPECT_TRUE(summary);
  return summary ? std::move(*summary) : SpectralSummary{};
}

// Checks every output of a pass that accepted no frame; the chroma must be twelve exact zeros.
void expect_empty(const SpectralSummary& summary) {
  EXPECT_TRUE(summary.low_series.empty());
  EXPECT_TRUE(summary.flux_series.empty());
  EXPECT_TRUE(summary.vocal_series.empty());
  EXPECT_EQ(summary.accepted_frames, 0);
  EXPECT_EQ(summary.weight_total, 0.0);
  EXPECT_EQ(summary.chroma, (std::array<double, 12>{}));
}

TEST(SpectralFramePass, NoFrameFromShortReversedOrQuietSpans) {
  const std::vector<float> tone = sine(440.0, 2.0);
  expect_empty(pass(tone, 44100.0, 0, 4095));       // shorter than one frame
  expect_empty(pass(tone, 44100.0, 50000, 40000));  // end before start
  expect_empty(pass(std::vector<float>(88200, 0.0f)));
  expect_empty(pass(std::vector<float>(88200, 0.0024f)));  // every frame below 0.0025 RMS
  // 0.0026 clears the threshold, and 88200 samples hold (88200 - 4096) / 28665 + 1 = 3 frames.
  EXPECT_EQ(pass(std::vector<float>(88200, 0.0026f)).accepted_frames, 3);
}

TEST(SpectralFramePass, FramesStartEveryHopAndSitAtTheirCentres) {
  struct Case {
    double rate;
    std::uint64_t start;
    std::uint64_t hop;
  };
  // The hop is 0.65 s, but never shorter than the 4096-point frame.
  for (const Case& row : {Case{44100.0, 0, 28665}, Case{44100.0, 1000, 28665},
                          Case{48000.0, 0, 31200}, Case{6000.0, 0, 4096}}) {
    const std::vector<float> tone = sine(440.0, 5.0, row.rate);
    const SpectralSummary summary = pass(tone, row.rate, row.start);
    // For 5 s at 44100 Hz starting at 0 this is (220500 - 4096) / 28665 + 1 = 8 frames. At 6000 Hz
    // the 3900-sample hop is raised to 4096.
    const std::uint64_t expected = (tone.size() - row.start - 4096) / row.hop + 1;
    ASSERT_EQ(summary.low_series.size(), expected) << row.rate;
    EXPECT_EQ(summary.accepted_frames, static_cast<std::int32_t>(expected));
    for (std::size_t i = 0; i < expected; ++i) {
      // Each point's time is the frame start plus 2048, half the frame, converted to seconds.
      const double time = static_cast<double>(row.start + i * row.hop + 2048) / row.rate;
      for (const auto* series : {&summary.low_series, &summary.mid_series, &summary.high_series,
                                 &summary.flux_series, &summary.vocal_series})
        EXPECT_EQ((*series)[i].time, time);
    }
  }
}

TEST(SpectralFramePass, QuietFramesAreSkippedAndTheFirstAcceptedHasNoFlux) {
  // Five hops of silence cover frames 0..4 completely. The first loud frame starts at sample
  // 143325, and four more fit in the 3 s tone.
  std::vector<float> samples(5 * 28665, 0.0f);
  const std::vector<float> tone = sine(1000.0, 3.0);
  samples.insert(samples.end(), tone.begin(), tone.end());
  const SpectralSummary summary = pass(samples);
  ASSERT_EQ(summary.flux_series.size(), 5u);
  EXPECT_DOUBLE_EQ(summary.flux_series[0].time, (5.0 * 28665 + 2048) / 44100.0);
  // Silent frames leave no point in any series, and the first accepted frame reports a flux of 0.
  EXPECT_EQ(summary.flux_series[0].value, 0.0);
}

TEST(SpectralFramePass, FluxRisesWhereTheSpectrumChanges) {
  // The 500 Hz part lasts exactly three hops (85995 samples). So frames 0..2 hold only 500 Hz, and
  // frame 3 starts on the first 2000 Hz sample.
  std::vector<float> samples = sine(500.0, 28665 * 3 / 44100.0);
  const std::vector<float> second = sine(2000.0, 2.0);
  samples.insert(samples.end(), second.begin(), second.end());
  const SpectralSummary summary = pass(samples);
  ASSERT_GE(summary.flux_series.size(), 5u);
  EXPECT_LT(summary.flux_series[1].value, 0.05);  // same tone again
  EXPECT_GT(summary.flux_series[3].value, 0.2);   // a new tone
  // Flux stays within [0, 1] at every point.
  for (const SpectralPoint& point : summary.flux_series) {
    EXPECT_GE(point.value, 0.0);
    EXPECT_LE(point.value, 1.0);
  }
}

TEST(SpectralFramePass, SinesLandInTheirBand) {
  struct Case {
    double hz;
    int band;  // 0 low (45..250 Hz), 1 mid (..4000 Hz), 2 high (..5000 Hz)
  };
  for (const Case& row : {Case{80.0, 0}, Case{200.0, 0}, Case{300.0, 1}, Case{1000.0, 1},
                          Case{3500.0, 1}, Case{4500.0, 2}}) {
    const SpectralSummary summary = pass(sine(row.hz, 2.0));
    const double bands[3] = {summary.low_total, summary.mid_total, summary.high_total};
    const double sum = bands[0] + bands[1] + bands[2];
    // Tones near a band edge, such as 200 Hz and 3500 Hz, still need more than 60% of the summed
    // totals in their own band; the rest is leakage into the neighbouring band.
    EXPECT_GT(bands[row.band] / sum, 0.6) << row.hz;
  }
}

TEST(SpectralFramePass, UsedBinsEndAt5000HzOrJustBelowHalfTheRate) {
  // At 8000 Hz the bins stop at 3840 Hz, so nothing reaches the high band.
  EXPECT_EQ(pass(sine(3800.0, 2.0, 8000.0), 8000.0).high_total, 0.0);
  // Above 5000 Hz no bin is used: the tone leaves only leakage behind.
  const SpectralSummary above = pass(sine(8000.0, 2.0));
  // Leakage from the 8000 Hz tone into the used bins stays under 1e-3, while a 4800 Hz tone inside
  // the high band gives a total above 1.
  EXPECT_LT(above.high_total, 1e-3);
  EXPECT_GT(pass(sine(4800.0, 2.0)).high_total, 1.0);
}

TEST(SpectralFramePass, ChromaPeaksAtThePitchClassOfATone) {
  struct Case {
    double hz;
    std::size_t pitch_class;
  };
  // Pitch classes count semitones up from C: A at 440 Hz is 9, middle C at 261.63 Hz is 0, D at
  // 1174.66 Hz is 2 and F sharp at 739.99 Hz is 6.
  for (const Case& row : {Case{440.0, 9}, Case{261.63, 0}, Case{1174.66, 2}, Case{739.99, 6}}) {
    const SpectralSummary summary = pass(sine(row.hz, 2.0));
    const auto peak = std::max_element(summary.chroma.begin(), summary.chroma.end());
    EXPECT_EQ(static_cast<std::size_t>(peak - summary.chroma.begin()), row.pitch_class) << row.hz;
  }
}

TEST(SpectralFramePass, StartsFromClearedPreviousMagnitudes) {
  AnalysisFrontends frontends = AnalysisFrontends::create();
  // If the pass read them, previous magnitudes of 1e9 would distort the flux. Matching a fresh
  // pass value for value shows that the pass clears them first.
  std::fill(frontends.spectral_previous.begin(), frontends.spectral_previous.end(), 1e9);
  const std::vector<float> tone = sine(700.0, 3.0);
  auto reused = spectral_frame_pass(tone, 44100.0, 0, tone.size(), frontends);
  ASSERT_TRUE(reused);
  const SpectralSummary fresh = pass(tone);
  ASSERT_EQ(reused->flux_series.size(), fresh.flux_series.size());
  for (std::size_t i = 0; i < fresh.flux_series.size(); ++i)
    EXPECT_EQ(reused->flux_series[i].value, fresh.flux_series[i].value);
  EXPECT_EQ(reused->weight_total, fresh.weight_total);
}

TEST(SpectralFramePass, ReturnsTheTransformFailure) {
  AnalysisFrontends frontends = AnalysisFrontends::create();
  // A 100-point window does not match the 4096-point frames, so the transform fails.
  frontends.spectral_window.resize(100);
  const std::vector<float> tone = sine(700.0, 1.0);
  auto summary = spectral_frame_pass(tone, 44100.0, 0, tone.size(), frontends);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "dsp failure: FFT frame/window length mismatch");
}

TEST(VocalScore, IsTheLogisticOfTheBandBalance) {
  struct Case {
    double low, mid, high, flatness, expected;
  };
  const Case cases[] = {
      {0, 1, 0, 1, 1.0 / (1.0 + std::exp(-3.4))},  // all mid, flat
      {1, 0, 0, 0, 1.0 / (1.0 + std::exp(3.2))},   // all low, tonal
      {0, 0, 0, 0, 1.0 / (1.0 + std::exp(2.4))},   // nothing at all
      {0, 0, 5, 0, 1.0 / (1.0 + std::exp(2.4))},   // only high: no share counts
      {1, 2, 1, 0.5, 1.0 / (1.0 + std::exp(-(5.2 * 0.5 - 2.4 - 0.8 * 0.25 + 0.3)))},
  };
  for (const Case& row : cases)
    EXPECT_NEAR(vocal_score(row.low, row.mid, row.high, row.flatness), row.expected, 1e-12);
  // Flatness is not clamped: a flatness of 1000 pushes the input to 602.8, and the logistic rounds
  // to exactly 1.0.
  EXPECT_EQ(vocal_score(0, 1, 0, 1000), 1.0);
}

// The search starts from the given index and steps forward only while the next entry is strictly
// closer to the time. So a tie keeps the current entry, and the result is never below the start.
TEST(NearestSeriesIndex, MovesForwardOnlyWhileStrictlyCloser) {
  const std::vector<SpectralPoint> series = {{1.0, 0}, {2.0, 0}, {3.0, 0}};
  EXPECT_EQ(nearest_series_index(series, 0, 0.0), 0u);
  EXPECT_EQ(nearest_series_index(series, 0, 1.5), 0u);  // halfway: the earlier entry
  EXPECT_EQ(nearest_series_index(series, 0, 1.6), 1u);
  EXPECT_EQ(nearest_series_index(series, 1, 9.0), 2u);
  EXPECT_EQ(nearest_series_index(series, 2, 0.0), 2u);  // never moves back
}

}  // namespace
}  // namespace cadrel
