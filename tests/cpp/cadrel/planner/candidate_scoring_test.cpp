/*
 * Tests score_candidate, which rates a TransitionCandidate on nine sub-scores in [0, 1] plus a
 * weighted-mean total, and choose_strategy, which picks a TransitionStrategy. Each test builds a
 * ScoringScene of two silent 60 s tracks on regular 120 bpm grids. It then edits the grids,
 * profiles or config and scores a candidate made by candidate_at. The expected numbers are traced
 * from the piecewise rules the tests pin down: distance to the nearest beat or downbeat, octaves
 * and level differences in dB.
 */
#include "cadrel/planner/candidate_scoring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/cpp/cadrel/planner/planner_fixtures.h"

namespace cadrel {
namespace {

using testing::steady_profile;

// Two 60 s tracks at 120 bpm with editable grids and profiles.
struct ScoringScene {
  AudioBuffer outgoing_audio = testing::silent_track(60.0);
  AudioBuffer incoming_audio = testing::silent_track(60.0);
  BeatGrid outgoing_grid = testing::regular_grid(120.0f, 60.0);
  BeatGrid incoming_grid = testing::regular_grid(120.0f, 60.0);
  // The profiles start without frames, so a candidate's windows hold none unless a test adds them.
  SpectralProfile outgoing_profile;
  SpectralProfile incoming_profile;
  RegionConstraints constraints;
  TransitionConfig config;

