#include "cadrel/analysis/level_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace cadrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Quantile, PicksTheFlooredIndexOfASortedCopy) {
  const std::vector<double> values = {3, 1, 4, 1.5, 9, 2};  // sorted: 1 1.5 2 3 4 9
  const struct {
    double q;
    double want;
  } rows[] = {
      {0.0, 1},  {0.05, 1}, {0.2, 1.5}, {0.5, 2},  // floor(5 * 0.5) = 2
      {0.85, 4}, {0.95, 4}, {1.0, 9},   {-3, 1},  {7, 9},
  };
  for (const auto& row : rows) EXPECT_EQ(quantile(values, row.q), row.want) << row.q;
  EXPECT_EQ(values, (std::vector<double>{3, 1, 4, 1.5, 9, 2}));  // input untouched
  EXPECT_EQ(quantile({}, 0.5), 0.0);
  EXPECT_EQ(quantile(std::vector<double>{42}, 0.9), 42.0);
}

TEST(Quantile, SortsByTheIeeeTotalOrder) {
  const std::vector<double> values = {kNaN, 0.0, -kInf, -0.0, -kNaN, 1.0};
  // -NaN < -inf < -0 < +0 < 1 < +NaN
  EXPECT_TRUE(std::isnan(quantile(values, 0.0)));
  EXPECT_TRUE(std::signbit(quantile(values, 0.0)));
  EXPECT_EQ(quantile(values, 0.2), -kInf);  // floor(5 * 0.2) = 1
  EXPECT_TRUE(std::signbit(quantile(values, 0.4)));
  EXPECT_EQ(quantile(values, 0.4), 0.0);
  EXPECT_FALSE(std::signbit(quantile(values, 0.6)));
  EXPECT_EQ(quantile(values, 0.8), 1.0);
  EXPECT_TRUE(std::isnan(quantile(values, 1.0)));
  EXPECT_FALSE(std::signbit(quantile(values, 1.0)));
}

TEST(LevelProfile, MeasuresQuarterSecondBlocksWithAShortLastBlock) {
  // 1000 Hz: blocks of 250 samples. 2.1 s = 8 full blocks and one of 100.
  std::vector<float> samples(2100, 0.5f);
  for (std::size_t i = 250; i < 500; ++i) samples[i] = (i % 2 == 0) ? 0.25f : -0.25f;
  for (std::size_t i = 2000; i < 2100; ++i) samples[i] = 1.0f;
  const LevelProfile profile = build_level_profile(samples, 1000.0);
  ASSERT_EQ(profile.block_levels.size(), 9u);
  EXPECT_EQ(kLevelBlockSeconds, 0.25);
  EXPECT_DOUBLE_EQ(profile.block_levels[0], 0.5);
  EXPECT_DOUBLE_EQ(profile.block_levels[1], 0.25);
  EXPECT_DOUBLE_EQ(profile.block_levels[8], 1.0);
  // sorted: 0.25, 0.5 x7, 1.0; indices floor(8 * 0.05) = 0 and floor(8 * 0.85) = 6
  EXPECT_EQ(profile.floor_level, 0.25);
  EXPECT_EQ(profile.reference_level, 0.5);
  // max(0.05, max(0.0025, min(0.65, 0.14)))
  EXPECT_DOUBLE_EQ(profile.audible_threshold, 0.28 * 0.5);
  // max(0.0015, min(0.035, 0.02))
  EXPECT_DOUBLE_EQ(profile.quiet_threshold, 0.04 * 0.5);

  // A fractional block length truncates: 262.975 samples give blocks of 262
  // (9 of them), 263 samples give 8.
  EXPECT_EQ(build_level_profile(samples, 1051.9).block_levels.size(), 9u);
  EXPECT_EQ(build_level_profile(samples, 1052.0).block_levels.size(), 8u);
}

TEST(LevelProfile, SilenceHasTheFixedThresholds) {
  const LevelProfile profile = build_level_profile(std::vector<float>(10000, 0.0f), 1000.0);
  EXPECT_EQ(profile.block_levels, std::vector<double>(40, 0.0));
  EXPECT_EQ(profile.audible_threshold, 0.0025);
  EXPECT_EQ(profile.quiet_threshold, 0.0015);
}

TEST(LevelProfile, ThresholdsFollowTheFloorAndReference) {
  // Blocks of 250 samples at 1000 Hz with a chosen level each (DC): 20 blocks,
  // so the 0.05 quantile is the 1st smallest and the 0.85 the 17th.
  const struct {
    std::vector<float> levels;
    double audible;
    double quiet;
  } rows[] = {
      // floor 0.001, reference 0.5: max(0.05, max(0.0025, min(0.0026, 0.14)))
      {{0.001f, 0.5f}, 0.05, 0.0125},
      // floor 0.02, reference 0.5: 2.6 * floor = 0.052 wins
      {{0.02f, 0.5f}, 2.6 * double{0.02f}, 0.013},
      // floor 0.0005, reference 0.01: the 0.0025 floor wins; quiet min(0.000625, 0.0004) -> 0.0015
      {{0.0005f, 0.01f}, 0.0025, 0.0015},
  };
  for (const auto& row : rows) {
    std::vector<float> samples;
    for (int b = 0; b < 20; ++b)
      samples.insert(samples.end(), 250, b < 2 ? row.levels[0] : row.levels[1]);
    const LevelProfile profile = build_level_profile(samples, 1000.0);
    EXPECT_NEAR(profile.audible_threshold, row.audible, 1e-9);
    EXPECT_NEAR(profile.quiet_threshold, row.quiet, 1e-9);
    EXPECT_LT(profile.quiet_threshold, profile.audible_threshold);
  }
}

TEST(LevelProfile, HostileRatesGiveOneBlock) {
  const std::vector<float> samples(44100, 0.5f);
  for (double rate : {1e12, 1e300, std::numeric_limits<double>::max()}) {
    const LevelProfile profile = build_level_profile(samples, rate);
    ASSERT_EQ(profile.block_levels.size(), 1u) << rate;
    EXPECT_DOUBLE_EQ(profile.block_levels[0], 0.5);
  }
}

}  // namespace
}  // namespace cadrel
