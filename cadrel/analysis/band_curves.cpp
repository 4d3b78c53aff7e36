/*
 * Scales a spectral band series by its 0.85 quantile and samples it at each time of the
 * energy-curve grid, giving one output point per grid point.
 */
#include "cadrel/analysis/band_curves.h"

#include <cmath>

namespace cadrel {

std::vector<EnergyPoint> band_curve_on_grid(std::span<const EnergyPoint> grid,
                                            std::span<const SpectralPoint> series) {
  std::vector<double> values;
  values.reserve(series.size());
  for (const SpectralPoint& point : series) values.push_back(point.value);
  const double reference = quantile(values, 0.85);

  std::vector<EnergyPoint> curve;
  curve.reserve(grid.size());
  // The cursor carries over from one grid point to the next, so each nearest-index search resumes
  // from the last match.
  std::size_t cursor = 0;
  for (const EnergyPoint& point : grid) {
    double value = 0.0;
    if (!series.empty()) {
      cursor = nearest_series_index(series, cursor, point.time);
      // For example, a value of 3 against a reference of 2 gives 1.5, and a value of 4 is also
      // clamped to 1.5.
      if (point.energy > 0.1 && reference > 1e-9)
        value = std::fmin(1.5, std::fmax(0.0, series[cursor].value / reference));
    }
    curve.push_back({point.time, value});
  }
  return curve;
}

}  // namespace cadrel
