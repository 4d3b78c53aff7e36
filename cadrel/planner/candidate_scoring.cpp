/*
 * Rates one candidate transition. Window features are measured over each track's source span. Nine
 * sub-scores come from beat and downbeat proximity, tempo ratios, band shares and centroids,
 * levels and slopes, onset densities and length. The total is their weighted sum divided by the
 * sum of the weights. Each helper in the anonymous namespace yields one sub-score, and
 * choose_strategy turns the spectral sub-score and the same features into a blend.
 */
#include "cadrel/planner/candidate_scoring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace cadrel {

namespace {

// A ratio band whose span is at or below this counts as empty, and the score drops to the bottom
// of the band instead of dividing.
constexpr float kSpanEpsilon = 1.1920929e-7f;  // 2^-23

float clamp_unit(float value) { return std::fmin(std::fmax(value, 0.0f), 1.0f); }

// max(1 - d / h, 0) for the distance d from a start to a grid time, h half a
// beat; 0 when h is not positive.
float proximity(double distance, double half_beat) {
  // The negated test also sends a NaN or negative half beat to 0. With h at 0.25 s, a distance of
  // 0.1 s gives 0.6, and 0.25 s or more gives 0.
  if (!(half_beat > 0.0)) return 0.0f;
  return static_cast<float>(std::fmax(1.0 - distance / half_beat, 0.0));
}

float side_beat_alignment(const BeatGrid& grid, double start, double half_beat) {
  const std::optional<double> beat = nearest_beat(grid, start);
  if (!beat) return 0.0f;
  return proximity(std::fabs(start - *beat), half_beat);
}

struct NearestDownbeat {
  double time;
  std::uint64_t index;
};

// As nearest_beat, on the downbeats, keeping the index; ties go to the
// earlier downbeat. `downbeats` must not be empty.
NearestDownbeat nearest_downbeat_with_index(const std::vector<double>& downbeats, double t) {
  // This is a binary search, so the downbeats must be sorted ascending.
  const auto after = std::lower_bound(downbeats.begin(), downbeats.end(), t);
  if (after == downbeats.begin()) return {downbeats.front(), 0};
  const auto index = static_cast<std::uint64_t>(after - downbeats.begin());
  if (after == downbeats.end()) return {downbeats.back(), index - 1};
  const double before = *(after - 1);
  if (t - before <= *after - t) return {before, index - 1};
  return {*after, index};
}

// Proximity to the nearest downbeat, weighted by where that downbeat sits in
// its phrase: 1 at a phrase start, 0.7 half way through an even phrase, 0.4
// elsewhere. 0.5 without downbeats.
float side_phrase_value(const BeatGrid& grid, const SpectralProfile& profile, double start,
                        double half_beat) {
  if (grid.downbeats.empty()) return 0.5f;
  const NearestDownbeat nearest = nearest_downbeat_with_index(grid.downbeats, start);
  const float near = proximity(std::fabs(nearest.time - start), half_beat);
  // A phrase length of 0 counts as 1, which makes every downbeat a phrase start.
  const std::uint64_t phrase = std::max<std::uint32_t>(profile.bars_per_phrase, 1);
  // With 8 bars per phrase, downbeat index 12 is position 4, half way, so its factor is 0.7. Index
  // 16 gives 1.0 and index 13 gives 0.4.
  const std::uint64_t position = nearest.index % phrase;
  float factor = 0.4f;
  if (position == 0)
    factor = 1.0f;
  else if (phrase % 2 == 0 && position == phrase / 2)
    factor = 0.7f;
  return near * factor;
}

float phrase_alignment(const PlannerInputs& inputs, const TransitionCandidate& candidate,
                       double outgoing_half_beat, double incoming_half_beat) {
  const float outgoing = side_phrase_value(inputs.outgoing_grid, inputs.outgoing_profile,
                                           candidate.outgoing_start, outgoing_half_beat);
  const float incoming = side_phrase_value(inputs.incoming_grid, inputs.incoming_profile,
                                           candidate.incoming_start, incoming_half_beat);
  // A length of whole outgoing phrases earns the larger bonus. The phrase
  // length in beats is taken in 64 bits so that it cannot wrap.
  const std::uint64_t phrase_beats =
      static_cast<std::uint64_t>(inputs.outgoing_profile.bars_per_phrase) *
      inputs.outgoing_profile.beats_per_bar;
  // With 4 bars of 4 beats, phrase_beats is 16, so 32 beats earn 0.3 and 24 beats earn 0.12. A
  // zero phrase length skips the modulo and takes 0.12.
  const float bonus = phrase_beats != 0 && candidate.beats % phrase_beats == 0 ? 0.3f : 0.12f;
  // Tops out at 1.0 with the larger bonus and at 0.82 with the smaller one.
  return 0.7f * (outgoing + incoming) / 2.0f + bonus;
}

float tempo_compatibility(const TransitionConfig& config, const TransitionCandidate& candidate) {
  if (!candidate.stretched) return 0.35f;
  const float deviation = std::fmax(std::fabs(candidate.outgoing_ratio - 1.0f),
                                    std::fabs(candidate.incoming_ratio - 1.0f));
  const float preferred = config.preferred_ratio_deviation;
  const float acceptable = config.acceptable_ratio_deviation;
  const float maximum = config.max_ratio_deviation;
  // The score falls linearly from 1 at the preferred deviation to 0.6 at the acceptable one and to
  // 0.2 at the maximum, then drops to 0. With preferred 0.02, acceptable 0.06 and deviation 0.04,
  // u is 0.5 and the score is 0.8.
  if (deviation <= preferred) return 1.0f;
  if (deviation <= acceptable) {
    const float span = acceptable - preferred;
    const float u = span > kSpanEpsilon ? clamp_unit((deviation - preferred) / span) : 1.0f;
    return 1.0f - 0.4f * u;
  }
  if (deviation <= maximum) {
    const float span = maximum - acceptable;
    const float u = span > kSpanEpsilon ? clamp_unit((deviation - acceptable) / span) : 1.0f;
    return 0.6f - 0.4f * u;
  }
  return 0.0f;
}

float spectral_compatibility(const WindowFeatures& outgoing, const WindowFeatures& incoming) {
  // Sum of the band-share gaps. It is halved and capped at 1 below, so shares that sum to 1 on
  // both sides map onto 0..1.
  const float distance = std::fabs(outgoing.low_share - incoming.low_share) +
                         std::fabs(outgoing.mid_share - incoming.mid_share) +
                         std::fabs(outgoing.high_share - incoming.high_share);
  float brightness = 0.5f;
  // A centroid at or below 1 leaves brightness at the neutral 0.5. Otherwise each octave between
  // the centroids costs 0.5: 1000 against 2000 gives 0.5, and a two-octave gap gives 0.
  if (outgoing.centroid > 1.0f && incoming.centroid > 1.0f)
    brightness =
        1.0f - std::fmin(0.5f * std::fabs(std::log2(outgoing.centroid / incoming.centroid)), 1.0f);
  return 0.5f * (1.0f - std::fmin(distance / 2.0f, 1.0f)) + 0.5f * brightness;
}

}  // namespace

