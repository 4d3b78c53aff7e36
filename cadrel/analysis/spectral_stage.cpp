/*
 * Converts the analysis's audible start and content end times into sample indices and runs the
 * spectral frame pass over that span. It then derives chroma, key, vocal and instrumental
 * probabilities, band curves on the energy curve's grid and the vocal activity mask, all from the
 * one summary. Because the frame pass runs first, a transform failure returns before any field of
 * `analysis` is written.
 */
#include "cadrel/analysis/spectral_stage.h"

#include <algorithm>
#include <cmath>

#include "cadrel/analysis/band_curves.h"
#include "cadrel/analysis/key_detection.h"
#include "cadrel/analysis/vocal_activity.h"
#include "cadrel/saturating.h"

namespace cadrel {

Result<SpectralSummary> run_spectral_stage(std::span<const float> samples, double sample_rate,
                                           AnalysisFrontends& frontends, TrackAnalysis& analysis) {
  const std::uint64_t count = samples.size();
  const std::uint64_t start =
      std::min(count, saturating_u64(analysis.audible_start_time * sample_rate));
  const std::uint64_t end =
      std::min(count, saturating_u64(analysis.content_end_time * sample_rate));
  // A reversed or too-short span is not an error here; the pass returns an empty summary.
  auto summary = spectral_frame_pass(samples, sample_rate, start, end, frontends);
  if (!summary) return std::unexpected(std::move(summary.error()));

  const std::array<double, 12> chroma = normalize_chroma(summary->chroma);
  analysis.chroma.assign(chroma.begin(), chroma.end());
  KeyEstimate key = detect_key(chroma, summary->weight_total);
  analysis.key = std::move(key.key);
  analysis.key_confidence = key.confidence;

  analysis.vocal_probability = track_vocal_probability(*summary);
  // The clamp keeps the complement inside 0..1 whatever value the vocal probability holds.
  analysis.instrumental_probability =
      std::fmin(1.0, std::fmax(0.0, 1.0 - analysis.vocal_probability));

  analysis.low_energy_curve = band_curve_on_grid(analysis.energy_curve, summary->low_series);
  analysis.mid_energy_curve = band_curve_on_grid(analysis.energy_curve, summary->mid_series);
  analysis.high_energy_curve = band_curve_on_grid(analysis.energy_curve, summary->high_series);
  analysis.vocal_activity_mask =
      vocal_activity_mask(analysis.energy_curve, summary->vocal_series, analysis.vocal_probability);
  return summary;
}

}  // namespace cadrel
