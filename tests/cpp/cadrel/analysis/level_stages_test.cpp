#include "cadrel/analysis/level_stages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "tests/cpp/cadrel/analysis/level_fixtures.h"

namespace cadrel {
namespace {

using testing::blocks;

// Hand-set block levels and thresholds, so that each stage is checked against
// the windows it must find rather than against the threshold formulas.
LevelProfile profile_of(std::vector<double> blocks, double audible, double quiet,
                        double floor_level = 0.0, double reference = 1.0) {
  LevelProfile profile;
  profile.block_levels = std::move(blocks);
  profile.audible_threshold = audible;
  profile.quiet_threshold = quiet;
  profile.floor_level = floor_level;
  profile.reference_level = reference;
  return profile;
}

TEST(AudibleStart, FindsTheFirstWindowWithFourAudibleBlocksAndALoudPeak) {
  const struct {
    const char* name;
    std::vector<double> levels;
    double start;
    double confidence;
  } rows[] = {
      // loud from block 8: window 6..11 holds 4 audible blocks
      {"silence then loud", blocks({{8, 0.0}, {32, 0.5}}), 6 * 0.25 - 0.1, (4 * 0.5 / 6) / 0.5},
      // loud from the first block: max(0, -0.1) = 0
      {"loud at once", blocks({{10, 0.5}}), 0.0, 1.0},
      // audible but never 1.45 times the threshold: 0.14 < 0.145
      {"never loud enough", blocks({{20, 0.14}}), 0.0, 0.0},
      // three audible blocks per window are not enough
      {"sparse", blocks({{3, 0.5}, {3, 0.0}, {3, 0.5}, {3, 0.0}, {3, 0.5}}), 0.0, 0.0},
      // exactly one window, and fewer blocks than one window
      {"one window", blocks({{6, 0.5}}), 0.0, 1.0},
      {"short", blocks({{5, 0.5}}), 0.0, 0.0},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.audible_start_time = 99;
    find_audible_start(profile_of(row.levels, 0.1, 0.01, 0.0, 0.5), analysis);
    EXPECT_DOUBLE_EQ(analysis.audible_start_time, row.start) << row.name;
    EXPECT_EQ(analysis.pickup_time, analysis.audible_start_time) << row.name;
    EXPECT_NEAR(analysis.pickup_confidence, row.confidence, 1e-12) << row.name;
  }
}

TEST(AudibleStart, PickupConfidenceIsTheWindowMeanBetweenFloorAndReference) {
  TrackAnalysis analysis;
  // window 0..5 mean 0.3; (0.3 - 0.1) / (0.5 - 0.1) = 0.5
  find_audible_start(profile_of(blocks({{6, 0.3}}), 0.2, 0.01, 0.1, 0.5), analysis);
  EXPECT_NEAR(analysis.pickup_confidence, 0.5, 1e-12);
  // A floor above the reference is kept apart by 1e-6 and the result clamped.
  find_audible_start(profile_of(blocks({{6, 0.3}}), 0.2, 0.01, 0.6, 0.5), analysis);
  EXPECT_EQ(analysis.pickup_confidence, 0.0);
  find_audible_start(profile_of(blocks({{6, 0.3}}), 0.2, 0.01, 0.0, 0.1), analysis);
  EXPECT_EQ(analysis.pickup_confidence, 1.0);
}

TEST(ContentEnd, EndsAtTheLastBlockAboveTheQuietThreshold) {
  const struct {
    const char* name;
    std::vector<double> levels;
    double duration;
    double end;
  } rows[] = {
      // last quiet-threshold block is block 29; 10 - 7.5 >= 0.35
      {"quiet tail", blocks({{30, 0.5}, {10, 0.001}}), 10.0, 7.5},
      // no block reaches the quiet threshold: end 0
      {"silence", blocks({{40, 0.0}}), 10.0, 0.0},
      // the last loud block ends 0.2 s before the duration: backward scan; the
      // last window 34..39 qualifies
      {"loud to the end", blocks({{40, 0.5}}), 10.2, 10.0},
      // a soft tail that ends 0.5 s before the duration is still content
      {"soft tail, long duration", blocks({{30, 0.5}, {10, 0.05}}), 10.5, 10.0},
      // the scan skips the soft tail until a window of 3 audible blocks with a
      // mean of 0.85 * audible: window 27..32 has 3 blocks at 0.5
      {"fade out", blocks({{30, 0.5}, {10, 0.05}}), 10.0, 33 * 0.25 /* e = 33 */},
      // no more than one window of blocks: the duration
      {"six blocks", blocks({{6, 0.5}}), 1.6, 1.6},
      // no window qualifies: the duration
      {"nothing audible", blocks({{40, 0.05}}), 10.1, 10.1},
      // the duration is shorter than the audio: the scan's end is capped
      {"short duration", blocks({{40, 0.5}}), 5.0, 5.0},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.duration = row.duration;
    find_content_end(profile_of(row.levels, 0.1, 0.01), analysis);
    EXPECT_DOUBLE_EQ(analysis.content_end_time, row.end) << row.name;
  }
}

TEST(ContentEnd, NeverTriesTheWindowEndingAtBlockSix) {
  // Seven blocks, only the first six audible, all ending near the duration:
  // window 1..6 (e = 7) has 5 audible blocks and qualifies; with the first
  // window as the only loud one it would not be tried.
  TrackAnalysis analysis;
  analysis.duration = 1.8;
  find_content_end(profile_of(blocks({{6, 0.5}, {1, 0.05}}), 0.1, 0.01), analysis);
  EXPECT_DOUBLE_EQ(analysis.content_end_time, 1.75);

  analysis.duration = 1.8;
  find_content_end(profile_of(blocks({{3, 0.5}, {4, 0.05}}), 0.1, 0.01), analysis);
  EXPECT_DOUBLE_EQ(analysis.content_end_time, 1.8);  // only window 0..5 would qualify
}

TEST(FineEnvelope, HasOneRmsValuePerFiftyMilliseconds) {
  std::vector<float> samples(1025, 0.5f);  // 1000 Hz: hop 50, 21 frames
  samples[1024] = -2.0f;
  const auto envelope = fine_envelope(samples, 1000.0);
  ASSERT_EQ(envelope.size(), 21u);
  EXPECT_DOUBLE_EQ(envelope[0], 0.5);
  EXPECT_DOUBLE_EQ(envelope[20], std::sqrt((24 * 0.25 + 4.0) / 25));
  EXPECT_EQ(fine_envelope(samples, 1e15).size(), 1u);
}

// A synthetic track at 1000 Hz built from DC stretches, with its levels and
// content end computed as the analysis does before the cliff stage.
struct Track {
  std::vector<float> samples;
  double duration = 0;
};

Track track_of(std::initializer_list<std::pair<double, float>> stretches) {
  Track track;
  for (const auto& [seconds, level] : stretches)
    track.samples.insert(track.samples.end(), static_cast<std::size_t>(std::lround(seconds * 1000)),
                         level);
  track.duration = static_cast<double>(track.samples.size()) / 1000.0;
  return track;
}

double mix_out_of(const Track& track, double duration = 0) {
  TrackAnalysis analysis;
  analysis.duration = duration > 0 ? duration : track.duration;
  const LevelProfile levels = build_level_profile(track.samples, 1000.0);
  find_content_end(levels, analysis);
  find_mix_out(track.samples, 1000.0, levels, analysis);
  return analysis.mix_out_time;
}

TEST(EnergyCliff, MixOutIsTheContentEndWhenTheMusicComesBack) {
  // A 2 s gap at 40 s with full-strength music after it: no cliff.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{40, 0.5f}, {2, 0.0f}, {18, 0.5f}})), 60.0);
}

TEST(EnergyCliff, AQuietRunAfterWhichTheMusicStaysSoftIsACliff) {
  // Loud to 40 s, silent for 2 s, then soft (0.2 < 0.72 * reference 0.5) to
  // the end: the cliff starts the mix-out at 40 s.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{40, 0.5f}, {2, 0.0f}, {18, 0.2f}})), 40.0);
  // A fade of 0.5 s below 0.65 * reference before the gap moves it back.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{39.5, 0.5f}, {0.5, 0.3f}, {2, 0.0f}, {18, 0.2f}})), 39.5);
  // ... but by 80 frames (4 s) at most.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{35, 0.5f}, {5, 0.3f}, {2, 0.0f}, {18, 0.2f}})), 36.0);
}

TEST(EnergyCliff, RunsShorterThanThreeTenthsOfASecondAreNoCliff) {
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{40, 0.5f}, {0.25, 0.0f}, {19.75, 0.2f}})), 60.0);
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{40, 0.5f}, {0.3, 0.0f}, {19.7, 0.2f}})), 40.0);
}

