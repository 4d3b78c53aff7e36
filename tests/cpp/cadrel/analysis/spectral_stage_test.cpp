/*
 * Tests run_spectral_stage, which runs the spectral frame pass over a record's span from audible
 * start to content end and returns the pass summary. It writes chroma, key, key confidence, vocal
 * and instrumental probabilities, low, mid and high band curves and a vocal activity mask into the
 * record, with the band curves and mask placed on the points of the record's energy curve. When
 * the transform fails it returns the error and leaves the record as it was. The last test runs
 * analyze_track to show that these fields reach a full analysis.
 */
#include "cadrel/analysis/spectral_stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/analysis/track_analysis.h"

namespace cadrel {
namespace {

constexpr double kRate = 44100.0;

// Appends instead of filling so that several tones can be chained into one signal. Each tone
// restarts at phase 0.
void append_sine(std::vector<float>& samples, double hz, double seconds, double amplitude = 0.5) {
  const std::size_t count = static_cast<std::size_t>(seconds * kRate);
  for (std::size_t i = 0; i < count; ++i)
    samples.push_back(static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * i / kRate)));
}

// A record as the earlier stages leave it: the analysed span and an energy
// curve of one point per 0.25 s at the given energy.
TrackAnalysis analysed(double start, double end, double curve_seconds, double energy = 1.0) {
  TrackAnalysis analysis;
  analysis.audible_start_time = start;
  analysis.content_end_time = end;
  // Points run from 0 up to, but not including, curve_seconds: 2.0 s gives 8 points and 0.0 gives
  // none.
  for (double t = 0.0; t < curve_seconds; t += 0.25) analysis.energy_curve.push_back({t, energy});
  return analysis;
}

// Returns the first index at or after the given time, or the curve size when no point qualifies.
std::size_t index_at(const std::vector<EnergyPoint>& curve, double time) {
  return static_cast<std::size_t>(
      std::find_if(curve.begin(), curve.end(),
                   [&](const EnergyPoint& p) { return p.time >= time; }) -
      curve.begin());
}

TEST(SpectralStage, FillsEveryFieldOnTheEnergyGrid) {
  std::vector<float> samples;
  append_sine(samples, 440.0, 10.0);
  TrackAnalysis analysis = analysed(0.0, 10.0, 10.0);
  AnalysisFrontends frontends = AnalysisFrontends::create();
  auto summary = run_spectral_stage(samples, kRate, frontends, analysis);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->accepted_frames, 16);  // floor((441000 - 4096) / 28665) + 1

  ASSERT_EQ(analysis.chroma.size(), 12u);
  EXPECT_EQ(
      std::max_element(analysis.chroma.begin(), analysis.chroma.end()) - analysis.chroma.begin(),
      9);  // A
  EXPECT_FALSE(analysis.key.empty());
  EXPECT_GT(analysis.key_confidence, 0.0);
  // The two probabilities are complements.
  EXPECT_DOUBLE_EQ(analysis.vocal_probability + analysis.instrumental_probability, 1.0);
  for (const auto* curve :
       {&analysis.low_energy_curve, &analysis.mid_energy_curve, &analysis.high_energy_curve}) {
    // Each band curve is resampled onto the energy curve's times, one value per point.
    ASSERT_EQ(curve->size(), analysis.energy_curve.size());
    for (std::size_t i = 0; i < curve->size(); ++i)
      EXPECT_EQ((*curve)[i].time, analysis.energy_curve[i].time);
  }
  EXPECT_EQ(analysis.vocal_activity_mask.size(), analysis.energy_curve.size());
}

TEST(SpectralStage, BandCurvesFollowTheBandOfEachPart) {
  std::vector<float> samples;  // 100 Hz, then 1 kHz, then 4.5 kHz, 5 s each
  append_sine(samples, 100.0, 5.0);
  append_sine(samples, 1000.0, 5.0);
  append_sine(samples, 4500.0, 5.0);
  TrackAnalysis analysis = analysed(0.0, 15.0, 15.0);
  AnalysisFrontends frontends = AnalysisFrontends::create();
  ASSERT_TRUE(run_spectral_stage(samples, kRate, frontends, analysis));

  const std::vector<EnergyPoint>* curves[3] = {
      &analysis.low_energy_curve, &analysis.mid_energy_curve, &analysis.high_energy_curve};
  for (int part = 0; part < 3; ++part) {
    // The middles of the parts, at 2.5, 7.5 and 12.5 s, lie 2.5 s from each tone change, far more
    // than one 4096-sample frame.
    const std::size_t middle = index_at(analysis.energy_curve, 5.0 * part + 2.5);
    for (int band = 0; band < 3; ++band) {
      const double value = (*curves[band])[middle].energy;
      if (band == part)
        EXPECT_GT(value, 0.9) << "part " << part << " band " << band;
      else
        EXPECT_LT(value, 0.1) << "part " << part << " band " << band;
    }
  }
}

