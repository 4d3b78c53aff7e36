/*
 * Supplies the default configuration and checks a TransitionConfig field by field in a fixed
 * order, returning the first broken rule as UnsupportedConfiguration. Range checks are written as
 * negated valid ranges so that NaN settings fail them.
 */
#include "cadrel/engine/transition_config.h"

#include <algorithm>

#include "cadrel/format.h"

namespace cadrel {
namespace {

// A frame this long (about 24 s at 44.1 kHz) is far beyond any spectral
// profile; larger sizes would only make the analyzer's buffers exhaust memory.
constexpr std::uint64_t kLargestFftSize = std::uint64_t{1} << 20;

Result<void> refuse(std::string message) {
  return std::unexpected(CadrelError::unsupported_configuration(std::move(message)));
}

}  // namespace

TransitionConfig default_transition_config(bool diagnostics) {
  TransitionConfig config;
  config.diagnostics = diagnostics;
  return config;
}

Result<void> validate_transition_config(const TransitionConfig& config) {
  const std::uint64_t fft_size = config.fft_size;
  // A power of two has a single set bit, so n & (n - 1) is 0: 2048 & 2047 is 0, while 3000 & 2999
  // is not. The lower bound of 64 also refuses 0.
  if (fft_size < 64 || (fft_size & (fft_size - 1)) != 0)
    return refuse(format_text("fft_size must be a power of two >= 64, got {}", fft_size));
  if (fft_size > kLargestFftSize)
    return refuse(format_text("fft_size must be at most {}, got {}", kLargestFftSize, fft_size));
  // A hop may equal fft_size, so that frames touch without overlapping, but it may not exceed it.
  if (config.hop_size < 1 || config.hop_size > fft_size)
    return refuse(format_text("hop_size must be in 1..={}, got {}", fft_size, config.hop_size));
  // Written as "not (valid)" so that NaN settings fail too.
  if (!(config.bass_crossover_hz > 0.0f && config.mid_crossover_hz > config.bass_crossover_hz))
    return refuse("bass_crossover_hz must be positive and below mid_crossover_hz");
  if (config.bars_per_phrase == 0) return refuse("bars_per_phrase must be non-zero");
  // A NaN on either side fails this, as does a min_duration equal to max_duration.
  if (!(0.0 < config.min_duration && config.min_duration < config.max_duration))
    return refuse("require 0 < min_duration < max_duration");
  if (config.allowed_beat_lengths.empty() ||
      std::ranges::find(config.allowed_beat_lengths, 0u) != config.allowed_beat_lengths.end())
    return refuse("allowed_beat_lengths must be non-empty and contain no zeroes");
  if (config.max_anchors == 0 || config.max_candidates == 0)
    return refuse("max_anchors and max_candidates must be non-zero");
  if (!(config.outgoing_search_window > 0.0 && config.incoming_search_window > 0.0))
    return refuse("search windows must be positive");
  const float preferred = config.preferred_ratio_deviation;
  const float acceptable = config.acceptable_ratio_deviation;
  const float largest = config.max_ratio_deviation;
  // The three deviations must be ordered and stay below 1; the defaults 0.04, 0.08 and 0.12 pass.
  if (!(0.0f < preferred && preferred <= acceptable && acceptable <= largest && largest < 1.0f))
    return refuse("require 0 < preferred <= acceptable <= max ratio deviation < 1");
  if (config.filters.update_interval == 0)
    return refuse("filters.update_interval must be non-zero");
  if (!(config.filters.q > 0.0f)) return refuse("filters.q must be positive");
  const ScoringWeights& w = config.weights;
  // Only the sum has to be positive, so a single weight may be zero or negative. The defaults sum
  // to 8.2; a NaN weight makes the sum NaN and fails.
  float weight_sum = 0.0f;
  for (float weight : {w.beat_alignment, w.phrase_alignment, w.tempo_compatibility,
                       w.spectral_compatibility, w.loudness_compatibility, w.energy_flow,
                       w.transient_overlap, w.bass_clash, w.duration_preference})
    weight_sum += weight;
  if (!(weight_sum > 0.0f)) return refuse("scoring weights must sum to a positive value");
  // An absent rate skips this check, and a rate of 0 is refused here like any rate under 8000.
  if (config.output_sample_rate && *config.output_sample_rate < 8000)
    return refuse("output_sample_rate must be at least 8000 Hz");
  return ok();
}

}  // namespace cadrel