TEST(EnergyCliff, TheLongestCandidateWinsAndTheEarliestOfEqualOnes) {
  // Two gaps followed by music that stays soft (0.34: below the 0.36 of a
  // return, above the 0.325 of a fade): 1 s at 36 s and 2 s at 40 s.
  EXPECT_DOUBLE_EQ(
      mix_out_of(track_of({{36, 0.5f}, {1, 0.0f}, {3, 0.34f}, {2, 0.0f}, {18, 0.34f}})), 40.0);
  EXPECT_DOUBLE_EQ(
      mix_out_of(track_of({{36, 0.5f}, {2, 0.0f}, {2, 0.34f}, {2, 0.0f}, {18, 0.34f}})), 36.0);
}

TEST(EnergyCliff, IgnoresRunsBeforeFiftyFivePercentAndInTheLastFourSeconds) {
  // A gap at 20 s of 60 s (before 33 s) followed by soft music.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{20, 0.5f}, {2, 0.0f}, {38, 0.2f}})), 60.0);
  // A gap ending 3 s before the end: runEnd * 0.05 > D - 4.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{55, 0.5f}, {2, 0.0f}, {3, 0.2f}})), 60.0);
}

TEST(EnergyCliff, ALateOrBarelyQuieterRunIsACandidateAtOnce) {
  // A gap at 50 s (past 0.8 * content end 48 s) with loud music after it.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{50, 0.5f}, {1, 0.0f}, {9, 0.5f}})), 50.0);
  // A very soft track (reference 0.0035, quiet threshold 0.0015) whose dip
  // stays above 0.38 * reference: a candidate although the music comes back.
  EXPECT_DOUBLE_EQ(mix_out_of(track_of({{40, 0.0035f}, {2, 0.0014f}, {18, 0.0035f}})), 40.0);
}

