/*
 * Picks which of every four beats starts a bar, and rates how sure the beat grid is.
 * choose_downbeat_phase scores the four bar phases on the onset envelopes at the beat times;
 * beat_confidence combines the chosen lag's score, its best rival's score and the phase score.
 */
#include "cadrel/analysis/downbeats.h"

#include <algorithm>

#include "cadrel/analysis/beat_tracking.h"

namespace cadrel {

std::uint64_t choose_downbeat_phase(std::span<const double> beat_times,
                                    const OnsetEnvelopes& envelopes) {
  // Only the first beats vote. A phase with no beat in range counts 0 and scores 0.
  const std::uint64_t scored = std::min<std::uint64_t>(kDownbeatScoredBeats, beat_times.size());
  const double fr = envelopes.frame_rate;
  double scores[4] = {};
  for (std::uint64_t phase = 0; phase < 4; ++phase) {
    double low = 0.0;
    double full = 0.0;
    std::uint64_t count = 0;
    for (std::uint64_t beat = phase; beat < scored; beat += 4) {
      // Beat times in seconds become fractional onset frames.
      const double x = beat_times[beat] * fr;
      low += envelope_at(envelopes.low_band, x);
      full += envelope_at(envelopes.full_band, x);
      ++count;
    }
    // The low band counts fully and the full band at 0.4, averaged per voting beat.
    scores[phase] = (low + 0.4 * full) / static_cast<double>(std::max<std::uint64_t>(1, count));
  }
  // The lowest phase wins ties.
  std::uint64_t best_phase = 0;
  for (std::uint64_t phase = 1; phase < 4; ++phase)
    if (scores[phase] > scores[best_phase]) best_phase = phase;
  return best_phase;
}

double beat_confidence(const TempoEstimate& tempo, double phase_score) {
  const auto score_at = [&](std::int64_t lag) {
    return lag >= 0 && static_cast<std::uint64_t>(lag) < tempo.lag_scores.size()
               ? tempo.lag_scores[static_cast<std::size_t>(lag)]
               : 0.0;
  };
  const double peak = score_at(tempo.chosen_lag);
  double second = 0.0;
  // The rival must lie more than 2 lags from the chosen one, so the peak's own shoulders are not
  // counted.
  for (std::int64_t lag = tempo.lag_min; lag <= tempo.lag_max; ++lag) {
    const std::int64_t distance =
        lag > tempo.chosen_lag ? lag - tempo.chosen_lag : tempo.chosen_lag - lag;
    if (distance > 2) second = std::max(second, score_at(lag));
  }
  // For example, peak 0.6, rival 0.3 and phase score 0.4 give a separation of 0.5 and a confidence
  // of 0.21 + 0.14 + 0.15 = 0.5. A peak below 0.05 is divided by 0.05 instead.
  const double separation = std::max(0.0, (peak - second) / std::max(peak, 0.05));
  return std::clamp(0.35 * peak + 0.35 * phase_score + 0.3 * separation, 0.0, 1.0);
}

}  // namespace cadrel
