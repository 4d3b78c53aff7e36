#include "cadrel/analysis/mix_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpp/cadrel/analysis/beat_fixtures.h"
#include "tests/cpp/cadrel/analysis/level_fixtures.h"

namespace cadrel {
namespace {

using testing::downbeats_every;
using testing::profile;

struct Expected {
  double time;
  double score;
  const char* type;
};

void expect_candidates(const std::vector<MixCandidate>& actual,
                       std::initializer_list<Expected> expected, const char* name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  std::size_t k = 0;
  for (const Expected& e : expected) {
    EXPECT_DOUBLE_EQ(actual[k].time, e.time) << name << " #" << k;
    EXPECT_EQ(actual[k].score, e.score) << name << " #" << k;
    EXPECT_EQ(actual[k].type, e.type) << name << " #" << k;
    ++k;
  }
}

// A 3-minute track at 120 bpm whose first downbeat is at 0.2 s.
TrackAnalysis three_minutes_at_120() {
  TrackAnalysis analysis;
  analysis.audible_start_time = 0.2;
  analysis.content_end_time = 180.0;
  analysis.mix_out_time = 180.0;
  analysis.beat_interval = 0.5;
  analysis.beat_confidence = 0.8;
  analysis.downbeats = downbeats_every(0.2, 2.0, 180.0);
  analysis.intro_end_time = 16.2;
  analysis.outro_start_time = 164.2;
  return analysis;
}

TEST(MixPoints, MixInOnTheDownbeatThirtyTwoBeatsIn) {
  TrackAnalysis analysis = three_minutes_at_120();
  find_mix_points(profile({{720, 1.0}}), analysis);
  EXPECT_DOUBLE_EQ(analysis.mix_in_time, 16.2);
  expect_candidates(analysis.mix_in_candidates, {{0.2, 0.8, "pickup"}, {16.2, 0.9, "intro_drop"}},
                    "no main drop: the drop target is the mix-in");
  expect_candidates(analysis.mix_out_candidates,
                    {{164.2, 0.9, "outro_start"}, {180.0, 0.75, "content_end"}}, "no cliff");
  EXPECT_EQ(analysis.meter.beats_per_bar, 4u);
  EXPECT_EQ(analysis.meter.confidence, 0.15);
  EXPECT_EQ(analysis.meter.source, "assumed-4-4");
}

// The tracker corrects every beat a little, so the downbeat 32 beats on can
// lie a hair after first downbeat + 32 beat intervals. It is still the
// mix-in; only lateness beyond the tolerance loses the bar.
TEST(MixPoints, AComputedDownbeatFindsTheTrackedOneJustAfterIt) {
  const struct {
    double late;
    double mix_in;
    std::size_t candidates;
  } rows[] = {{0.0, 16.2, 2}, {0.0004, 16.2004, 2}, {0.0049, 16.2049, 2}, {0.006, 14.206, 3}};
  for (const auto& row : rows) {
    TrackAnalysis analysis = three_minutes_at_120();
    for (std::size_t k = 1; k < analysis.downbeats.size(); ++k) analysis.downbeats[k] += row.late;
    find_mix_points(profile({{720, 1.0}}), analysis);
    EXPECT_DOUBLE_EQ(analysis.mix_in_time, row.mix_in) << row.late;
    // Within the tolerance the drop is the mix-in itself; past it the drop
    // target is more than 0.5 s after the mix-in and a main drop is listed.
    EXPECT_EQ(analysis.mix_in_candidates.size(), row.candidates) << row.late;
  }
}

TEST(MixPoints, KeepsTheMixInOnTheGridWhenTheToleranceReachesPastTheBound) {
  TrackAnalysis analysis = three_minutes_at_120();
  // 0.28 x content end = 16.198: the bound lies 2 ms before the downbeat at
  // 16.2, so the mix-in is the downbeat before it, and the drop target
  // becomes a main drop on its own downbeat.
  analysis.content_end_time = 16.198 / 0.28;
  find_mix_points(profile({{720, 1.0}}), analysis);
  EXPECT_DOUBLE_EQ(analysis.mix_in_time, 14.2);
  expect_candidates(analysis.mix_in_candidates,
                    {{0.2, 0.8, "pickup"}, {14.2, 0.9, "intro_drop"}, {16.2, 0.95, "main_drop"}},
                    "bound before the downbeat");
}

TEST(MixPoints, MainDropWhenTheDropTargetIsCappedOrLate) {
  const struct {
    const char* name;
    double beat_interval;
    double content_end;
    double mix_in;
    std::vector<Expected> main_drop;
  } rows[] = {
      // 50 bpm: the drop target 38.6 s lies beyond 36 s.
      {"beyond 36 s", 1.2, 200.0, 33.8, {{38.6, 0.95, "main_drop"}}},
      // 0.28 x 96 caps the mix-in; 38.6 is not before 40 % of 96.
      {"after 40 % of the content", 1.2, 96.0, 24.2, {}},
      {"before 40 % of the content", 1.2, 97.0, 24.2, {{38.6, 0.95, "main_drop"}}},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.audible_start_time = 0.2;
    analysis.content_end_time = row.content_end;
    analysis.mix_out_time = row.content_end;
    analysis.beat_interval = row.beat_interval;
    analysis.downbeats = downbeats_every(0.2, 4 * row.beat_interval, row.content_end);
    find_mix_points(profile({{800, 1.0}}), analysis);
    EXPECT_DOUBLE_EQ(analysis.mix_in_time, row.mix_in) << row.name;
    ASSERT_EQ(analysis.mix_in_candidates.size(), 2 + row.main_drop.size()) << row.name;
    if (!row.main_drop.empty()) {
      EXPECT_DOUBLE_EQ(analysis.mix_in_candidates[2].time, row.main_drop[0].time) << row.name;
      EXPECT_EQ(analysis.mix_in_candidates[2].type, "main_drop") << row.name;
      EXPECT_EQ(analysis.mix_in_candidates[2].score, 0.95) << row.name;
    }
  }
}

// The main drop is a computed downbeat too: a tracked downbeat a hair after
// it is still the drop, only lateness beyond the tolerance moves it a bar
// back.
TEST(MixPoints, AComputedMainDropFindsTheTrackedDownbeatJustAfterIt) {
  const struct {
    double late;
    double mix_in;
    double main_drop;
  } rows[] = {{0.003, 33.803, 38.603}, {0.006, 33.806, 33.806}};
  for (const auto& row : rows) {
    TrackAnalysis analysis;  // 50 bpm: the drop target 38.6 s lies beyond 36 s
    analysis.audible_start_time = 0.2;
    analysis.content_end_time = 200.0;
    analysis.mix_out_time = 200.0;
    analysis.beat_interval = 1.2;
    analysis.downbeats = downbeats_every(0.2, 4.8, 200.0);
    for (std::size_t k = 1; k < analysis.downbeats.size(); ++k) analysis.downbeats[k] += row.late;
    find_mix_points(profile({{800, 1.0}}), analysis);
    EXPECT_DOUBLE_EQ(analysis.mix_in_time, row.mix_in) << row.late;
    ASSERT_EQ(analysis.mix_in_candidates.size(), 3u) << row.late;
    EXPECT_EQ(analysis.mix_in_candidates[2].type, "main_drop") << row.late;
    EXPECT_DOUBLE_EQ(analysis.mix_in_candidates[2].time, row.main_drop) << row.late;
  }
}

TEST(MixPoints, WithoutTempoTheDropIsTheIntroEndUnsnapped) {
  TrackAnalysis analysis;
  analysis.audible_start_time = 1.0;
  analysis.content_end_time = 120.0;
  analysis.mix_out_time = 120.0;
  analysis.intro_end_time = 17.0;
  analysis.outro_start_time = 104.0;
  find_mix_points(profile({{480, 1.0}}), analysis);
  EXPECT_EQ(analysis.mix_in_time, 17.0);
  expect_candidates(analysis.mix_in_candidates, {{1.0, 0.8, "pickup"}, {17.0, 0.9, "intro_drop"}},
                    "no tempo");
}

TEST(MixPoints, ALongLeadInMixesInAtTheAudibleStart) {
  TrackAnalysis analysis = three_minutes_at_120();
  analysis.audible_start_time = 40.0;
  analysis.downbeats = downbeats_every(40.2, 2.0, 180.0);
  find_mix_points(profile({{720, 1.0}}), analysis);
  EXPECT_EQ(analysis.mix_in_time, 40.0);  // hi is the audible start
  // No intro drop; the drop target 56.2 s still lies before 40 % of 180 s.
  expect_candidates(analysis.mix_in_candidates, {{40.0, 0.8, "pickup"}, {56.2, 0.95, "main_drop"}},
                    "lead-in");
}

TEST(MixPoints, AShortTrackHasNoMainDrop) {
  TrackAnalysis analysis;
  analysis.content_end_time = 20.0;
  analysis.mix_out_time = 20.0;
  analysis.beat_interval = 0.5;
  analysis.downbeats = downbeats_every(0.0, 2.0, 20.0);
  find_mix_points(profile({{80, 1.0}}), analysis);
  EXPECT_DOUBLE_EQ(analysis.mix_in_time, 4.0);  // the downbeat at or before 0.28 x 20
  expect_candidates(analysis.mix_in_candidates, {{0.0, 0.8, "pickup"}, {4.0, 0.9, "intro_drop"}},
                    "short track");
}

TEST(MixPoints, ConfidenceWeighsTheBeatsAndTheLevelAfterTheMixIn) {
  const struct {
    const char* name;
    double beat_confidence;
    LevelProfile levels;
    double expected;
  } rows[] = {
      {"full level, sure beats", 1.0, profile({{720, 1.0}}), 1.0},
      {"louder than the reference is still 1", 1.0, profile({{720, 3.0}}), 1.0},
      {"silence, no beats", 0.0, profile({{720, 0.0}}), 0.0},
      {"half level, half sure", 0.5, profile({{720, 0.5}}), 0.65 * 0.5 + 0.35 * 0.5},
      // The 4 s after 16.2 s lie past the last block.
      {"no blocks after the mix-in", 1.0, profile({{40, 1.0}}), 0.65},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis = three_minutes_at_120();
    analysis.beat_confidence = row.beat_confidence;
    find_mix_points(row.levels, analysis);
    EXPECT_DOUBLE_EQ(analysis.mix_in_confidence, row.expected) << row.name;
  }
}

TEST(MixPoints, EnergyCliffOnlyWellBeforeTheContentEnd) {
  const struct {
    double mix_out;
    bool cliff;
  } rows[] = {{150.0, true}, {178.9, true}, {179.0, false}, {180.0, false}, {0.0, false}};
  for (const auto& row : rows) {
    TrackAnalysis analysis = three_minutes_at_120();
    analysis.mix_out_time = row.mix_out;
    find_mix_points(profile({{720, 1.0}}), analysis);
    if (row.cliff)
      expect_candidates(analysis.mix_out_candidates,
                        {{row.mix_out, 0.95, "energy_cliff"},
                         {164.2, 0.9, "outro_start"},
                         {180.0, 0.75, "content_end"}},
                        "cliff");
    else
      expect_candidates(analysis.mix_out_candidates,
                        {{164.2, 0.9, "outro_start"}, {180.0, 0.75, "content_end"}}, "no cliff");
  }
}

}  // namespace
}  // namespace cadrel
