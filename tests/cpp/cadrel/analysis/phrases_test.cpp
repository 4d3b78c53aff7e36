#include "cadrel/analysis/phrases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/cpp/cadrel/analysis/beat_fixtures.h"
#include "tests/cpp/cadrel/analysis/level_fixtures.h"

namespace cadrel {
namespace {

using testing::downbeats_every;
using testing::profile;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DownbeatSnapping, NearestAndAtOrBefore) {
  const std::vector<double> d{1.0, 3.0, 5.0};
  const struct {
    double t;
    double nearest;
    double at_or_before;
  } rows[] = {
      {0.2, 1.0, 1.0},    // before the first: the first for both
      {1.0, 1.0, 1.0},    // a downbeat finds itself
      {1.9, 1.0, 1.0},    //
      {2.0, 1.0, 1.0},    // halfway: the earlier one
      {2.1, 3.0, 1.0},    //
      {2.999, 3.0, 1.0},  // just before a downbeat: not yet at it
      {3.0, 3.0, 3.0},    //
      {9.0, 5.0, 5.0},    // after the last: the last for both
  };
  for (const auto& row : rows) {
    EXPECT_EQ(nearest_downbeat(d, row.t), row.nearest) << row.t;
    EXPECT_EQ(downbeat_at_or_before(d, row.t), row.at_or_before) << row.t;
  }
  EXPECT_EQ(nearest_downbeat({}, 7.25), 7.25);
  EXPECT_EQ(downbeat_at_or_before({}, 7.25), 7.25);
}

TEST(PhraseGrid, AnchorSpanBlockIndexAndWindowMean) {
  TrackAnalysis analysis;
  analysis.audible_start_time = 3.5;
  EXPECT_EQ(phrase_anchor(analysis), 3.5);
  EXPECT_EQ(phrase_span(analysis), 16.0);
  analysis.downbeats = {0.5, 2.5};
  analysis.beat_interval = 0.5;
  EXPECT_EQ(phrase_anchor(analysis), 0.5);
  EXPECT_EQ(phrase_span(analysis), 16.0);
  analysis.beat_interval = 60.0 / 128;
  EXPECT_EQ(phrase_span(analysis), 15.0);

  EXPECT_EQ(block_index(0.0), 0u);
  EXPECT_EQ(block_index(0.2499), 0u);
  EXPECT_EQ(block_index(1.0), 4u);
  EXPECT_EQ(block_index(-3.0), 0u);
  EXPECT_EQ(block_index(kNaN), 0u);
  EXPECT_EQ(block_index(1e300), std::numeric_limits<std::uint64_t>::max());

  const std::vector<double> levels{1, 2, 3, 4};
  EXPECT_EQ(mean_level(levels, 1, 3), 2.5);
  EXPECT_EQ(mean_level(levels, 2, 100), 3.5);  // cut at the end
  EXPECT_EQ(mean_level(levels, 3, 3), 0.0);
  EXPECT_EQ(mean_level(levels, 9, 20), 0.0);
}

// 100 quiet blocks (25 s) then full level: the first 4 s window at 0.62 of
// the reference starts at block 94 (23.5 s), later than one phrase span.
TEST(IntroEnd, WaitsForTheRiseAndSnapsToTheNearestDownbeat) {
  const LevelProfile levels = profile({{100, 0.1}, {200, 1.0}});
  TrackAnalysis analysis;
  analysis.content_end_time = 75.0;
  find_intro_end(levels, analysis);
  EXPECT_EQ(analysis.intro_end_time, 23.5);  // no tempo: max(0 + 16, 23.5)

  // Downbeats at 0.5, 2.5, ...: 23.5 lies halfway between 22.5 and 24.5.
  analysis.beat_interval = 0.5;
  analysis.downbeats = downbeats_every(0.5, 2.0, 75.0);
  find_intro_end(levels, analysis);
  EXPECT_EQ(analysis.intro_end_time, 22.5);
}

TEST(IntroEnd, IsOnePhraseAfterTheAnchorWhenTheMusicStartsAtFullLevel) {
  const LevelProfile levels = profile({{400, 1.0}});
  TrackAnalysis analysis;
  analysis.content_end_time = 100.0;
  analysis.beat_interval = 0.5;
  analysis.downbeats = downbeats_every(0.5, 2.0, 100.0);
  find_intro_end(levels, analysis);
  EXPECT_EQ(analysis.intro_end_time, 16.5);
}

TEST(IntroEnd, StaysBetweenTheAudibleStartAndTheCap) {
  const struct {
    const char* name;
    double audible_start;
    double content_end;
    std::size_t quiet_blocks;
    double expected;
  } rows[] = {
      {"capped at 48 s", 0.0, 120.0, 300, 48.0},  // the rise comes at 73.5 s
      {"capped at the content end", 0.0, 12.0, 0, 12.0},
      {"long silent lead-in", 60.0, 120.0, 0, 60.0},
      {"audible start after the content end", 30.0, 20.0, 0, 30.0},
  };
  for (const auto& row : rows) {
    const LevelProfile levels = profile({{row.quiet_blocks, 0.1}, {480, 1.0}});
    TrackAnalysis analysis;
    analysis.audible_start_time = row.audible_start;
    analysis.content_end_time = row.content_end;
    find_intro_end(levels, analysis);
    EXPECT_EQ(analysis.intro_end_time, row.expected) << row.name;
  }
}

// 60 s: full level to 50 s, then a tenth of it. The first block whose next
// 4 s average below 0.68 of the reference is 190 (47.5 s), and nothing
// rises again after it.
TEST(OutroStart, IsWhereTheLevelDropsForGood) {
  const LevelProfile levels = profile({{200, 1.0}, {40, 0.1}});
  TrackAnalysis analysis;
  analysis.content_end_time = 60.0;
  analysis.intro_end_time = 16.0;
  find_outro_start(levels, analysis);
  EXPECT_EQ(analysis.outro_start_time, 47.5);

  analysis.beat_interval = 0.5;
  analysis.downbeats = downbeats_every(0.5, 2.0, 60.0);
  find_outro_start(levels, analysis);
  EXPECT_EQ(analysis.outro_start_time, 46.5);  // 47.5 is halfway: the earlier downbeat
}

TEST(OutroStart, FallsBackToOnePhraseBeforTheContentEnd) {
  const struct {
    const char* name;
    LevelProfile levels;
    double intro_end;
    double expected;
  } rows[] = {
      // A quiet stretch that the music comes back from is a breakdown.
      {"breakdown before a loud ending", profile({{200, 1.0}, {20, 0.1}, {20, 1.0}}), 16.0, 44.0},
      {"loud to the end", profile({{240, 1.0}}), 16.0, 44.0},
      // A mean of 0 reaches 0.68 of a reference of 0.
      {"silence", profile({{240, 0.0}}, 0.0), 16.0, 44.0},
      {"16 blocks or fewer: nothing scanned", profile({{16, 0.0}}), 16.0, 44.0},
      {"never before the intro end", profile({{240, 1.0}}), 50.0, 50.0},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.content_end_time = 60.0;
    analysis.intro_end_time = row.intro_end;
    find_outro_start(row.levels, analysis);
    EXPECT_EQ(analysis.outro_start_time, row.expected) << row.name;
  }
}

// The outro scan as a plain loop: every candidate runs its own re-rise check.
double outro_by_plain_scan(const std::vector<double>& l, double ref, double intro_end,
                           double content_end) {
  const auto mean = [&](std::size_t a, std::size_t b) {
    b = std::min(b, l.size());
    if (a >= b) return 0.0;
    double sum = 0;
    for (std::size_t k = a; k < b; ++k) sum += l[k];
    return sum / static_cast<double>(b - a);
  };
  const std::size_t count = l.size();
  const std::size_t last = count > 16 ? count - 16 : 0;
  const std::size_t last2 = count > 12 ? count - 12 : 0;
  const auto s0 =
      static_cast<std::size_t>(std::floor(std::max(intro_end, 0.6 * content_end) / 0.25));
  for (std::size_t i = s0; i < last; ++i) {
    if (mean(i, i + 16) >= 0.68 * ref || mean(i, count) >= 0.72 * ref) continue;
    bool dipped = false, rejected = false;
    for (std::size_t j = i; j <= last2 && !rejected; ++j) {
      const double m = mean(j, j + 12);
      if (m < 0.38 * ref)
        dipped = true;
      else if (dipped && m >= 0.72 * ref)
        rejected = true;
    }
    if (!rejected) return static_cast<double>(i) * 0.25;
  }
  return std::max(intro_end, content_end - 16.0);
}

TEST(OutroStart, MatchesTheBlockByBlockScan) {
  std::uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  for (int trial = 0; trial < 300; ++trial) {
    // Sections of 1 to 40 blocks at levels from silence to full.
    LevelProfile levels;
    const auto blocks = static_cast<std::size_t>(20 + next() * 400);
    while (levels.block_levels.size() < blocks)
      levels.block_levels.insert(levels.block_levels.end(),
                                 1 + static_cast<std::size_t>(next() * 40),
                                 next() < 0.2 ? 0.0 : next());
    levels.block_levels.resize(blocks);
    levels.reference_level = 0.3 + 0.5 * next();
    TrackAnalysis analysis;
    analysis.content_end_time = 0.25 * static_cast<double>(blocks);
    analysis.intro_end_time = next() * 0.5 * analysis.content_end_time;
    find_outro_start(levels, analysis);
    const double expected =
        std::min(std::max(analysis.intro_end_time, analysis.content_end_time),
                 std::max(analysis.intro_end_time,
                          outro_by_plain_scan(levels.block_levels, levels.reference_level,
                                              analysis.intro_end_time, analysis.content_end_time)));
    EXPECT_EQ(analysis.outro_start_time, expected) << "trial " << trial;
  }
}

TEST(OutroStart, EqualsTheIntroEndWhenTheContentEndsBeforeIt) {
  TrackAnalysis analysis;
  analysis.audible_start_time = 30.0;
  analysis.content_end_time = 20.0;
  find_phrases(profile({{80, 1.0}}), analysis);
  EXPECT_EQ(analysis.intro_end_time, 30.0);
  EXPECT_EQ(analysis.outro_start_time, 30.0);
}

// 70 s at 120 bpm from a first downbeat at 0.5 s: full level, except 32.5 s
// to 48.5 s at a quarter of it.
TEST(Phrases, LieOnThe32BeatGridAndCarryTheirLabels) {
  const LevelProfile levels = profile({{130, 1.0}, {64, 0.25}, {86, 1.0}});
  TrackAnalysis analysis;
  analysis.beat_interval = 0.5;
  analysis.downbeats = downbeats_every(0.5, 2.0, 70.0);
  analysis.content_end_time = 70.0;
  analysis.intro_end_time = 16.5;
  analysis.outro_start_time = 48.5;
  build_phrases(levels, analysis);

  // The intro end and outro start coincide with grid lines and are merged.
  EXPECT_EQ(analysis.phrase_boundaries, (std::vector<double>{0.5, 16.5, 32.5, 48.5, 64.5, 70.0}));
  const struct {
    double start, end;
    const char* type;
    double confidence;
  } expected[] = {
      {0.5, 16.5, "intro", 1.0},  {16.5, 32.5, "body", 1.0},  {32.5, 48.5, "breakdown", 0.25},
      {48.5, 64.5, "outro", 1.0}, {64.5, 70.0, "outro", 1.0},
  };
  ASSERT_EQ(analysis.phrases.size(), std::size(expected));
  for (std::size_t k = 0; k < std::size(expected); ++k) {
    const Phrase& phrase = analysis.phrases[k];
    EXPECT_EQ(phrase.start, expected[k].start) << k;
    EXPECT_EQ(phrase.end, expected[k].end) << k;
    EXPECT_EQ(phrase.type, expected[k].type) << k;
    EXPECT_EQ(phrase.confidence, expected[k].confidence) << k;
  }
}

TEST(Phrases, MergeBoundariesCloserThanFiftyMilliseconds) {
  const struct {
    const char* name;
    double intro_end;
    double outro_start;
    double content_end;
    std::vector<double> expected;
  } rows[] = {
      {"intro end just after a grid line", 16.53, 48.5, 64.0, {0.5, 16.5, 32.5, 48.5, 64.0}},
      {"intro end just before a grid line", 16.47, 48.5, 64.0, {0.5, 16.47, 32.5, 48.5, 64.0}},
      {"content end 0.04 s after the outro", 16.5, 59.96, 60.0, {0.5, 16.5, 32.5, 48.5, 59.96}},
      {"content end 0.06 s after the outro",
       16.5,
       59.94,
       60.0,
       {0.5, 16.5, 32.5, 48.5, 59.94, 60.0}},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.beat_interval = 0.5;
    analysis.downbeats = downbeats_every(0.5, 2.0, row.content_end);
    analysis.content_end_time = row.content_end;
    analysis.intro_end_time = row.intro_end;
    analysis.outro_start_time = row.outro_start;
    build_phrases(profile({{260, 1.0}}), analysis);
    EXPECT_EQ(analysis.phrase_boundaries, row.expected) << row.name;
    EXPECT_EQ(analysis.phrases.size(), row.expected.size() - 1) << row.name;
  }
}

// Labels go by position before energy: a phrase ending within 0.1 s after
// the intro end is intro, one starting within 0.1 s before the outro start
// is outro, even at a breakdown's level.
TEST(Phrases, LabelByPositionWithinATenthOfASecond) {
  TrackAnalysis analysis;
  analysis.content_end_time = 40.0;
  analysis.intro_end_time = 15.92;
  analysis.outro_start_time = 31.93;
  build_phrases(profile({{160, 0.25}}), analysis);
  EXPECT_EQ(analysis.phrase_boundaries, (std::vector<double>{0.0, 15.92, 16.0, 31.93, 32.0, 40.0}));
  std::vector<std::string> types;
  for (const Phrase& phrase : analysis.phrases) {
    types.push_back(phrase.type);
    EXPECT_EQ(phrase.confidence, 0.25);
  }
  EXPECT_EQ(types, (std::vector<std::string>{"intro", "intro", "breakdown", "outro", "outro"}));
}

TEST(Phrases, SilenceHasNoBreakdownAndNoConfidence) {
  TrackAnalysis analysis;
  analysis.content_end_time = 60.0;
  find_phrases(profile({{240, 0.0}}, 0.0), analysis);
  EXPECT_EQ(analysis.intro_end_time, 16.0);
  EXPECT_EQ(analysis.outro_start_time, 44.0);
  EXPECT_EQ(analysis.phrase_boundaries, (std::vector<double>{0.0, 16.0, 32.0, 44.0, 48.0, 60.0}));
  for (const Phrase& phrase : analysis.phrases) {
    EXPECT_NE(phrase.type, "breakdown");
    EXPECT_EQ(phrase.confidence, 0.0);
  }
}

TEST(Phrases, NeedTwoBoundaries) {
  // Everything at one instant: a single boundary and no phrase.
  TrackAnalysis analysis;
  find_phrases(profile({{1, 0.0}}, 0.0), analysis);
  EXPECT_EQ(analysis.phrase_boundaries, (std::vector<double>{0.0}));
  EXPECT_TRUE(analysis.phrases.empty());
}

}  // namespace
}  // namespace cadrel
