/*
 * Rounds a TrackAnalysis to four decimals in place, field by field, before it is converted to
 * JavaScript. The anonymous-namespace helpers cover three cases: plain number lists, energy curves
 * and mix candidates, and fixed groups of fields given as pointers. round_track_analysis ties them
 * together for the scalars, the lists and the per-element records.
 */
#include "audio_addon/analysis_rounding.h"

#include <cmath>
#include <vector>

namespace lumbra::audio {

namespace {

void round_all(std::vector<double>& values) {
  for (double& value : values) value = round_to_four_decimals(value);
}

void round_all(std::vector<cadrel::EnergyPoint>& points) {
  for (auto& point : points) {
    point.time = round_to_four_decimals(point.time);
    point.energy = round_to_four_decimals(point.energy);
  }
}

void round_all(std::vector<cadrel::MixCandidate>& candidates) {
  for (auto& candidate : candidates) {
    candidate.time = round_to_four_decimals(candidate.time);
    candidate.score = round_to_four_decimals(candidate.score);
  }
}

// Pointers let a fixed group of fields, even from different structs, round in one call. Each
// pointer must point at a live double.
void round_each(std::initializer_list<double*> values) {
  for (double* value : values) *value = round_to_four_decimals(*value);
}

}  // namespace

double round_to_four_decimals(double value) {
  // Example: 1.23456 scales to 12345.6, rounds to 12346 and divides back to 1.2346.
  const double scaled = value * 10000.0;
  // The check is made on the product, not the input, so a finite input whose product overflows
  // comes back unchanged instead of as infinity.
  if (!std::isfinite(scaled)) return value;
  return std::round(scaled) / 10000.0;
}

void round_track_analysis(cadrel::TrackAnalysis& a) {
  round_each({&a.duration,           &a.bpm,
              &a.beat_interval,      &a.first_beat,
              &a.beat_confidence,    &a.key_confidence,
              &a.audible_start_time, &a.pickup_time,
              &a.pickup_confidence,  &a.mix_in_time,
              &a.mix_in_confidence,  &a.intro_end_time,
              &a.outro_start_time,   &a.content_end_time,
              &a.mix_out_time,       &a.loudness_lufs,
              &a.peak_dbfs,          &a.dynamic_range_db,
              &a.vocal_probability,  &a.instrumental_probability,
              &a.meter.confidence});
  // Phrases, feature frames and boundary candidates have no round_all overload, so their number
  // fields are listed out in the loops below.
  round_all(a.beats);
  round_all(a.downbeats);
  round_all(a.phrase_boundaries);
  round_all(a.chroma);
  round_all(a.vocal_activity_mask);
  // Only start, end and confidence are numbers; the phrase type is text and stays as it is.
  for (auto& phrase : a.phrases) round_each({&phrase.start, &phrase.end, &phrase.confidence});
  round_all(a.energy_curve);
  round_all(a.low_energy_curve);
  round_all(a.mid_energy_curve);
  round_all(a.high_energy_curve);
  round_all(a.mix_in_candidates);
  round_all(a.mix_out_candidates);
  for (auto& f : a.transition_feature_frames)
    round_each({&f.time, &f.energy, &f.low, &f.mid, &f.high, &f.vocal, &f.novelty,
                &f.transient_density, &f.stability});
  for (auto& b : a.structural_boundary_candidates)
    round_each({&b.time, &b.observed_time, &b.confidence, &b.novelty_peak, &b.energy_delta,
                &b.low_delta, &b.vocal_delta, &b.stability_before, &b.stability_after,
                &b.downbeat_distance});
}

}  // namespace lumbra::audio
