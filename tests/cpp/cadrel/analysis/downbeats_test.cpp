#include "cadrel/analysis/downbeats.h"

#include <gtest/gtest.h>

#include <vector>

namespace cadrel {
namespace {

// Envelopes at 100 frames per second with one beat every 50 frames; the
// low band is 1 on the beats of `accented_phase` (mod 4) among the first
// `accented_until` beats and on the beats of `late_phase` after them.
OnsetEnvelopes accented(std::size_t beats, std::uint64_t accented_phase,
                        std::size_t accented_until = 1000, std::uint64_t late_phase = 0) {
  OnsetEnvelopes envelopes;
  envelopes.frame_rate = 100;
  envelopes.full_band.assign(beats * 50 + 10, 0.0);
  envelopes.low_band.assign(beats * 50 + 10, 0.0);
  for (std::size_t b = 0; b < beats; ++b) {
    envelopes.full_band[b * 50] = 0.5;
    const std::uint64_t phase = b < accented_until ? accented_phase : late_phase;
    if (b % 4 == phase) envelopes.low_band[b * 50] = 1.0;
  }
  return envelopes;
}

std::vector<double> beat_times(std::size_t beats) {
  std::vector<double> times;
  for (std::size_t b = 0; b < beats; ++b) times.push_back(b * 0.5);
  return times;
}

TEST(DownbeatPhase, PicksTheBeatOfEachFourWithTheStrongestLowBand) {
  for (std::uint64_t phase : {0u, 1u, 2u, 3u})
    EXPECT_EQ(choose_downbeat_phase(beat_times(40), accented(40, phase)), phase) << phase;
}

TEST(DownbeatPhase, TiesAndNoBeatsGivePhaseZero) {
  OnsetEnvelopes flat = accented(40, 0);
  flat.low_band.assign(flat.low_band.size(), 0.0);
  EXPECT_EQ(choose_downbeat_phase(beat_times(40), flat), 0u);
  EXPECT_EQ(choose_downbeat_phase({}, flat), 0u);
}

TEST(DownbeatPhase, FullBandCountsFortyPercent) {
  // Phase 1 has a weak low band (0.1); phase 3 has none but a full band of
  // 1: 0.4 * 1 outweighs 0.1 + 0.4 * 0.5.
  OnsetEnvelopes envelopes = accented(40, 1);
  for (std::size_t b = 0; b < 40; ++b) {
    if (b % 4 == 1) envelopes.low_band[b * 50] = 0.1;
    if (b % 4 == 3) envelopes.full_band[b * 50] = 1.0;
  }
  EXPECT_EQ(choose_downbeat_phase(beat_times(40), envelopes), 3u);
}

TEST(DownbeatPhase, OnlyTheFirst256BeatsAreScored) {
  // Phase 1 leads the first 256 beats; phase 2 owns the 600 after them.
  EXPECT_EQ(choose_downbeat_phase(beat_times(856), accented(856, 1, 256, 2)), 1u);
}

TEST(BeatConfidence, WeighsPeakPhaseAndSeparation) {
  TempoEstimate tempo;
  tempo.lag_min = 10;
  tempo.lag_max = 20;
  tempo.lag_scores.assign(21, 0.0);
  tempo.chosen_lag = 15;
  for (std::int64_t lag = 10; lag <= 20; ++lag) tempo.lag_scores[lag] = 0.2;
  tempo.lag_scores[15] = 1.0;
  // Neighbours within two lags are not rivals, however high.
  tempo.lag_scores[13] = 0.99;
  tempo.lag_scores[17] = 0.99;
  // peak 1, second 0.2: 0.35 + 0.35 * 0.5 + 0.3 * 0.8.
  EXPECT_DOUBLE_EQ(beat_confidence(tempo, 0.5), 0.35 + 0.35 * 0.5 + 0.3 * 0.8);
  // A rival three lags away takes the separation away.
  tempo.lag_scores[12] = 1.0;
  EXPECT_DOUBLE_EQ(beat_confidence(tempo, 0.5), 0.35 + 0.35 * 0.5);
  // Clamped to 1.
  tempo.lag_scores[15] = 3.0;
  EXPECT_EQ(beat_confidence(tempo, 1.0), 1.0);
}

TEST(BeatConfidence, SmallPeaksAreMeasuredAgainstTheFloor) {
  TempoEstimate tempo;
  tempo.lag_min = 2;
  tempo.lag_max = 7;
  tempo.lag_scores = {0, 0, 0, 0, 0.02, 0, 0, 0};
  tempo.chosen_lag = 4;
  // Lags 2..7 all lie within two of lag 4 except 7 (score 0): separation
  // 0.02 / max(0.02, 0.05) = 0.4.
  EXPECT_DOUBLE_EQ(beat_confidence(tempo, 0.0), 0.35 * 0.02 + 0.3 * 0.4);
}

}  // namespace
}  // namespace cadrel
