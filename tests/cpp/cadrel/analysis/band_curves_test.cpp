#include "cadrel/analysis/band_curves.h"

#include <gtest/gtest.h>

#include <vector>

namespace cadrel {
namespace {

std::vector<double> energies(const std::vector<EnergyPoint>& curve) {
  std::vector<double> values;
  for (const EnergyPoint& point : curve) values.push_back(point.energy);
  return values;
}

TEST(BandCurveOnGrid, KeepsTheGridTimesAndIsZeroWithoutASeries) {
  const std::vector<EnergyPoint> grid = {{0.0, 1.0}, {0.5, 1.0}, {1.0, 0.0}};
  const std::vector<EnergyPoint> curve = band_curve_on_grid(grid, {});
  ASSERT_EQ(curve.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(curve[i].time, grid[i].time);
    EXPECT_EQ(curve[i].energy, 0.0);
  }
  EXPECT_TRUE(band_curve_on_grid({}, std::vector<SpectralPoint>{{0.0, 1.0}}).empty());
}

TEST(BandCurveOnGrid, TakesTheNearestEntryRelativeToTheUpperQuantile) {
  // Ten values 1..10: the 0.85 quantile is element floor(9 * 0.85) = 7, the value 8.
  std::vector<SpectralPoint> series;
  for (int i = 0; i < 10; ++i) series.push_back({1.0 * i, i + 1.0});
  const std::vector<EnergyPoint> grid = {
      {0.0, 1.0},        // entry 0: 1/8
      {0.5, 1.0},        // halfway between 0 and 1: the earlier, 1/8
      {0.6, 1.0},        // entry 1: 2/8
      {4.0, 0.1},        // energy at the floor: 0
      {5.0, 0.1000001},  // just above: 6/8
      {9.2, 1.0},        // entry 9: 10/8
      {20.0, 1.0},       // past the end: the last entry
  };
  const std::vector<double> expected = {0.125, 0.125, 0.25, 0.0, 0.75, 1.25, 1.25};
  EXPECT_EQ(energies(band_curve_on_grid(grid, series)), expected);
}

TEST(BandCurveOnGrid, ClampsAndIgnoresANegligibleReference) {
  const std::vector<EnergyPoint> grid = {{0.0, 1.0}, {1.0, 1.0}};
  // The quantile is the smaller value (index floor(1 * 0.85) = 0): 1 and 3 → 1, 1.5.
  EXPECT_EQ(energies(band_curve_on_grid(grid, std::vector<SpectralPoint>{{0.0, 1.0}, {1.0, 3.0}})),
            (std::vector<double>{1.0, 1.5}));
  EXPECT_EQ(energies(band_curve_on_grid(grid, std::vector<SpectralPoint>{{0.0, 1e-9}, {1.0, 5.0}})),
            (std::vector<double>{0.0, 0.0}));
}

}  // namespace
}  // namespace cadrel
