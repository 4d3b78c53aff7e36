/*
 * Checks key detection from audio to key name. Chords or scales are synthesised as summed sines at
 * 44.1 kHz and run through spectral_frame_pass over the whole signal. The raw chroma it returns is
 * normalised to unit sum and passed, with the pass's total weight, to detect_key, which returns a
 * key name and a confidence. Other tests feed chroma directly to pin the confidence formula, the
 * no-key case, the ordering of tied candidates and the normalisation.
 */
#include "cadrel/analysis/key_detection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/analysis/spectral_frames.h"

namespace cadrel {
namespace {

constexpr double kRate = 44100.0;

// Equal temperament from A4 = 440 Hz at MIDI 69: note 84 is C6, about 1046.5 Hz.
double note_hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Each chord (MIDI notes) is held for `seconds`, its tones summed as sines.
std::vector<float> chord_progression(const std::vector<std::vector<int>>& chords, double seconds) {
  // Truncates to whole samples: 1.3 s gives 57330 samples per chord, 0.65 s gives 28665.
  const std::size_t per_chord = static_cast<std::size_t>(seconds * kRate);
  std::vector<float> samples;
  samples.reserve(per_chord * chords.size());
  for (const std::vector<int>& chord : chords)
    for (std::size_t i = 0; i < per_chord; ++i) {
      double value = 0.0;
      // 0.1 per tone keeps a three-note chord within ±0.3. i restarts at 0 for each chord, so
      // every chord begins at phase zero.
      for (int note : chord) value += 0.1 * std::sin(2.0 * M_PI * note_hz(note) * i / kRate);
      samples.push_back(static_cast<float>(value));
    }
  return samples;
}

KeyEstimate key_of(const std::vector<float>& samples) {
  AnalysisFrontends frontends = AnalysisFrontends::create();
  // Sample range 0 to samples.size() analyses the whole signal.
  auto summary = spectral_frame_pass(samples, kRate, 0, samples.size(), frontends);
  EXPECT_TRUE(summary);
  return detect_key(normalize_chroma(summary->chroma), summary->weight_total);
}

struct KeyCase {
  const char* key;
  std::vector<std::vector<int>> chords;
};

TEST(DetectKey, NamesTheKeyOfACadence) {
  // I-IV-I-V-I (i-iv-i-V-i with the raised leading tone) in the sixth octave,
  // where a semitone spans several bins and the chroma stays sharp.
  const KeyCase cases[] = {
      {"C major", {{84, 88, 91}, {89, 93, 96}, {84, 88, 91}, {91, 95, 98}, {84, 88, 91}}},
      {"A minor", {{81, 84, 88}, {86, 89, 93}, {81, 84, 88}, {88, 92, 95}, {81, 84, 88}}},
      {"E\u266D major", {{87, 91, 94}, {92, 96, 99}, {87, 91, 94}, {94, 98, 101}, {87, 91, 94}}},
      {"F\u266F minor", {{90, 93, 97}, {95, 98, 102}, {90, 93, 97}, {97, 101, 104}, {90, 93, 97}}},
      {"D minor", {{74, 77, 81}, {79, 82, 86}, {74, 77, 81}, {81, 85, 88}, {74, 77, 81}}},
      {"B\u266D major", {{82, 86, 89}, {87, 91, 94}, {82, 86, 89}, {89, 93, 96}, {82, 86, 89}}},
  };
  for (const KeyCase& row : cases) {
    // Five chords of 1.3 s make 6.5 s of audio per key.
    const KeyEstimate estimate = key_of(chord_progression(row.chords, 1.3));
    EXPECT_EQ(estimate.key, row.key);
    EXPECT_GT(estimate.confidence, 0.0) << row.key;
    EXPECT_LE(estimate.confidence, 1.0) << row.key;
  }
}

TEST(DetectKey, NamesTheKeyOfAScale) {
  // Ascending G major and D minor (natural) scales, one note per frame hop.
  const std::vector<std::vector<int>> g_major = {{67}, {69}, {71}, {72}, {74}, {76},
                                                 {78}, {79}, {67}, {71}, {74}, {79}};
  const std::vector<std::vector<int>> d_minor = {{62}, {64}, {65}, {67}, {69}, {70},
                                                 {72}, {74}, {62}, {65}, {69}, {74}};
  EXPECT_EQ(key_of(chord_progression(g_major, 0.65)).key, "G major");
  EXPECT_EQ(key_of(chord_progression(d_minor, 0.65)).key, "D minor");
}

TEST(DetectKey, ConfidenceComesFromTheTwoBestScores) {
  std::array<double, 12> chroma{};
  chroma[0] = 1.0;  // only C: C major scores 6.35, C minor 6.33
  const KeyEstimate estimate = detect_key(chroma, 1.0);
  EXPECT_EQ(estimate.key, "C major");
  // The margin of the best score over the second, times 4 and divided by the best: 4 × 0.02 / 6.35
  // ≈ 0.0126.
  EXPECT_DOUBLE_EQ(estimate.confidence, 4.0 * (6.35 - 6.33) / 6.35);
}

TEST(DetectKey, NamesNoKeyWithoutPitchedMaterial) {
  std::array<double, 12> some{};
  some[4] = 1.0;
  const std::array<double, 12> none{};
  // Zero weight with some chroma, zero weight with none, and weight with no chroma all give an
  // empty key, so either a zero weight or an all-zero chroma is enough to name none.
  for (const auto& [chroma, weight] :
       {std::pair{some, 0.0}, std::pair{none, 0.0}, std::pair{none, 1.0}}) {
    const KeyEstimate estimate = detect_key(chroma, weight);
    EXPECT_EQ(estimate.key, "");
    EXPECT_EQ(estimate.confidence, 0.0);
  }
}

TEST(KeyCandidateOrder, HigherScoreFirstThenNameDescending) {
  // Higher score comes first; equal scores fall back to comparing names bytewise, largest first,
  // so "G minor" precedes "G major" because 'i' > 'a'.
  EXPECT_TRUE(key_candidate_before(2.0, "C major", 1.0, "G minor"));
  EXPECT_TRUE(key_candidate_before(1.0, "F\u266F minor", 1.0, "F minor"));  // 0xE2 > ' '
  EXPECT_FALSE(key_candidate_before(1.0, "F minor", 1.0, "F\u266F minor"));
  EXPECT_TRUE(key_candidate_before(1.0, "G minor", 1.0, "G major"));
  // Scores follow a sign-aware total order: +0 outranks −0, +NaN outranks +∞, and −∞ outranks
  // −NaN, so every pair of candidates has a definite order.
  EXPECT_TRUE(key_candidate_before(0.0, "A major", -0.0, "B major"));  // +0 above -0
  EXPECT_TRUE(key_candidate_before(std::numeric_limits<double>::quiet_NaN(), "A major",
                                   std::numeric_limits<double>::infinity(), "B major"));
  EXPECT_TRUE(key_candidate_before(-std::numeric_limits<double>::infinity(), "A major",
                                   -std::numeric_limits<double>::quiet_NaN(), "B major"));
  // An identical candidate is not before itself, so the order is strict and fit for sorting.
  EXPECT_FALSE(key_candidate_before(1.0, "C major", 1.0, "C major"));
}

TEST(NormalizeChroma, ScalesToUnitSumOrStaysZero) {
  const std::array<double, 12> raw = {1, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  // Each bin is divided by the sum 4: 1/4 and 3/4.
  const std::array<double, 12> chroma = normalize_chroma(raw);
  EXPECT_DOUBLE_EQ(chroma[0], 0.25);
  EXPECT_DOUBLE_EQ(chroma[4], 0.75);
  const std::array<double, 12> zero{};
  // A zero sum leaves the chroma all zero instead of dividing 0 by 0.
  EXPECT_EQ(normalize_chroma(zero), zero);
}

}  // namespace
}  // namespace cadrel
