/*
 * Tests the vocal activity estimate: a whole-track probability computed from the SpectralSummary
 * of a spectral frame pass, and a mask that maps a time series of frame probabilities onto an
 * energy grid. Two synthetic signals, a formant-shaped sung vowel and a kick-and-hat drum loop,
 * check that the probability separates voice from drums. Hand-built summaries and grids pin down
 * the empty, one-frame, nearest-entry and quiet-damping cases.
 */
#include "cadrel/analysis/vocal_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"

namespace cadrel {
namespace {

constexpr double kRate = 44100.0;

// Builds fresh frontends on each call and runs the frame pass over the whole sample range, from 0
// to size. A failed pass is recorded by EXPECT_TRUE and returns -1, which is outside the
// probability range.
double vocal_probability_of(const std::vector<float>& samples) {
  AnalysisFrontends frontends = AnalysisFrontends::create();
  auto summary = spectral_frame_pass(samples, kRate, 0, samples.size(), frontends);
  EXPECT_TRUE(summary);
  return summary ? track_vocal_probability(*summary) : -1.0;
}

// A sung vowel: a 220 Hz voice with vibrato and its first 18 harmonics
// shaped by three formants, phrased into syllables.
std::vector<float> sung_vowel(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
  double phase = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = i / kRate;
    const double f0 = 220.0 * (1.0 + 0.02 * std::sin(2.0 * M_PI * 5.5 * t));
    // Phase accumulates the instantaneous frequency, a 2% vibrato at 5.5 Hz around 220 Hz, so the
    // pitch glides without jumps in the waveform.
    phase += 2.0 * M_PI * f0 / kRate;
    double value = 0.0;
    for (int h = 1; h <= 18; ++h) {
      // Formant gain uses the nominal harmonic frequency h·220 Hz: a sum of Gaussians around 700,
      // 1200 and 2600 Hz.
      const double f = h * 220.0;
      double gain = 0.0;
      for (const auto& [centre, width] :
           {std::pair{700.0, 150.0}, std::pair{1200.0, 200.0}, std::pair{2600.0, 300.0}})
        gain += std::exp(-0.5 * ((f - centre) / width) * ((f - centre) / width));
      // The 0.02 floor keeps every harmonic present, and dividing by h makes higher harmonics
      // weaker.
      value += (0.02 + gain) * std::sin(h * phase) / h;
    }
    // A 2 Hz envelope swinging between 0.2 and 1.0 marks syllables, and the final 0.2 scale keeps
    // the output well below full scale.
    const double syllable = 0.6 + 0.4 * std::sin(2.0 * M_PI * 2.0 * t);
    samples[i] = static_cast<float>(0.2 * syllable * value);
  }
  return samples;
}

// Kick drums at 120 BPM (a falling 150 to 50 Hz sine) with a faint hat.
std::vector<float> kick_pattern(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * kRate));
  // The fixed seed 7 makes the noise, and so the test, repeat exactly.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  // 22050 samples, or 0.5 s, per beat gives 120 BPM; t restarts at each beat.
  const std::size_t beat = static_cast<std::size_t>(0.5 * kRate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = (i % beat) / kRate;
    // The pitch falls from 150 Hz to 50 Hz with a 30 ms time constant, while the kick decays over
    // 0.25 s and the hat over 20 ms.
    const double pitch = 50.0 + 100.0 * std::exp(-t / 0.03);
    const double kick = 0.8 * std::exp(-t / 0.25) * std::sin(2.0 * M_PI * pitch * t);
    const double hat = 0.01 * std::exp(-t / 0.02) * noise(random);
    samples[i] = static_cast<float>(kick + hat);
  }
  return samples;
}

TEST(TrackVocalProbability, HigherForAVoiceThanForDrums) {
  const double voice = vocal_probability_of(sung_vowel(8.0));
  const double drums = vocal_probability_of(kick_pattern(8.0));
  EXPECT_GT(voice, 0.6);
  EXPECT_LT(drums, 0.2);
}

TEST(TrackVocalProbability, WithoutFramesAndWithOneFrame) {
  // With no frames, the probability is the logistic of -2.4, about 0.083.
  EXPECT_DOUBLE_EQ(track_vocal_probability(SpectralSummary{}), 1.0 / (1.0 + std::exp(2.4)));

  SpectralSummary one;  // one frame: the track value is that frame's value
  one.accepted_frames = 1;
  one.low_total = 2.0;
  one.mid_total = 5.0;
  one.high_total = 1.0;
  one.flatness_total = 0.4;
  EXPECT_EQ(track_vocal_probability(one), vocal_score(2.0, 5.0, 1.0, 0.4));

  SpectralSummary three = one;  // flatness is averaged over the frames
  three.accepted_frames = 3;
  three.flatness_total = 1.2;
  // The same band totals with a flatness total of 1.2 over 3 frames give the single frame's score,
  // since 1.2 averages to 0.4 per frame.
  EXPECT_DOUBLE_EQ(track_vocal_probability(three), vocal_score(2.0, 5.0, 1.0, 0.4));
}

TEST(VocalActivityMask, TakesTheNearestFrameDampedWhereQuiet) {
  const std::vector<SpectralPoint> series = {{1.0, 0.9}, {2.0, 0.5}};
  const std::vector<EnergyPoint> grid = {
      {0.0, 1.0},        // entry 0
      {1.5, 0.25},       // halfway: the earlier entry, damped at 0.25
      {1.6, 0.2500001},  // entry 1, not damped
      {3.0, 0.0},        // entry 1, damped
  };
  // The track probability 0.1 is not used here, because the series has entries.
  const std::vector<double> mask = vocal_activity_mask(grid, series, 0.1);
  ASSERT_EQ(mask.size(), 4u);
  EXPECT_DOUBLE_EQ(mask[0], 0.9);
  // At 1.5 s the point is equally far from 1.0 and 2.0 and takes the earlier entry. An energy of
  // 0.25 is damped by 0.3, but 0.2500001 is not.
  EXPECT_DOUBLE_EQ(mask[1], 0.9 * 0.3);
  EXPECT_DOUBLE_EQ(mask[2], 0.5);
  // A point past the last series entry takes that entry.
  EXPECT_DOUBLE_EQ(mask[3], 0.5 * 0.3);
}

TEST(VocalActivityMask, FallsBackOnTheTrackProbability) {
  const std::vector<EnergyPoint> grid = {{0.0, 1.0}, {0.25, 0.1}};
  const std::vector<double> mask = vocal_activity_mask(grid, {}, 0.4);
  // Without a series, every point takes the track probability 0.4, and the quiet point is damped
  // to 0.12; an empty grid gives an empty mask.
  EXPECT_EQ(mask, (std::vector<double>{0.4, 0.4 * 0.3}));
  EXPECT_TRUE(vocal_activity_mask({}, {}, 0.4).empty());
}

}  // namespace
}  // namespace cadrel
