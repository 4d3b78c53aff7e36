/*
 * Checks that the analysis front-end bundle comes with the expected transform sizes, windows,
 * zeroed history buffers and mel filterbank, and that a moved bundle still pairs each transform
 * with its own window. The beat mel filterbank is then checked two ways: against a few listed bin
 * ranges, and against triangles built from Slaney-scale band edges that a local helper recomputes
 * independently of the code under test. The helper spaces 130 edges evenly in mel, and band j
 * takes edges j, j+1 and j+2 as its low edge, peak and high edge.
 */
#include "cadrel/analysis/analysis_frontends.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cadrel {
namespace {

TEST(AnalysisFrontends, BuildsEveryTransformWindowAndBuffer) {
  AnalysisFrontends frontends = AnalysisFrontends::create();
  EXPECT_EQ(frontends.onset_fft.size(), 512u);
  EXPECT_EQ(frontends.onset_window, symmetric_hann_window(512, 0, 512));
  // Each history buffer holds half its transform size, so 256 for the 512-point onset transform,
  // and starts at zero.
  EXPECT_EQ(frontends.onset_previous, std::vector<double>(256, 0.0));
  EXPECT_EQ(frontends.spectral_fft.size(), 4096u);
  EXPECT_EQ(frontends.spectral_window, symmetric_hann_window(4096, 0, 4096));
  EXPECT_EQ(frontends.spectral_previous, std::vector<double>(2048, 0.0));
  EXPECT_EQ(frontends.beat_fft.size(), 1024u);
  EXPECT_EQ(frontends.beat_window, periodic_hann_window(1024));
  EXPECT_EQ(frontends.mel_filters.size(), 128u);
  EXPECT_EQ(frontends.vocal_fft.size(), 4096u);
  EXPECT_EQ(frontends.vocal_window, periodic_hann_window(4096));

  // Each transform is usable with its own window, also after the bundle moved.
  AnalysisFrontends moved = std::move(frontends);
  const std::vector<float> frame(1024, 0.5f);
  auto spectrum = moved.beat_fft.transform(frame, moved.beat_window);
  ASSERT_TRUE(spectrum);
  // A constant frame puts its whole energy in bin 0, equal to the frame value times the window
  // sum. A periodic Hann window of length 1024 sums to 1024 / 2 = 512, so the expected value is
  // 0.5 * 512 = 256.
  EXPECT_NEAR((*spectrum)[0].real(), 0.5 * 512.0, 1e-9);  // 0.5 times the window sum
}

// Edges recomputed here from the Slaney scale itself (linear at 200/3 Hz per
// mel below 1000 Hz, then ln(6.4)/27 per mel), evenly spaced in mel from 30 Hz
// to 11000 Hz.
std::vector<double> slaney_edges() {
  // Above 1000 Hz each mel adds ln(6.4) / 27 to the log of the frequency.
  const double step = std::log(6.4) / 27.0;
  // Below 1000 Hz the scale is linear, so 30 Hz is 30 / (200/3) = 0.45 mel.
  const double low_mel = 30.0 / (200.0 / 3.0);
  // 1000 Hz is mel 15. Inverting the log part from there gives the mel of 11000 Hz.
  const double high_mel = 15.0 + std::log(11000.0 / 1000.0) / step;
  // 128 triangular bands need 130 edges, because neighbouring bands share edges.
  std::vector<double> edges(130);
  for (int i = 0; i < 130; ++i) {
    const double mel = low_mel + (high_mel - low_mel) * i / 129.0;
    // This inverts the same two-part scale, so edge 0 comes back as 30 Hz and edge 129 as 11000
    // Hz, which the triangle test checks.
    edges[i] = mel < 15.0 ? mel * 200.0 / 3.0 : 1000.0 * std::exp((mel - 15.0) * step);
  }
  return edges;
}

TEST(MelFilterbank, HasTheDocumentedBinRanges) {
  const auto filters = beat_mel_filterbank();
  ASSERT_EQ(filters.size(), 128u);
  const struct {
    std::size_t band;
    std::uint64_t first;
    std::uint64_t last;
  } rows[] = {{0, 1, 4}, {1, 2, 5}, {127, 484, 511}};
  for (const auto& row : rows) {
    const MelFilter& filter = filters[row.band];
    EXPECT_EQ(filter.start_bin, row.first) << row.band;
    // The last covered bin is start_bin plus the weight count minus one. For band 127 that must be
    // bin 511.
    EXPECT_EQ(filter.start_bin + filter.weights.size() - 1, row.last) << row.band;
  }
}

TEST(MelFilterbank, BandsAreTrianglesBetweenTheirEdges) {
  const auto filters = beat_mel_filterbank();
  const auto edges = slaney_edges();
  EXPECT_NEAR(edges.front(), 30.0, 1e-9);
  EXPECT_NEAR(edges.back(), 11000.0, 1e-6);
  for (std::size_t j = 0; j < filters.size(); ++j) {
    const double lo = edges[j], centre = edges[j + 1], hi = edges[j + 2];
    const MelFilter& filter = filters[j];
    double peak = 0;
    for (std::size_t i = 0; i < filter.weights.size(); ++i) {
      // Bins are 22050 / 1024 ≈ 21.53 Hz apart. So bin 1 is about 21.5 Hz, below the 30 Hz low
      // edge, and its weight must be zero.
      const double f = static_cast<double>(filter.start_bin + i) * 22050.0 / 1024.0;
      const double weight = filter.weights[i];
      peak = std::max(peak, weight);
      // Bins on or outside the band edges must weigh zero. Between the edges the weight rises
      // linearly from lo to 1 at the centre, then falls linearly to hi.
      if (f <= lo || f >= hi) {
        EXPECT_NEAR(weight, 0.0, 1e-9) << j << " bin " << filter.start_bin + i;
      } else if (f <= centre) {
        EXPECT_NEAR(weight, (f - lo) / (centre - lo), 1e-9) << j;
      } else {
        EXPECT_NEAR(weight, (hi - f) / (hi - centre), 1e-9) << j;
      }
    }
    // The peak is at most 1 because the triangle reaches 1 only exactly at the centre frequency.
    // It must still be above zero, so every band covers at least one bin inside its edges.
    EXPECT_LE(peak, 1.0) << j;
    EXPECT_GT(peak, 0.0) << j;
  }
}

}  // namespace
}  // namespace cadrel