TEST(EnergyCliff, ADurationBeyondTheAudioStartsTheScanPastTheEnvelope) {
  // 30 s of samples, 300 s stated: the scan would start at frame 3300 of 600.
  const Track track = track_of({{20, 0.5f}, {2, 0.0f}, {8, 0.2f}});
  TrackAnalysis analysis;
  analysis.duration = 300;
  const LevelProfile levels = build_level_profile(track.samples, 1000.0);
  find_content_end(levels, analysis);
  EXPECT_DOUBLE_EQ(analysis.content_end_time, 30.0);
  find_mix_out(track.samples, 1000.0, levels, analysis);
  EXPECT_DOUBLE_EQ(analysis.mix_out_time, 30.0);
}

TEST(EnergyCliff, ManyQuietRunsFinishPromptly) {
  // An hour of alternating 0.35 s gaps and 0.05 s bursts after 55 % of the
  // track: tens of thousands of runs to examine, each with a return test.
  std::vector<float> samples(static_cast<std::size_t>(3600 * 1000), 0.5f);
  for (std::size_t i = 2000 * 1000; i + 400 < samples.size(); i += 400)
    std::fill(samples.begin() + i, samples.begin() + i + 350, 0.0f);
  TrackAnalysis analysis;
  analysis.duration = 3600;
  const LevelProfile levels = build_level_profile(samples, 1000.0);
  find_content_end(levels, analysis);
  find_mix_out(samples, 1000.0, levels, analysis);
  EXPECT_DOUBLE_EQ(analysis.mix_out_time, 2000.0);  // the first of the equal gaps
}

TEST(Loudness, MeasuresTheAnalysedSpan) {
  // 1000 Hz; span from 1 s to 3 s holds a 0.5 DC, the rest a louder 0.9.
  std::vector<float> samples(4000, 0.9f);
  std::fill(samples.begin() + 1000, samples.begin() + 3000, 0.5f);
  samples[2000] = -0.75f;
  TrackAnalysis analysis;
  analysis.audible_start_time = 1.0;
  analysis.content_end_time = 3.0;
  const LevelProfile levels = profile_of(blocks({{16, 0.5}}), 0.1, 0.01);
  measure_loudness(samples, 1000.0, levels, analysis);
  const double rms = std::sqrt((1999 * 0.25 + 0.5625) / 2000);
  EXPECT_NEAR(analysis.loudness_lufs, 20 * std::log10(rms) - 0.691, 1e-12);
  EXPECT_NEAR(analysis.peak_dbfs, 20 * std::log10(0.75), 1e-12);
  EXPECT_EQ(analysis.dynamic_range_db, 0.0);
}