TransitionStrategy choose_strategy(const TransitionConfig& config,
                                   const TransitionCandidate& candidate,
                                   float spectral_compatibility, const WindowFeatures& outgoing,
                                   const WindowFeatures& incoming) {
  // Duration is tested first, so a short candidate is a short fade whatever its stretch or
  // spectra.
  if (candidate.duration <= config.short_fade_max_duration) return TransitionStrategy::ShortFade;
  const bool spectra_clash = spectral_compatibility < config.filtered_blend_threshold;
  if (!candidate.stretched)
    return spectra_clash ? TransitionStrategy::FilteredBlend
                         : TransitionStrategy::EqualPowerCrossfade;
  // Checked before the clash test, so two bass-heavy stretched windows get a bass swap even when
  // their spectra clash.
  if (outgoing.low_share >= config.bass_swap_low_share &&
      incoming.low_share >= config.bass_swap_low_share)
    return TransitionStrategy::BassSwap;
  return spectra_clash ? TransitionStrategy::FilteredBlend
                       : TransitionStrategy::BeatmatchedCrossfade;
}

ScoredCandidate score_candidate(const TransitionConfig& config, const PlannerInputs& inputs,
                                const TransitionCandidate& candidate) {
  const double outgoing_end =
      candidate.outgoing_start + static_cast<double>(candidate.outgoing_ratio) * candidate.duration;
  const double incoming_end =
      candidate.incoming_start + static_cast<double>(candidate.incoming_ratio) * candidate.duration;
  const WindowFeatures outgoing =
      compute_window_features(inputs.outgoing_profile.frames, candidate.outgoing_start,
                              outgoing_end, config.onset_threshold);
  const WindowFeatures incoming =
      compute_window_features(inputs.incoming_profile.frames, candidate.incoming_start,
                              incoming_end, config.onset_threshold);
  // Half a beat in seconds is 30 / bpm, for example 0.25 s at 120 bpm.
  const double outgoing_half_beat = 30.0 / static_cast<double>(inputs.outgoing_grid.bpm);
  const double incoming_half_beat = 30.0 / static_cast<double>(inputs.incoming_grid.bpm);

  ScoredCandidate scored;
  scored.beat_alignment =
      (side_beat_alignment(inputs.outgoing_grid, candidate.outgoing_start, outgoing_half_beat) +
       side_beat_alignment(inputs.incoming_grid, candidate.incoming_start, incoming_half_beat)) /
      2.0f;
  scored.phrase_alignment =
      phrase_alignment(inputs, candidate, outgoing_half_beat, incoming_half_beat);
  scored.tempo_compatibility = tempo_compatibility(config, candidate);
  scored.spectral_compatibility = spectral_compatibility(outgoing, incoming);
  // A level gap of 12 dB or more scores 0; a 3 dB gap scores 0.75.
  scored.loudness_compatibility =
      1.0f - std::fmin(std::fabs(outgoing.level_db - incoming.level_db) / 12.0f, 1.0f);
  // A rising outgoing level or a falling incoming level works against the
  // handover.
  scored.energy_flow = (1.0f / (1.0f + std::fmax(outgoing.level_slope, 0.0f) / 6.0f) +
                        1.0f / (1.0f + std::fmax(-incoming.level_slope, 0.0f) / 6.0f)) /
                       2.0f;
  // Densities of 0.5 on both sides make 4 times their product equal 1, so the score is 0. Either
  // side at 0 gives 1.
  scored.transient_overlap =
      1.0f - clamp_unit(4.0f * outgoing.onset_density * incoming.onset_density);
  // Uses the smaller low share: both sides at 0.7 or more score 0, and a weaker side at 0.35
  // scores 0.5.
  scored.bass_clash = 1.0f - clamp_unit(std::fmin(outgoing.low_share, incoming.low_share) / 0.7f);
  // Both counts are raised to at least 1 so the log stays finite. Each halving or doubling away
  // from the preferred length costs 0.5, so 16 beats against a preferred 32 score 0.5.
  const float beats = static_cast<float>(std::max<std::uint32_t>(candidate.beats, 1));
  const float preferred = static_cast<float>(std::max<std::uint32_t>(config.preferred_beats, 1));
  scored.duration_preference =
      1.0f - std::fmin(0.5f * std::fabs(std::log2(beats / preferred)), 1.0f);

  const ScoringWeights& w = config.weights;
  const float weighted =
      w.beat_alignment * scored.beat_alignment + w.phrase_alignment * scored.phrase_alignment +
      w.tempo_compatibility * scored.tempo_compatibility +
      w.spectral_compatibility * scored.spectral_compatibility +
      w.loudness_compatibility * scored.loudness_compatibility +
      w.energy_flow * scored.energy_flow + w.transient_overlap * scored.transient_overlap +
      w.bass_clash * scored.bass_clash + w.duration_preference * scored.duration_preference;
  const float weight_sum = w.beat_alignment + w.phrase_alignment + w.tempo_compatibility +
                           w.spectral_compatibility + w.loudness_compatibility + w.energy_flow +
                           w.transient_overlap + w.bass_clash + w.duration_preference;
  // The division makes the total a weighted mean of the sub-scores, so only the ratios between the
  // weights matter.
  scored.total = weighted / weight_sum;
  scored.candidate = candidate;
  scored.strategy =
      choose_strategy(config, candidate, scored.spectral_compatibility, outgoing, incoming);
  return scored;
}

}  // namespace cadrel
