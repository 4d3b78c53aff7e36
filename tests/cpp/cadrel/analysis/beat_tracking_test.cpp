/*
 * Covers the beat-tracking stage, from its helpers up to the whole stage run through
 * analyze_track. The helpers tested are interpolating the onset envelope, searching for the best
 * phase of a beat grid, moving the grid start next to the audible start, tracking beats with
 * bounded period corrections, and retracking after enough corrections. The stage tests run
 * synthesized drum patterns at several tempos and sample rates, plus silence, a quiet intro and
 * extreme inputs, and compare tempo, beats and downbeats with the known hits. Envelopes built by
 * hand use small integer frame periods, so expected phases and positions can be worked out by
 * hand.
 */
#include "cadrel/analysis/beat_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/analysis/track_analysis.h"
#include "tests/cpp/cadrel/analysis/beat_fixtures.h"
#include "tests/cpp/cadrel/analysis/frontends_fixture.h"

namespace cadrel {
namespace {

using testing::shared_frontends;

// Equals 44100 / 128 frames per second.
constexpr double kFrameRate44k = 344.53125;

// Puts 1.0 at each rounded multiple of period after first, with zero elsewhere. For example,
// pulses(2000, 37, 100) sets frames 37, 137, …, 1937.
std::vector<double> pulses(std::size_t frames, std::size_t first, double period) {
  std::vector<double> envelope(frames, 0.0);
  for (double at = static_cast<double>(first); at < static_cast<double>(frames); at += period)
    envelope[static_cast<std::size_t>(std::llround(at))] = 1.0;
  return envelope;
}

double nearest_distance(const std::vector<double>& times, double t) {
  // With no times the distance stays infinite, so any "within 5 ms" expectation fails instead of
  // passing.
  double best = std::numeric_limits<double>::infinity();
  for (double time : times) best = std::min(best, std::abs(time - t));
  return best;
}

TEST(EnvelopeAt, InterpolatesInsideAndIsZeroOutside) {
  const std::vector<double> envelope{1.0, 3.0, 5.0};
  struct Row {
    double x;
    double expected;
  };
  const Row rows[] = {{0.0, 1.0},
                      {0.25, 1.5},
                      {1.5, 4.0},
                      {-0.1, 0.0},
                      {2.0, 0.0},
                      {1.999, 4.998},
                      {std::numeric_limits<double>::quiet_NaN(), 0.0},
                      {std::numeric_limits<double>::infinity(), 0.0}};
  for (const Row& row : rows)
    EXPECT_NEAR(envelope_at(envelope, row.x), row.expected, 1e-12) << row.x;
  EXPECT_EQ(envelope_at(std::vector<double>{}, 0.0), 0.0);
}

// The score is the mean envelope value at the grid frames below the limit. All 20 grid frames from
// 37 land on a pulse, so the mean is 1.0.
TEST(BestBeatPhase, LinesTheGridUpWithThePulses) {
  const std::vector<double> envelope = pulses(2000, 37, 100);
  const BeatPhase phase = best_beat_phase(envelope, 100.0, 2000);
  EXPECT_EQ(phase.phase, 37);
  EXPECT_DOUBLE_EQ(phase.score, 1.0);
}

// Phases 20 and 60 both hit a pulse on every grid frame and score 1.0, and the lower phase is
// chosen.
TEST(BestBeatPhase, LowestPhaseWinsTies) {
  std::vector<double> envelope = pulses(1000, 60, 100);
  for (std::size_t at = 20; at < 1000; at += 100) envelope[at] = 1.0;
  EXPECT_EQ(best_beat_phase(envelope, 100.0, 1000).phase, 20);
  const BeatPhase silent = best_beat_phase(std::vector<double>(1000, 0.0), 175.0, 1000);
  EXPECT_EQ(silent.phase, 0);
  EXPECT_EQ(silent.score, 0.0);
}

// Below frame 300, phase 37 visits 37, 137 and 237, all zero. Phase 50 visits 50, 150 and 250, and
// only frame 50 is 0.5, so its score is 0.5 / 3.
TEST(BestBeatPhase, OnlyFramesBelowTheLimitCount) {
  // The pulses at phase 37 start after the limit; the one at 50 lies before it.
  std::vector<double> envelope = pulses(2000, 337, 100);
  envelope[50] = 0.5;
  const BeatPhase phase = best_beat_phase(envelope, 100.0, 300);
  EXPECT_EQ(phase.phase, 50);
  EXPECT_DOUBLE_EQ(phase.score, 0.5 / 3);
}

// A period beyond the envelope leaves each phase only its first frame. Phase 10 then scores 1.0,
// because it is the first pulse frame.
TEST(BestBeatPhase, HugePeriodsAndEmptyLimitsResolveAtOnce) {
  const std::vector<double> envelope = pulses(200, 10, 50);
  const BeatPhase huge = best_beat_phase(envelope, 2147483647.0, 200);
  EXPECT_EQ(huge.phase, 10);
  EXPECT_DOUBLE_EQ(huge.score, 1.0);
  const BeatPhase none = best_beat_phase(envelope, 100.0, 0);
  EXPECT_EQ(none.phase, 0);
  EXPECT_EQ(none.score, 0.0);
  const BeatPhase tiny = best_beat_phase(envelope, 1e-300, 200);
  EXPECT_EQ(tiny.phase, 0);
}

// Phase 20 at 100 frames per second is 0.2 s, with a 0.5 s period. In the first row the grid 0.2 +
// 0.5k moves forward to 11.7: 11.2 + 0.5 = 11.7 is below 12.0 − 0.15 = 11.85, and 11.7 + 0.5 is
// not.
TEST(BeatStartTime, MovesByWholePeriodsToTheAudibleStart) {
  struct Row {
    std::int64_t phase;
    double period;  // frames at 100 frames per second
    double audible_start;
    double expected;
  };
  const Row rows[] = {
      {20, 50, 12.0, 11.7},  // a quiet intro: first t with t + 0.5 >= 11.85
      {20, 50, 0.0, 0.2},    // already within one period
      {20, 50, 0.3, 0.2},    // before a - 0.15 + period: stays
      {1220, 50, 1.0, 1.2},  // far after the start: moved back until t <= a + per
      {0, 50, 0.0, 0.0},
  };
  for (const Row& row : rows)
    EXPECT_NEAR(beat_start_time(row.phase, row.period, 100.0, row.audible_start), row.expected,
                1e-9)
        << row.phase << " " << row.audible_start;
}

// Periods tiny enough that step-by-step moving would never finish must still return. A zero period
// stays at time 0.
TEST(BeatStartTime, HostileArgumentsStillFinish) {
  EXPECT_GE(beat_start_time(0, 1e-300, 1.0, 1e6), 0.0);
  EXPECT_GE(beat_start_time(0, 5e-324, 1.0, 1e300), 0.0);
  EXPECT_EQ(beat_start_time(0, 0.0, 1.0, 1e6), 0.0);
  EXPECT_NEAR(beat_start_time(0, 1.0, 1.0, 1e12), 1e12, 2.0);
}

// 10 s is about 3445.3 frames, so a 175-frame grid from 0 fits 20 beats (0 to 3325). Silence never
// gives a correction, so no periods are recorded.
TEST(TrackBeats, SilenceKeepsTheStartingPeriod) {
  const std::vector<double> silence(3442, 0.0);
  const BeatTrack track = track_beats(silence, 10.0, kFrameRate44k, 175.0, 0.0);
  ASSERT_EQ(track.positions.size(), 20u);
  for (std::size_t k = 0; k < 20; ++k) EXPECT_EQ(track.positions[k], 175.0 * k);
  EXPECT_TRUE(track.periods.empty());
}

// 180 is about 2.9 % above 175, so it can just be reached within the ±3 % bound that every
// corrected period must respect.
TEST(TrackBeats, FollowsPulsesWithinThreePercent) {
  // Pulses every 180 frames, tracked from a period of 175: every period
  // stays within 175 +- 3 % and the beats settle onto the pulses.
  const std::vector<double> envelope = pulses(20000, 0, 180);
  const BeatTrack track = track_beats(envelope, 20000 / kFrameRate44k, kFrameRate44k, 175.0, 0.0);
  ASSERT_FALSE(track.periods.empty());
  for (double period : track.periods) {
    EXPECT_GE(period, 175.0 - 0.03 * 175.0);
    EXPECT_LE(period, 175.0 + 0.03 * 175.0);
  }
  EXPECT_NEAR(track.periods.back(), 180.0, 0.5);
  for (std::size_t k = 60; k + 2 < track.positions.size(); ++k)
    EXPECT_NEAR(std::remainder(track.positions[k], 180.0), 0.0, 1.0) << k;
}

// 50 s at 100 frames per second is 5000 frames, so a 100-frame grid from 0 gives 51 positions
// ending exactly at 5000. Only positions 100 to 900 lie inside the 1000-frame envelope, which
// gives 9 corrections.
TEST(TrackBeats, BeatsContinueBeyondTheEnvelope) {
  const std::vector<double> envelope = pulses(1000, 0, 100);
  const BeatTrack track = track_beats(envelope, 5000 / 100.0, 100.0, 100.0, 0.0);
  ASSERT_EQ(track.positions.size(), 51u);
  EXPECT_DOUBLE_EQ(track.positions.back(), 5000.0);
  // Windows are searched only while pos + w stays before the last frame.
  EXPECT_EQ(track.periods.size(), 9u);
}

// A start of 10.5 s is past the 10 s duration, so no grid is laid.
TEST(TrackBeats, StartBeyondTheDurationGivesNoBeats) {
  const BeatTrack track =
      track_beats(std::vector<double>(3442, 0.0), 10.0, kFrameRate44k, 175.0, 10.5);
  EXPECT_TRUE(track.positions.empty());
}

// The negative start is clamped so the first position is frame 0.
TEST(TrackBeats, PositionsAreNeverNegative) {
  const BeatTrack track = track_beats(std::vector<double>(500, 0.0), 1.0, 100.0, 30.0, -0.5);
  ASSERT_FALSE(track.positions.empty());
  EXPECT_EQ(track.positions.front(), 0.0);
  EXPECT_TRUE(std::is_sorted(track.positions.begin(), track.positions.end()));
}

TEST(TrackBeats, AbsurdDurationsAreBounded) {
  const std::vector<double> silence(3442, 0.0);
  // Each of these durations would need far more beats than kMaxTrackedBeats, and the count stops
  // exactly at that cap.
  for (double duration : {1e9, 1e308, std::numeric_limits<double>::max()}) {
    const BeatTrack track = track_beats(silence, duration, kFrameRate44k, 175.0, 0.0);
    EXPECT_EQ(track.positions.size(), kMaxTrackedBeats) << duration;
    EXPECT_TRUE(std::is_sorted(track.positions.begin(), track.positions.end()));
    EXPECT_TRUE(std::isfinite(track.positions.back()));
  }
  // A real track keeps every beat: two hours at the fastest searched tempo.
  const BeatTrack long_track = track_beats(silence, 7200.0, kFrameRate44k, 103.0, 0.0);
  EXPECT_EQ(long_track.positions.size(), 24084u);
}

// The test reproduces the stage's first pass by hand (phase searched below frame 3000, start
// placed, beats tracked) and counts its corrections. Seven corrections keep the original 50-frame
// lag. Eight make place_beats retrack with the upper median of the sorted periods, sorted[4].
TEST(PlaceBeats, EightCorrectionsRetrackWithTheirUpperMedian) {
  // Pulses near every 50th frame, each a few frames off the grid, so each
  // correction moves the period a little differently.
  const double offsets[] = {3, -2, 4, -3, 1, 5, -1, 2};
  for (std::size_t pulses : {7u, 8u}) {
    SCOPED_TRACE(pulses);
    std::vector<double> envelope(5000, 0.0);
    for (std::size_t k = 0; k < pulses; ++k)
      envelope[static_cast<std::size_t>(100 + 50 * k + offsets[k])] = 1.0;
    TempoEstimate tempo;
    tempo.beat_lag = 50;
    const BeatPhase phase = best_beat_phase(envelope, 50, 3000);
    const double start = beat_start_time(phase.phase, 50, 100, 0);
    const BeatTrack first = track_beats(envelope, 50, 100, 50, start);
    ASSERT_EQ(first.periods.size(), pulses);

    const BeatPlacement placed = place_beats(envelope, tempo, 100, 0, 50);
    if (pulses == 7) {
      EXPECT_EQ(placed.beat_lag, 50.0);
      EXPECT_EQ(placed.track.positions, first.positions);
      EXPECT_EQ(placed.phase_score, phase.score);
    } else {
      std::vector<double> sorted = first.periods;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(placed.beat_lag, sorted[4]);
      EXPECT_NE(placed.beat_lag, 50.0);
      // The retrack searches its phase over all 5000 frames, not only below 3000.
      const BeatPhase second = best_beat_phase(envelope, sorted[4], 5000);
      EXPECT_EQ(placed.phase_score, second.score);
      EXPECT_EQ(placed.start_time, beat_start_time(second.phase, sorted[4], 100, 0));
    }
  }
}

TEST(PlaceBeats, TheSecondPhaseSearchCoversTheWholeEnvelope) {
  // Weak pulses (still above the 0.15 that a correction needs) on phase 10
  // in the first 30 s, strong ones on phase 30 after it: the first pass
  // follows phase 10 and corrects often enough to retrack, and the retrack,
  // phased over every frame, follows phase 30.
  std::vector<double> envelope(8000, 0.0);
  for (std::size_t at = 10; at < 3000; at += 50) envelope[at] = 0.2;
  for (std::size_t at = 3030; at < 8000; at += 50) envelope[at] = 1.0;
  TempoEstimate tempo;
  tempo.beat_lag = 50;
  const BeatPlacement placed = place_beats(envelope, tempo, 100, 0, 80);
  // The retracked grid sits on phase 30, which is 30 / 100 = 0.3 s at 100 frames per second.
  EXPECT_EQ(placed.start_time, 0.3);
  EXPECT_EQ(placed.beat_lag, 50.0);
}

// The whole stage through analyze_track.

struct PatternRow {
  double bpm;
  double sample_rate;
};

TEST(TrackBeatsStage, DrumPatternsGiveTempoBeatsAndBarStarts) {
  // Each tempo is tried at both 44.1 and 48 kHz, so the frame rate differs between otherwise
  // identical patterns.
  const PatternRow rows[] = {{100, 44100}, {124, 44100}, {128, 44100}, {140, 44100}, {174, 44100},
                             {100, 48000}, {124, 48000}, {128, 48000}, {140, 48000}, {174, 48000}};
  for (const PatternRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.bpm << " BPM at " << row.sample_rate << " Hz");
    cadrel::testing::DrumPattern pattern;
    pattern.bpm = row.bpm;
    pattern.sample_rate = row.sample_rate;
    const std::vector<float> samples = cadrel::testing::drum_pattern(pattern);
    auto analysis = analyze_track(samples, row.sample_rate, 0, shared_frontends());
    ASSERT_TRUE(analysis);
    EXPECT_NEAR(analysis->bpm, row.bpm, 0.1);
    // The interval is derived from the reported tempo, so the two always agree.
    EXPECT_DOUBLE_EQ(analysis->beat_interval, 60 / analysis->bpm);
    EXPECT_GT(analysis->beat_confidence, 0.5);

    const std::vector<double> hits = cadrel::testing::beat_times(pattern);
    std::vector<double> bar_starts;
    for (std::size_t b = 0; b < hits.size(); b += 4) bar_starts.push_back(hits[b]);
    // Every hit has a beat within 5 ms, and every beat inside the music is on a hit.
    for (double hit : hits) EXPECT_LT(nearest_distance(analysis->beats, hit), 0.005) << hit;
    for (double beat : analysis->beats) {
      // Beats before the first hit or after the last hit may fill silence, so only beats within 10
      // ms of the music are required to sit on a hit.
      if (beat > hits.front() - 0.01 && beat < hits.back() + 0.01) {
        EXPECT_LT(nearest_distance(hits, beat), 0.005) << beat;
      }
    }
    for (double bar : bar_starts)
      EXPECT_LT(nearest_distance(analysis->downbeats, bar), 0.005) << bar;
    for (double downbeat : analysis->downbeats) {
      // Downbeats laid before the first kick are exempt, while every later downbeat must sit on a
      // bar start.
      if (downbeat > hits.front() - 0.01) {
        EXPECT_LT(nearest_distance(bar_starts, downbeat), 0.005) << downbeat;
      }
    }
    // The first beat reported is the first beat of the grid, not an independent estimate.
    EXPECT_DOUBLE_EQ(analysis->first_beat, analysis->beats.front());
  }
}

// 200 BPM is read as its half, 100 BPM, the candidate nearer 120.
TEST(TrackBeatsStage, FastTempoSettlesOnTheHalfNearer120) {
  cadrel::testing::DrumPattern pattern;
  pattern.bpm = 200;
  const std::vector<float> samples = cadrel::testing::drum_pattern(pattern);
  auto analysis = analyze_track(samples, pattern.sample_rate, 0, shared_frontends());
  ASSERT_TRUE(analysis);
  EXPECT_NEAR(analysis->bpm, 100, 0.1);
}

// With no onsets the prior 175-frame lag is kept: 344.53125 × 60 / 175 = 118.125 BPM. Twenty beats
// fit 10 s, each shifted by 256 / 44100 s.
TEST(TrackBeatsStage, SilenceGivesThePriorGridOfTwentyBeats) {
  const std::vector<float> silence(441000, 0.0f);
  auto analysis = analyze_track(silence, 44100, 0, shared_frontends());
  ASSERT_TRUE(analysis);
  EXPECT_EQ(analysis->bpm, 118.125);
  ASSERT_EQ(analysis->beats.size(), 20u);
  for (std::size_t k = 0; k < 20; ++k)
    EXPECT_DOUBLE_EQ(analysis->beats[k], k * 175 / kFrameRate44k + 256 / 44100.0) << k;
  EXPECT_DOUBLE_EQ(analysis->first_beat, 256 / 44100.0);
  // Downbeats are every fourth beat starting from the first, so 20 beats give 5 downbeats.
  const std::vector<double> expected_downbeats{analysis->beats[0], analysis->beats[4],
                                               analysis->beats[8], analysis->beats[12],
                                               analysis->beats[16]};
  EXPECT_EQ(analysis->downbeats, expected_downbeats);
  EXPECT_NEAR(analysis->beat_confidence, 0.0282, 0.00005);
}

// A tempo is still accepted when the audible start (8 s) lies past the duration (5 s), but no
// beats or downbeats are laid.
TEST(TrackBeatsStage, StartBeyondTheDurationKeepsTheTempoWithoutBeats) {
  const std::vector<float> silence(441000, 0.0f);
  auto onset_tempo = analyze_onsets_and_tempo(silence, 44100, shared_frontends());
  ASSERT_TRUE(onset_tempo);
  TrackAnalysis analysis;
  analysis.duration = 5.0;
  analysis.audible_start_time = 8.0;
  place_beats_and_accept_tempo(*onset_tempo, 44100, analysis);
  EXPECT_EQ(analysis.bpm, 118.125);
  EXPECT_TRUE(analysis.beats.empty());
  EXPECT_TRUE(analysis.downbeats.empty());
}

TEST(TrackBeatsStage, QuietIntroMovesTheFirstBeatToTheMusic) {
  cadrel::testing::DrumPattern pattern;
  pattern.bpm = 128;
  pattern.first_beat = 12.0;
  pattern.seconds = 30;
  const std::vector<float> samples = cadrel::testing::drum_pattern(pattern);
  auto analysis = analyze_track(samples, pattern.sample_rate, 0, shared_frontends());
  ASSERT_TRUE(analysis);
  EXPECT_NEAR(analysis->bpm, 128, 0.1);
  // The grid starts within a period before the audible start, not at 0.
  EXPECT_GT(analysis->first_beat, analysis->audible_start_time - 0.15 - 60 / 128.0);
  EXPECT_LT(nearest_distance(analysis->beats, 12.0), 0.005);
}

// An empty estimate also clears values set earlier, such as bpm 99 and the beat at 1.0.
TEST(TrackBeatsStage, NoEstimateLeavesTheNoTempoValues) {
  TrackAnalysis analysis;
  analysis.bpm = 99;
  analysis.beats = {1.0};
  place_beats_and_accept_tempo(OnsetTempo{}, 44100, analysis);
  EXPECT_EQ(analysis.bpm, 0.0);
  EXPECT_EQ(analysis.beat_interval, 0.0);
  EXPECT_EQ(analysis.first_beat, 0.0);
  EXPECT_EQ(analysis.beat_confidence, 0.0);
  EXPECT_TRUE(analysis.beats.empty());
  EXPECT_TRUE(analysis.downbeats.empty());
}

TEST(TrackBeatsStage, HostileInputsResolveWithBoundedWork) {
  const std::vector<float> silence(441000, 0.0f);
  auto onset_tempo = analyze_onsets_and_tempo(silence, 44100, shared_frontends());
  ASSERT_TRUE(onset_tempo);
  for (double duration : {1e9, 1e308}) {
    TrackAnalysis analysis;
    analysis.duration = duration;
    place_beats_and_accept_tempo(*onset_tempo, 44100, analysis);
    EXPECT_EQ(analysis.bpm, 118.125) << duration;
    EXPECT_EQ(analysis.beats.size(), kMaxTrackedBeats) << duration;
    // Downbeats, every fourth beat, are capped at a quarter of the beat cap.
    EXPECT_EQ(analysis.downbeats.size(), kMaxTrackedBeats / 4) << duration;
  }

  struct RateRow {
    double sample_rate;
    std::size_t samples;
  };
  // Rates far beyond audio: no tempo, and no search sized by the rate.
  const RateRow rates[] = {
      {4.3e9, 20000}, {1e300, 20000}, {std::numeric_limits<double>::max(), 9000}};
  for (const RateRow& row : rates) {
    const std::vector<float> samples(row.samples, 0.1f);
    auto analysis = analyze_track(samples, row.sample_rate, 0, shared_frontends());
    ASSERT_TRUE(analysis) << row.sample_rate;
    EXPECT_EQ(analysis->bpm, 0.0) << row.sample_rate;
    EXPECT_TRUE(analysis->beats.empty()) << row.sample_rate;
  }

  // Non-finite samples give finite results.
  cadrel::testing::DrumPattern pattern;
  pattern.seconds = 10;
  std::vector<float> samples = cadrel::testing::drum_pattern(pattern);
  // Both bad samples lie inside the 10 s × 44100 = 441000-sample pattern, among the drum hits.
  samples[100000] = std::numeric_limits<float>::quiet_NaN();
  samples[200000] = std::numeric_limits<float>::infinity();
  auto analysis = analyze_track(samples, pattern.sample_rate, 0, shared_frontends());
  ASSERT_TRUE(analysis);
  EXPECT_TRUE(std::isfinite(analysis->bpm));
  EXPECT_TRUE(std::isfinite(analysis->beat_confidence));
  for (double beat : analysis->beats) EXPECT_TRUE(std::isfinite(beat));
}

}  // namespace
}  // namespace cadrel
