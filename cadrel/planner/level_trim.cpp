/*
 * Measures the loudness of both transition windows at the output channel count. When loudness
 * matching is on and the difference exceeds the tolerance, it attenuates the louder side by that
 * difference, capped at the maximum trim.
 */
#include "cadrel/planner/level_trim.h"

#include <cmath>

#include "cadrel/analysis/window_loudness.h"

namespace cadrel {

Result<LevelTrims> measure_level_trims(const TrimWindow& outgoing, const TrimWindow& incoming,
                                       std::uint64_t output_channels,
                                       const TransitionConfig& config) {
  Result<WindowLoudness> outgoing_loudness =
      measure_window_loudness(outgoing.audio, outgoing.start, outgoing.span, output_channels);
  if (!outgoing_loudness) return std::unexpected(std::move(outgoing_loudness.error()));
  Result<WindowLoudness> incoming_loudness =
      measure_window_loudness(incoming.audio, incoming.start, incoming.span, output_channels);
  if (!incoming_loudness) return std::unexpected(std::move(incoming_loudness.error()));

  LevelTrims trims;
  const float difference = outgoing_loudness->loudness - incoming_loudness->loudness;
  // A non-finite difference leaves both gains at their defaults.
  if (std::isfinite(difference) && config.match_loudness &&
      std::fabs(difference) > config.loudness_tolerance_db) {
    // For example, an outgoing side 3 dB louder, with a tolerance of 1 and a cap of 2, gets -2 dB
    // while the incoming gain keeps its default.
    const float trim = -std::fmin(std::fabs(difference), config.max_loudness_trim_db);
    (difference > 0.0f ? trims.outgoing_gain_db : trims.incoming_gain_db) = trim;
  }
  return trims;
}

}  // namespace cadrel
