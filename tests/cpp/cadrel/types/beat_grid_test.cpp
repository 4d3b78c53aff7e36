/*
 * Tests BeatGrid, which holds beat times, downbeat times and a bpm. validate() reports the first
 * failed check as an InvalidBeatAnalysis error, and the table kGrids fixes both the wording and
 * the order of the checks. anchors_between prefers downbeats in a range, then beats, then the low
 * bound alone, and nearest_beat snaps a time to the closest beat.
 */
#include "cadrel/types/beat_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace cadrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// grid is the input to validate; message is the text expected after the "invalid beat analysis: "
// prefix.
struct GridCase {
  const char* what;
  BeatGrid grid;
  const char* message;  // nullptr: valid
};

// Order matters in these rows: bpm is checked before any beat, beats before downbeats, and each
// list from index 0. A beat of -0.0 passes as non-negative while a bpm of -0 fails as not
// positive; numbers print in shortest form such as 120.5, -0, NaN and inf. Downbeats need not also
// be beats.
const GridCase kGrids[] = {
    {"valid", {{0.5, 1.0}, {0.5}, 120.0f}, nullptr},
    {"empty lists", {{}, {}, 120.0f}, nullptr},
    {"negative zero", {{-0.0, 1.0}, {}, 120.0f}, nullptr},
    {"bpm 0 before bad beats",
     {{1.0, 0.5}, {kNaN}, 0.0f},
     "bpm must be finite and positive, got 0"},
    {"bpm -0", {{}, {}, -0.0f}, "bpm must be finite and positive, got -0"},
    {"bpm negative", {{}, {}, -120.5f}, "bpm must be finite and positive, got -120.5"},
    {"bpm NaN",
     {{}, {}, std::numeric_limits<float>::quiet_NaN()},
     "bpm must be finite and positive, got NaN"},
    {"bpm inf",
     {{}, {}, std::numeric_limits<float>::infinity()},
     "bpm must be finite and positive, got inf"},
    {"bpm shortest f32", {{}, {}, 0.1f}, nullptr},
    {"repeated beat",
     {{0.5, 0.5}, {}, 120.0f},
     "beats must be strictly increasing, but [1] = 0.5 follows 0.5"},
    {"decreasing beat",
     {{0.0, 2.25, 1.0}, {}, 120.0f},
     "beats must be strictly increasing, but [2] = 1 follows 2.25"},
    {"negative beat", {{-1.0}, {}, 120.0f}, "beats[0] must be finite and non-negative, got -1"},
    {"infinite beat",
     {{0.0, kInf}, {}, 120.0f},
     "beats[1] must be finite and non-negative, got inf"},
    {"NaN downbeat after good beats",
     {{0.0, 1.0}, {0.0, 0.1, kNaN}, 120.0f},
     "downbeats[2] must be finite and non-negative, got NaN"},
    {"beats checked before downbeats",
     {{-kInf}, {kNaN}, 120.0f},
     "beats[0] must be finite and non-negative, got -inf"},
};

TEST(BeatGridValidate, ReportsTheFirstFailingCheck) {
  for (const GridCase& row : kGrids) {
    SCOPED_TRACE(row.what);
    const BeatGrid before = row.grid;
    auto checked = row.grid.validate();
    if (row.message == nullptr) {
      EXPECT_TRUE(checked);
      continue;
    }
    ASSERT_FALSE(checked);
    // Every failure uses the same error kind; only the message tells the checks apart.
    EXPECT_EQ(checked.error().kind(), CadrelError::Kind::InvalidBeatAnalysis);
    EXPECT_EQ(checked.error().message(), std::string("invalid beat analysis: ") + row.message);
  }
}

TEST(AnchorsBetween, PrefersDownbeatsThenBeatsThenTheLowBound) {
  const BeatGrid grid{{12.0, 14.0, 25.0}, {10.0, 20.0, 30.0}, 120.0f};
  // Downbeats at both bounds are kept, so the range is inclusive at each end.
  EXPECT_EQ(anchors_between(grid, 10.0, 30.0), (std::vector<double>{10.0, 20.0, 30.0}));
  // No downbeat lies in 10.5..19.9, so the beats 12 and 14 are used instead.
  EXPECT_EQ(anchors_between(grid, 10.5, 19.9), (std::vector<double>{12.0, 14.0}));
  EXPECT_EQ(anchors_between(grid, 20.0, 20.0), (std::vector<double>{20.0}));
  // Neither list has a value in 14.5..19, so the low bound alone is returned, as for the empty
  // grid below.
  EXPECT_EQ(anchors_between(grid, 14.5, 19.0), (std::vector<double>{14.5}));
  EXPECT_EQ(anchors_between(BeatGrid{{}, {}, 120.0f}, 10.5, 40.0), (std::vector<double>{10.5}));
}

TEST(NearestBeat, TakesTheCloserBeatAndTheEarlierOnATie) {
  const BeatGrid grid{{1.0, 2.0}, {}, 120.0f};
  // 1.5 is equally far from 1 and 2; the earlier beat wins.
  EXPECT_EQ(nearest_beat(grid, 1.5), 1.0);
  EXPECT_EQ(nearest_beat(grid, 1.6), 2.0);
  EXPECT_EQ(nearest_beat(grid, 1.4), 1.0);
  EXPECT_EQ(nearest_beat(grid, 2.0), 2.0);
  // Times outside the beats snap to the first or last beat.
  EXPECT_EQ(nearest_beat(grid, -3.0), 1.0);
  EXPECT_EQ(nearest_beat(grid, 9.0), 2.0);
  // Downbeats are not used here; a grid without beats has no nearest beat.
  EXPECT_FALSE(nearest_beat(BeatGrid{{}, {5.0}, 120.0f}, 1.0).has_value());
}

}  // namespace
}  // namespace cadrel