TEST(Loudness, FloorsAndEmptySpans) {
  const struct {
    const char* name;
    float level;
    double start;
    double end;
    double lufs;
    double peak;
  } rows[] = {
      {"empty span", 0.5f, 1.0, 1.0, -70, -70},
      {"reversed span", 0.5f, 2.0, 1.0, -70, -70},
      // loudness floors at -70, the peak does not
      {"very quiet", 1e-5f, 0.0, 1.0, -70, 20 * std::log10(double{1e-5f})},
      {"silence", 0.0f, 0.0, 1.0, -70, -70},
      // a span past the samples is cut at their end
      {"past the end", 0.5f, 3.0, 1e300, 20 * std::log10(0.5) - 0.691, 20 * std::log10(0.5)},
  };
  for (const auto& row : rows) {
    const std::vector<float> samples(4000, row.level);
    TrackAnalysis analysis;
    analysis.audible_start_time = row.start;
    analysis.content_end_time = row.end;
    measure_loudness(samples, 1000.0, profile_of(blocks({{16, 0.0}}), 0.1, 0.01), analysis);
    EXPECT_NEAR(analysis.loudness_lufs, row.lufs, 1e-9) << row.name;
    EXPECT_NEAR(analysis.peak_dbfs, row.peak, 1e-9) << row.name;
  }
}

TEST(DynamicRange, IsTheSpreadOfLoudAndSoftBlocks) {
  const struct {
    const char* name;
    std::vector<double> levels;
    double range;
  } rows[] = {
      // 20 blocks: 0.95 quantile is index 18, 0.2 is index 3
      {"40 dB", blocks({{4, 0.01}, {16, 1.0}}), 40.0},
      {"flat", blocks({{20, 0.3}}), 0.0},
      // a silent soft end counts as -70 dB
      {"silent soft end", blocks({{4, 0.0}, {16, 0.1}}), 50.0},
      // capped at 70
      {"capped", blocks({{4, 1e-6}, {16, 1.0}}), 70.0},
      {"all silent", blocks({{20, 0.0}}), 0.0},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    measure_loudness(std::vector<float>(10, 0.0f), 1000.0, profile_of(row.levels, 0.1, 0.01),
                     analysis);
    EXPECT_NEAR(analysis.dynamic_range_db, row.range, 1e-9) << row.name;
  }
}

TEST(EnergyCurve, SamplesEveryStepthBlockRelativeToTheReference) {
  TrackAnalysis analysis;
  std::vector<double> levels(241);
  for (std::size_t b = 0; b < levels.size(); ++b) levels[b] = 0.01 * static_cast<double>(b);
  build_energy_curve(profile_of(levels, 0.1, 0.01, 0.0, 0.8), analysis);
  ASSERT_EQ(analysis.energy_curve.size(), 121u);
  for (std::size_t j = 0; j < 121; ++j) {
    EXPECT_DOUBLE_EQ(analysis.energy_curve[j].time, 0.5 * static_cast<double>(j));
    EXPECT_DOUBLE_EQ(analysis.energy_curve[j].energy,
                     std::min(1.5, 0.01 * static_cast<double>(2 * j) / 0.8));
  }
  EXPECT_EQ(analysis.energy_curve.back().time, 60.0);
  EXPECT_EQ(analysis.energy_curve.back().energy, 1.5);
}

TEST(EnergyCurve, HasAtMost240Points) {
  const struct {
    std::size_t blocks;
    std::size_t step;
    std::size_t points;
  } rows[] = {{1, 1, 1},     {240, 1, 240}, {241, 2, 121},
              {480, 2, 240}, {481, 3, 161}, {100000, 417, 240}};
  for (const auto& row : rows) {
    EXPECT_EQ(energy_curve_step(row.blocks), row.step) << row.blocks;
    TrackAnalysis analysis;
    build_energy_curve(profile_of(std::vector<double>(row.blocks, 0.5), 0.1, 0.01, 0, 0.5),
                       analysis);
    EXPECT_EQ(analysis.energy_curve.size(), row.points) << row.blocks;
    EXPECT_EQ(analysis.energy_curve.front().energy, 1.0);
  }
}

TEST(EnergyCurve, ZeroReferenceIsKeptApartFromZero) {
  TrackAnalysis analysis;
  build_energy_curve(profile_of(blocks({{3, 0.0}, {1, 1e-7}}), 0.1, 0.01, 0, 0), analysis);
  ASSERT_EQ(analysis.energy_curve.size(), 4u);
  EXPECT_EQ(analysis.energy_curve[0].energy, 0.0);
  EXPECT_NEAR(analysis.energy_curve[3].energy, 0.1, 1e-12);
}

}  // namespace
}  // namespace cadrel