TEST(SpectralStage, ReadsOnlyTheAnalysedSpan) {
  std::vector<float> samples;  // a low tone, then a mid tone
  append_sine(samples, 100.0, 4.0);
  append_sine(samples, 1000.0, 4.0);
  AnalysisFrontends frontends = AnalysisFrontends::create();

  // Both records keep an 8 s energy curve; only the audible start and content end differ, and they
  // alone limit the samples read.
  TrackAnalysis early = analysed(0.0, 4.0, 8.0);
  auto early_summary = run_spectral_stage(samples, kRate, frontends, early);
  ASSERT_TRUE(early_summary);
  EXPECT_GT(early_summary->low_total, 10.0 * early_summary->mid_total);
  // Frame centres stay at or before the 4 s content end.
  EXPECT_LE(early_summary->low_series.back().time, 4.0);

  TrackAnalysis late = analysed(4.0, 8.0, 8.0);
  auto late_summary = run_spectral_stage(samples, kRate, frontends, late);
  ASSERT_TRUE(late_summary);
  EXPECT_GT(late_summary->mid_total, 10.0 * late_summary->low_total);
  EXPECT_GE(late_summary->low_series.front().time, 4.0);
}

TEST(SpectralStage, WithoutAnAcceptedFrameNamesNoKey) {
  const std::vector<float> samples(10 * 44100, 0.0f);
  // With no accepted frame, every band share is zero, so the track's vocal score is the logistic
  // of −2.4, the same as vocal_score's empty case.
  const double vocal = 1.0 / (1.0 + std::exp(2.4));
  TrackAnalysis analysis = analysed(0.0, 10.0, 2.0, 1.0);
  // Zeroing the energy at one point shows that the vocal mask follows the energy curve.
  analysis.energy_curve[1].energy = 0.0;
  AnalysisFrontends frontends = AnalysisFrontends::create();
  ASSERT_TRUE(run_spectral_stage(samples, kRate, frontends, analysis));

  EXPECT_EQ(analysis.chroma, std::vector<double>(12, 0.0));
  EXPECT_EQ(analysis.key, "");
  EXPECT_EQ(analysis.key_confidence, 0.0);
  EXPECT_DOUBLE_EQ(analysis.vocal_probability, vocal);
  EXPECT_DOUBLE_EQ(analysis.instrumental_probability, 1.0 - vocal);
  // Eight points at 0.25 s steps over 2 s, all 0 because no frame was accepted.
  ASSERT_EQ(analysis.low_energy_curve.size(), 8u);
  for (const EnergyPoint& point : analysis.low_energy_curve) EXPECT_EQ(point.energy, 0.0);
  EXPECT_DOUBLE_EQ(analysis.vocal_activity_mask[0], vocal);
  // At the zero-energy point the mask carries 0.3 of the track score; at full energy it carries
  // the whole score.
  EXPECT_DOUBLE_EQ(analysis.vocal_activity_mask[1], vocal * 0.3);
}

TEST(SpectralStage, AFrameWithoutUsedBinsNamesNoKey) {
  // At 1 GHz every bin but the first lies above 5000 Hz: the loud frame is
  // accepted, yet its chroma stays all zero, and every key would tie.
  std::vector<float> samples;
  append_sine(samples, 440.0, 1.0);
  const double rate = 1e9;
  // The span 44100 / 1e9 s covers all 44100 samples at this rate. A curve length of 0 leaves the
  // energy curve empty.
  TrackAnalysis analysis = analysed(0.0, samples.size() / rate, 0.0);
  AnalysisFrontends frontends = AnalysisFrontends::create();
  auto summary = run_spectral_stage(samples, rate, frontends, analysis);
  ASSERT_TRUE(summary);
  // At 1e9 Hz the 0.65 s hop is far longer than 44100 samples, so exactly one frame fits.
  EXPECT_EQ(summary->accepted_frames, 1);
  EXPECT_GT(summary->weight_total, 0.0);
  EXPECT_EQ(analysis.chroma, std::vector<double>(12, 0.0));
  EXPECT_EQ(analysis.key, "");
  EXPECT_EQ(analysis.key_confidence, 0.0);
}

TEST(SpectralStage, ATransformFailureLeavesTheRecordAlone) {
  std::vector<float> samples;
  append_sine(samples, 440.0, 3.0);
  TrackAnalysis analysis = analysed(0.0, 3.0, 3.0);
  AnalysisFrontends frontends = AnalysisFrontends::create();
  // Removing one point leaves a 4095-point window, which does not match the 4096-point frames.
  frontends.spectral_window.pop_back();
  auto summary = run_spectral_stage(samples, kRate, frontends, analysis);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(), "dsp failure: FFT frame/window length mismatch");
  EXPECT_TRUE(analysis.chroma.empty());
  // The record keeps the values it had: chroma stays empty, and instrumental_probability keeps the
  // 1.0 it started with, because analysed() never sets it.
  EXPECT_EQ(analysis.instrumental_probability, 1.0);
}

TEST(AnalyzeTrackSpectral, ATonesKeyAndCurvesReachTheResult) {
  std::vector<float> samples;
  append_sine(samples, 440.0, 12.0);
  AnalysisFrontends frontends = AnalysisFrontends::create();
  // Here the span and energy curve come from analyze_track itself, not from analysed().
  auto analysis = analyze_track(samples, kRate, 0.0, frontends);
  ASSERT_TRUE(analysis);
  ASSERT_EQ(analysis->chroma.size(), 12u);
  EXPECT_EQ(
      std::max_element(analysis->chroma.begin(), analysis->chroma.end()) - analysis->chroma.begin(),
      9);
  EXPECT_FALSE(analysis->key.empty());
  EXPECT_EQ(analysis->low_energy_curve.size(), analysis->energy_curve.size());
  EXPECT_EQ(analysis->vocal_activity_mask.size(), analysis->energy_curve.size());
}

}  // namespace
}  // namespace cadrel
