/*
 * Estimates a beat period from the full-band onset envelope. Each lag from about 200 down to 70
 * BPM is scored by autocorrelation at that lag and at twice it, plus a small tempo prior. The best
 * lag and its half and double are then weighed with a bell curve around 120 BPM, and the winner is
 * refined below one frame with a parabola through its neighbouring correlations. `accept_tempo`
 * later turns the refined lag into BPM and drops out-of-range results.
 */
#include "cadrel/analysis/tempo.h"

#include <algorithm>
#include <cmath>

#include "cadrel/saturating.h"

namespace cadrel {

namespace {

double tempo_prior(double bpm) {
  // Gaussian around 118 BPM with width 75: 193 BPM gets exp(-1), about 0.37.
  const double distance = (bpm - 118.0) / 75.0;
  return std::exp(-(distance * distance));
}

// Favours periods near 120 BPM when settling between half, single and double.
double octave_weight(double bpm) {
  if (bpm <= 0.0) return 0.0;
  // Width 0.7 octaves: 120 BPM weighs 1 and 240 BPM about exp(-1.02), roughly 0.36.
  const double octaves = std::log2(bpm / 120.0) / 0.7;
  return std::exp(-0.5 * (octaves * octaves));
}

}  // namespace

double lag_correlation(std::span<const double> envelope, std::int64_t lag,
                       std::int64_t frame_limit) {
  const std::int64_t m = std::min(frame_limit, signed_length(envelope.size()));
  if (lag <= 0 || lag >= m) return 0.0;
  double sab = 0.0;
  double saa = 0.0;
  double sbb = 0.0;
  const double* a = envelope.data();
  const double* b = envelope.data() + lag;
  const std::int64_t count = m - lag;
  for (std::int64_t i = 0; i < count; ++i) {
    sab += a[i] * b[i];
    saa += a[i] * a[i];
    sbb += b[i] * b[i];
  }
  // The floor under the product keeps an all-zero stretch of envelope from dividing by zero and
  // gives 0 instead.
  return sab / std::sqrt(std::max(saa * sbb, 1e-12));
}

std::optional<TempoEstimate> estimate_tempo(const OnsetEnvelopes& envelopes) {
  const std::span<const double> envelope = envelopes.full_band;
  if (envelope.size() < kMinTempoFrames) return std::nullopt;
  const double fr = envelopes.frame_rate;
  const std::int64_t frames = signed_length(envelope.size());
  // Only the first 180 s of frames take part in every correlation.
  const std::int64_t m = std::min(frames, saturating_i64(std::floor(180.0 * fr)));

  TempoEstimate tempo;
  // At a frame rate of 100 Hz this gives lag_min 30 (200 BPM) and lag_max 86 (about 69.8 BPM).
  tempo.lag_min = std::max<std::int64_t>(2, saturating_i64(std::floor(60.0 * fr / 200.0)));
  tempo.lag_max = saturating_i64(std::ceil(60.0 * fr / 70.0));
  if (tempo.lag_max > kMaxTempoLag || tempo.lag_max < tempo.lag_min) return std::nullopt;
  tempo.lag_scores.assign(static_cast<std::size_t>(tempo.lag_max) + 1, 0.0);

  std::int64_t best = tempo.lag_min;
  for (std::int64_t lag = tempo.lag_min; lag <= tempo.lag_max; ++lag) {
    const double prior = tempo_prior(60.0 * fr / static_cast<double>(lag));
    const double score =
        (lag_correlation(envelope, lag, m) + 0.42 * lag_correlation(envelope, 2 * lag, m)) +
        0.08 * prior;
    tempo.lag_scores[static_cast<std::size_t>(lag)] = score;
    // The shortest of equally scored lags wins.
    if (score > tempo.lag_scores[static_cast<std::size_t>(best)]) best = lag;
  }

  // The best lag itself is always a candidate, so the settlement starts from
  // it: a period of 0 can never come out, whatever the correlations hold.
  tempo.chosen_lag = best;
  double chosen_value = -1.0;
  for (const double factor : {0.5, 1.0, 2.0}) {
    // With best 60 at 100 Hz, the candidates are 30 (200 BPM), 60 and 120; 120 lies beyond lag_max
    // and is skipped.
    const std::int64_t candidate = saturating_i64(std::round(factor * static_cast<double>(best)));
    if (candidate < tempo.lag_min || candidate > tempo.lag_max) continue;
    const double value = lag_correlation(envelope, candidate, m) *
                         octave_weight(60.0 * fr / static_cast<double>(candidate));
    // Strictly greater, and the factors are tried in ascending order, so a tie goes to the shorter
    // period.
    if (value > chosen_value) {
      chosen_value = value;
      tempo.chosen_lag = candidate;
    }
  }

  tempo.beat_lag = static_cast<double>(tempo.chosen_lag);
  // The neighbours at chosen_lag ± 1 must lie inside the searched range, so an edge lag stays a
  // whole number.
  if (tempo.lag_min < tempo.chosen_lag && tempo.chosen_lag < tempo.lag_max) {
    const double y0 = lag_correlation(envelope, tempo.chosen_lag - 1, m);
    const double y1 = lag_correlation(envelope, tempo.chosen_lag, m);
    const double y2 = lag_correlation(envelope, tempo.chosen_lag + 1, m);
    const double d = y0 - 2.0 * y1 + y2;
    // Vertex of the parabola through the three correlations, clamped to half a frame. For y0 =
    // 0.6, y1 = 0.8 and y2 = 0.7, d = -0.3 and the shift is +0.167.
    if (std::abs(d) > 1e-9) tempo.beat_lag += std::clamp(0.5 * (y0 - y2) / d, -0.5, 0.5);
  }
  return tempo;
}

std::optional<double> accept_tempo(double frame_rate, double beat_lag) {
  const double bpm = 60.0 * frame_rate / beat_lag;
  // At 100 Hz, a beat_lag of 60.17 gives about 99.7 BPM; a beat_lag of 0 gives infinity and is
  // rejected.
  if (!std::isfinite(bpm) || bpm < 60.0 || bpm > 220.0) return std::nullopt;
  return bpm;
}

Result<OnsetTempo> analyze_onsets_and_tempo(std::span<const float> samples, double sample_rate,
                                            AnalysisFrontends& frontends) {
  auto envelopes = compute_onset_envelopes(samples, sample_rate, frontends);
  if (!envelopes) return std::unexpected(std::move(envelopes.error()));
  OnsetTempo stage;
  stage.envelopes = std::move(*envelopes);
  // A missing tempo is not an error: the stage still succeeds with the envelopes and an empty
  // estimate.
  stage.tempo = estimate_tempo(stage.envelopes);
  return stage;
}

}  // namespace cadrel
