// The spectral frame pass of the track analysis: 4096-point frames, 0.65 s
// apart, over the analysed span. Each accepted frame yields three band sums,
// a flux value, a flatness and a vocal-likeness, and feeds the chroma.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cadrel/error.h"

namespace cadrel {

struct AnalysisFrontends;

// One value of a per-frame series at the frame centre, seconds from the
// first sample.
struct SpectralPoint {
  double time = 0.0;
  double value = 0.0;
};

struct SpectralSummary {
  // One entry per accepted frame, in time order; all five share their times.
  std::vector<SpectralPoint> low_series;
  std::vector<SpectralPoint> mid_series;
  std::vector<SpectralPoint> high_series;
  std::vector<SpectralPoint> flux_series;
  std::vector<SpectralPoint> vocal_series;
  std::int32_t accepted_frames = 0;
  double low_total = 0.0;
  double mid_total = 0.0;
  double high_total = 0.0;
  double flatness_total = 0.0;
  std::array<double, 12> chroma{};  // raw accumulators, index 0 = C
  double weight_total = 0.0;        // above 0 exactly when a frame was accepted
};

// Logistic vocal-likeness of a band balance: the mid band's share raises it,
// the low band's share lowers it, flatness raises it. In 0..1.
double vocal_score(double low, double mid, double high, double flatness);

// Runs the frame pass over samples [start, end) with the spectral frontend
// (its previous-magnitude buffer is cleared first). A span shorter than one
// frame, or reversed, gives an empty summary. A transform failure is returned.
Result<SpectralSummary> spectral_frame_pass(std::span<const float> samples, double sample_rate,
                                            std::uint64_t start, std::uint64_t end,
                                            AnalysisFrontends& frontends);

// Moves a forward cursor over `series` to the entry nearest to `time`: it
// advances only while the next entry is strictly closer, so a tie keeps the
// earlier entry. Start with cursor 0 and carry it over between ascending
// times. `series` must not be empty.
std::size_t nearest_series_index(std::span<const SpectralPoint> series, std::size_t cursor,
                                 double time);

}  // namespace cadrel