  // The inputs are rebuilt from the scene on each call, so a call scores whatever edits were made
  // to the fields before it.
  ScoredCandidate score(const TransitionCandidate& candidate) const {
    return score_candidate(
        config, testing::planner_inputs(*this, outgoing_profile, incoming_profile, {2, 1000}),
        candidate);
  }
};

// 16 beats at 120 bpm from 40 s in the outgoing and 8 s in the incoming track.
TransitionCandidate candidate_at(double outgoing_start, double incoming_start,
                                 std::uint32_t beats = 16, float ratio = 1.0f,
                                 bool stretched = true) {
  // At 120 bpm a beat lasts 0.5 s, so 16 beats give 8.0 s; the incoming ratio is always 1 and only
  // the outgoing ratio varies.
  return {outgoing_start, incoming_start, beats * 0.5, beats, 120.0f, ratio, 1.0f, stretched};
}

TEST(CandidateScoring, WindowsWithoutFramesAndGridsWithoutDownbeats) {
  ScoringScene scene;
  scene.outgoing_grid.downbeats.clear();
  scene.incoming_grid.downbeats.clear();
  // With no frames and no downbeats, the window-based sub-scores take the values pinned below.
  // Bass clash equals that of two windows with equal thirds in each band.
  const ScoredCandidate scored = scene.score(candidate_at(40.0, 8.0));
  EXPECT_EQ(scored.beat_alignment, 1.0f);
  EXPECT_EQ(scored.phrase_alignment, 0.35f + 0.3f);  // 16 beats: a whole phrase
  EXPECT_EQ(scored.tempo_compatibility, 1.0f);
  EXPECT_EQ(scored.spectral_compatibility, 0.75f);
  EXPECT_EQ(scored.loudness_compatibility, 1.0f);
  EXPECT_EQ(scored.energy_flow, 1.0f);
  EXPECT_EQ(scored.transient_overlap, 1.0f);
  EXPECT_EQ(scored.bass_clash, 1.0f - (1.0f / 3.0f) / 0.7f);
  EXPECT_EQ(scored.duration_preference, 1.0f);
  // Eight beats fill only half the phrase of the row above, so the bonus drops from 0.3 to 0.12
  // while the position part stays 0.35.
  EXPECT_EQ(scene.score(candidate_at(40.0, 8.0, 8)).phrase_alignment, 0.35f + 0.12f);
  // The total is the weighted mean in the configured order.
  const ScoringWeights& w = scene.config.weights;
  const float expected =
      (w.beat_alignment * scored.beat_alignment + w.phrase_alignment * scored.phrase_alignment +
       w.tempo_compatibility * scored.tempo_compatibility +
       w.spectral_compatibility * scored.spectral_compatibility +
       w.loudness_compatibility * scored.loudness_compatibility +
       w.energy_flow * scored.energy_flow + w.transient_overlap * scored.transient_overlap +
       w.bass_clash * scored.bass_clash + w.duration_preference * scored.duration_preference) /
      (w.beat_alignment + w.phrase_alignment + w.tempo_compatibility + w.spectral_compatibility +
       w.loudness_compatibility + w.energy_flow + w.transient_overlap + w.bass_clash +
       w.duration_preference);
  // EXPECT_EQ needs bit-for-bit equality, which holds only if the total adds the weighted terms in
  // this same order, since float sums depend on order.
  EXPECT_EQ(scored.total, expected);
}

TEST(CandidateScoring, BeatAlignmentFallsOverHalfABeat) {
  struct Case {
    double outgoing_start;
    double incoming_start;
    bool incoming_beats;
    float expected;
  };
  // Half a beat at 120 bpm is 0.25 s.
  const Case cases[] = {
      {40.0, 8.0, true, 1.0f},     // both on a beat
      {40.125, 8.0, true, 0.75f},  // one a quarter beat off: 0.5 on that side
      {40.25, 8.25, true, 0.0f},   // both half a beat off
      {40.0, 8.0, false, 0.5f},    // a side without beats counts 0
  };
  // Each side scores 1 minus its distance to the nearest beat over 0.25 s, and the two sides are
  // averaged: 40.125 gives 0.5 on that side, so (0.5 + 1) / 2 = 0.75.
  for (const Case& row : cases) {
    ScoringScene scene;
    // Clearing only the incoming beats isolates the rule that a side without beats scores 0.
    if (!row.incoming_beats) scene.incoming_grid.beats.clear();
    TransitionCandidate candidate = candidate_at(row.outgoing_start, row.incoming_start);
    EXPECT_EQ(scene.score(candidate).beat_alignment, row.expected)
        << row.outgoing_start << " " << row.incoming_start;
  }
}

TEST(CandidateScoring, PhraseAlignmentWeighsThePositionInThePhrase) {
  struct Case {
    double outgoing_start;  // downbeats every 2 s, four bars a phrase
    std::uint32_t bars_per_phrase;
    float outgoing_value;
  };
  const Case cases[] = {
      {0.0, 4, 1.0f},    // downbeat 0: a phrase start
      {16.0, 4, 1.0f},   // downbeat 8
      {4.0, 4, 0.7f},    // downbeat 2: half a phrase
      {2.0, 4, 0.4f},    // downbeat 1
      {6.0, 4, 0.4f},    // downbeat 3
      {2.0, 3, 0.4f},    // an odd phrase has no half
      {6.0, 3, 1.0f},    // downbeat 3 starts the second phrase of three bars
      {6.125, 4, 0.2f},  // a quarter beat off downbeat 3
  };
  // Each side's value is 1 at a phrase start, 0.7 at half a phrase and 0.4 elsewhere, scaled by
  // proximity to the nearest downbeat. For example, 6.125 s is 0.125 s from downbeat 3, giving 0.4
  // × (1 - 0.125 / 0.25) = 0.2.
  for (const Case& row : cases) {
    ScoringScene scene;
    scene.outgoing_profile.bars_per_phrase = row.bars_per_phrase;
    // The incoming side sits on its first downbeat: value 1.
    const ScoredCandidate scored = scene.score(candidate_at(row.outgoing_start, 0.0, 5));
    EXPECT_EQ(scored.phrase_alignment, 0.7f * (row.outgoing_value + 1.0f) / 2.0f + 0.12f)
        << row.outgoing_start << " / " << row.bars_per_phrase;
  }
}

TEST(CandidateScoring, PhraseBonusFollowsTheOutgoingBarLength) {
  ScoringScene scene;
  scene.outgoing_profile.beats_per_bar = 3;
  scene.outgoing_profile.bars_per_phrase = 4;
  // Three beats a bar for four bars make a 12-beat phrase, so 24 beats, two whole phrases, earn
  // 0.3 and 16 beats earn 0.12. Both anchors sit on downbeat 0, so the position part is 0.7.
  EXPECT_EQ(scene.score(candidate_at(0.0, 0.0, 24)).phrase_alignment, 0.7f + 0.3f);
  EXPECT_EQ(scene.score(candidate_at(0.0, 0.0, 16)).phrase_alignment, 0.7f + 0.12f);
  // A phrase of 2^32 + 16 beats does not divide 16, though its low 32 bits do.
  scene.outgoing_profile.beats_per_bar = 16;
  // The product 16 × (2^28 + 1) must be formed wider than 32 bits; wrapped, it would become 16 and
  // earn the 0.3 bonus this test refuses.
  scene.outgoing_profile.bars_per_phrase = (1u << 28) + 1;
  EXPECT_EQ(scene.score(candidate_at(0.0, 0.0, 16)).phrase_alignment, 0.7f + 0.12f);
}

TEST(CandidateScoring, NearestDownbeatTieGoesToTheEarlierOne) {
  ScoringScene scene;
  scene.outgoing_grid.downbeats = {10.0, 10.4};
  // 10.2 is 0.2 s from both: downbeat 0 (a phrase start) with proximity 0.2.
  const ScoredCandidate scored = scene.score(candidate_at(10.2, 0.0, 5));
  EXPECT_FLOAT_EQ(scored.phrase_alignment, 0.7f * (0.2f * 1.0f + 1.0f) / 2.0f + 0.12f);
}

TEST(CandidateScoring, TempoCompatibilityByDeviation) {
  // Deviations measured as the candidate's ratio makes them, so that the
  // limits can be met exactly.
  const float v = 1.05f - 1.0f;
  struct Case {
    const char* name;
    float preferred;
    float acceptable;
    float maximum;
    bool stretched;
    float expected;
  };
  // Stretched candidates score 1 up to the preferred deviation, fall linearly to 0.6 at the
  // acceptable one and to 0.2 at the maximum, and score 0 beyond it. Unstretched ones score a flat
  // 0.35.
  const Case cases[] = {
      {"unstretched", 0.04f, 0.08f, 0.12f, false, 0.35f},
      {"at preferred", v, 0.08f, 0.12f, true, 1.0f},
      {"at acceptable", 0.02f, v, 0.12f, true, 1.0f - 0.4f},
      {"at maximum", 0.02f, 0.03f, v, true, 0.6f - 0.4f},
      {"half way to acceptable", 0.04f, 0.04f + 2.0f * (v - 0.04f), 0.12f, true, 0.8f},
      {"above maximum", 0.01f, 0.02f, 0.03f, true, 0.0f},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ScoringScene scene;
    scene.config.preferred_ratio_deviation = row.preferred;
    scene.config.acceptable_ratio_deviation = row.acceptable;
    scene.config.max_ratio_deviation = row.maximum;
    // Unstretched rows keep a ratio of 1, so only the flag brings their score to 0.35.
    const float ratio = row.stretched ? 1.05f : 1.0f;
    EXPECT_NEAR(scene.score(candidate_at(40.0, 8.0, 16, ratio, row.stretched)).tempo_compatibility,
                row.expected, 2e-6f);
  }
}

TEST(CandidateScoring, SpectralLoudnessEnergyAndOverlapFromTheWindows) {
  struct Case {
    const char* name;
    SpectralProfile outgoing;
    SpectralProfile incoming;
    float spectral;
    float loudness;
    float bass_clash;
  };
  // Frames every 0.1 s over both windows (40..48 s and 8..16 s).
  const auto profile = [](double from, float rms, float low, float mid, float high,
                          float centroid) {
    // Frames every 0.1 s over eight seconds from the given start cover the whole 8 s window of a
    // 16-beat candidate.
    return steady_profile(from, from + 8.0, 0.1, rms, low, mid, high, centroid);
  };
  const float half = 0.5f;
  // Loudness falls linearly to 0 at a 12 dB difference. The 0.2 against 0.1 row is 20 × log10(2) ≈
  // 6.02 dB apart and scores about 0.498, while 0.5 against 0.01 is about 34 dB apart and scores
  // 0.
  const Case cases[] = {
      {"alike", profile(40, 0.1f, 1, 1, 1, 1000), profile(8, 0.1f, 1, 1, 1, 1000), 1.0f, 1.0f,
       1.0f - (1.0f / 3.0f) / 0.7f},
      {"bass against treble", profile(40, 0.1f, 1, 0, 0, 100), profile(8, 0.1f, 0, 0, 1, 8000),
       0.0f, 1.0f, 1.0f},
      {"an octave brighter, 6 dB quieter", profile(40, 0.2f, 1, 1, 1, 1000),
       profile(8, 0.1f, 1, 1, 1, 2000), 0.75f, 1.0f - 20.0f * std::log10(2.0f) / 12.0f,
       1.0f - (1.0f / 3.0f) / 0.7f},
      {"both bass-heavy, far apart in level", profile(40, 0.5f, 0.8f, 0.1f, 0.1f, 150),
       profile(8, 0.01f, 0.8f, 0.1f, 0.1f, 150), 1.0f, 0.0f, 0.0f},
      {"one window silent", profile(40, 0.1f, 1, 1, 1, 1000), profile(8, 0.0f, 0, 0, 0, 0),
       half * 1.0f + half * 0.5f, 0.0f, 1.0f - (1.0f / 3.0f) / 0.7f},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    ScoringScene scene;
    scene.outgoing_profile = row.outgoing;
    scene.incoming_profile = row.incoming;
    const ScoredCandidate scored = scene.score(candidate_at(40.0, 8.0));
    EXPECT_NEAR(scored.spectral_compatibility, row.spectral, 1e-6f);
    EXPECT_NEAR(scored.loudness_compatibility, row.loudness, 1e-5f);
    EXPECT_NEAR(scored.bass_clash, row.bass_clash, 1e-6f);
    EXPECT_EQ(scored.energy_flow, 1.0f);  // steady levels
  }
}

TEST(CandidateScoring, EnergyFlowAndTransientOverlap) {
  ScoringScene scene;
  // Outgoing level rising 6 dB/s, incoming falling 6 dB/s: each side halves.
  for (int index = 0; index <= 80; ++index) {
    const double offset = 0.1 * index;
    const float rising = std::pow(10.0f, (-40.0f + 6.0f * static_cast<float>(offset)) / 20.0f);
    const float falling = std::pow(10.0f, (-10.0f - 6.0f * static_cast<float>(offset)) / 20.0f);
    // Every fourth frame carries an onset on both sides.
    const float flux = index % 4 == 0 ? 1.0f : 0.0f;
    scene.outgoing_profile.frames.push_back({40.0 + offset, rising, 1, 1, 1, 500, flux});
    scene.incoming_profile.frames.push_back({8.0 + offset, falling, 1, 1, 1, 500, flux});
  }
  const ScoredCandidate scored = scene.score(candidate_at(40.0, 8.0));
  EXPECT_NEAR(scored.energy_flow, 0.5f, 1e-4f);
  // 21 of 81 frames lie above mean + 1.5 deviations on each side.
  const float density = 21.0f / 81.0f;
  // The overlap score is 1 minus four times the product of the two densities: 1 - 4 × 0.259² ≈
  // 0.731.
  EXPECT_NEAR(scored.transient_overlap, 1.0f - 4.0f * density * density, 1e-6f);
}

TEST(CandidateScoring, DurationPreferenceInOctavesOfBeats) {
  struct Case {
    std::uint32_t beats;
    std::uint32_t preferred;
    float expected;
  };
  // The score loses 0.5 per octave between beats and preferred, floored at 0: 8 or 32 against 16
  // give 0.5, and 4 or 64 give 0. A preferred count of 0 acts as 1, so 1 beat scores 1 and 4 beats
  // score 0.
  const Case cases[] = {{16, 16, 1.0f}, {8, 16, 0.5f}, {32, 16, 0.5f}, {4, 16, 0.0f},
                        {64, 16, 0.0f}, {4, 0, 0.0f},  {1, 0, 1.0f}};
  for (const Case& row : cases) {
    ScoringScene scene;
    scene.config.preferred_beats = row.preferred;
    EXPECT_EQ(scene.score(candidate_at(40.0, 8.0, row.beats)).duration_preference, row.expected)
        << row.beats << " / " << row.preferred;
  }
}

TEST(CandidateScoring, NonFiniteFramesNeverLeakIntoTheScores) {
  ScoringScene scene;
  // The outgoing side has NaN level, low band, centroid and flux and an infinite high band.
  // EXPECT_GE and EXPECT_LE both fail on NaN, so the loop also proves that no score is NaN.
  scene.outgoing_profile = steady_profile(40.0, 48.0, 0.1, NAN, NAN, 1.0f, INFINITY, NAN);
  for (ProfileFrame& frame : scene.outgoing_profile.frames) frame.flux = NAN;
  scene.incoming_profile = steady_profile(8.0, 16.0, 0.1, 0.1f, 1.0f, 1.0f, 1.0f, 900.0f);
  const ScoredCandidate scored = scene.score(candidate_at(40.0, 8.0));
  for (const float score :
       {scored.total, scored.beat_alignment, scored.phrase_alignment, scored.tempo_compatibility,
        scored.spectral_compatibility, scored.loudness_compatibility, scored.energy_flow,
        scored.transient_overlap, scored.bass_clash, scored.duration_preference}) {
    EXPECT_GE(score, 0.0f);
    EXPECT_LE(score, 1.0f);
  }
}

TEST(CandidateScoring, StrategyChoice) {
  struct Case {
    const char* name;
    double duration;
    bool stretched;
    float spectral;
    float outgoing_low;
    float incoming_low;
    TransitionStrategy expected;
  };
  // A 2.5 s duration gives ShortFade whatever the bass. Unstretched candidates give
  // EqualPowerCrossfade at spectral 0.8 and FilteredBlend at 0.49. Stretched ones take BassSwap
  // when both low shares reach 0.3, FilteredBlend when one side falls to 0.29, and
  // BeatmatchedCrossfade at spectral 0.5 with little bass.
  const Case cases[] = {
      {"short, even when bass-heavy", 2.5, true, 1.0f, 0.9f, 0.9f, TransitionStrategy::ShortFade},
      {"unstretched, alike", 4.0, false, 0.8f, 0.9f, 0.9f, TransitionStrategy::EqualPowerCrossfade},
      {"unstretched, clashing", 4.0, false, 0.49f, 0.1f, 0.1f, TransitionStrategy::FilteredBlend},
      {"stretched, both bass-heavy", 4.0, true, 0.2f, 0.3f, 0.3f, TransitionStrategy::BassSwap},
      {"stretched, one bass-heavy, clashing", 4.0, true, 0.2f, 0.3f, 0.29f,
       TransitionStrategy::FilteredBlend},
      {"stretched, alike", 4.0, true, 0.5f, 0.1f, 0.1f, TransitionStrategy::BeatmatchedCrossfade},
  };
  const TransitionConfig config;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // The beat count stays 8 in every row, so the duration field alone decides ShortFade.
    const TransitionCandidate candidate{0.0,    0.0,  row.duration, 8,
                                        120.0f, 1.0f, 1.0f,         row.stretched};
    WindowFeatures outgoing;
    WindowFeatures incoming;
    outgoing.low_share = row.outgoing_low;
    incoming.low_share = row.incoming_low;
    EXPECT_EQ(choose_strategy(config, candidate, row.spectral, outgoing, incoming), row.expected);
  }
}

}  // namespace
}  // namespace cadrel
