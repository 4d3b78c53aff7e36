#include "cadrel/analysis/beat_tracking.h"

#include <algorithm>
#include <cmath>
#include <compare>

#include "cadrel/analysis/downbeats.h"
#include "cadrel/saturating.h"
#include "cadrel/total_order.h"

namespace cadrel {

namespace {

// Half of the 512-sample onset frame: an onset frame's time is its centre.
double frame_centre_offset(double sample_rate) { return 256.0 / sample_rate; }

}  // namespace

BeatPlacement place_beats(std::span<const double> envelope, const TempoEstimate& tempo,
                          double frame_rate, double audible_start, double duration) {
  BeatPlacement placed;
  placed.beat_lag = tempo.beat_lag;
  const std::int64_t frames = signed_length(envelope.size());
  const std::int64_t first_limit = std::min(frames, saturating_i64(std::floor(30.0 * frame_rate)));
  BeatPhase phase = best_beat_phase(envelope, placed.beat_lag, first_limit);
  placed.start_time = beat_start_time(phase.phase, placed.beat_lag, frame_rate, audible_start);
  placed.track = track_beats(envelope, duration, frame_rate, placed.beat_lag, placed.start_time);
  placed.phase_score = phase.score;

  // Enough corrections make their median a steadier period than the
  // autocorrelation's; the track is then redone over the whole envelope.
  if (placed.track.periods.size() >= 8) {
    std::vector<double> periods = placed.track.periods;
    std::sort(periods.begin(), periods.end(), total_order_less);
    const double median = periods[periods.size() / 2];
    if (median > 0.0) placed.beat_lag = median;
    phase = best_beat_phase(envelope, placed.beat_lag, frames);
    placed.start_time = beat_start_time(phase.phase, placed.beat_lag, frame_rate, audible_start);
    placed.track = track_beats(envelope, duration, frame_rate, placed.beat_lag, placed.start_time);
    placed.phase_score = phase.score;
  }
  return placed;
}

double envelope_at(std::span<const double> envelope, double x) {
  if (!(x >= 0.0) || x >= static_cast<double>(envelope.size()) - 1.0) return 0.0;
  const double whole = std::floor(x);
  const auto i = static_cast<std::size_t>(whole);
  const double f = x - whole;
  return envelope[i] * (1.0 - f) + envelope[i + 1] * f;
}

BeatPhase best_beat_phase(std::span<const double> envelope, double period,
                          std::int64_t frame_limit) {
  // The analysis never tracks a period below one frame; such a period (or a
  // NaN one) has no grid worth scoring and would take unbounded visits.
  if (!(period >= 1.0)) return {0, 0.0};
  frame_limit = std::min(frame_limit, signed_length(envelope.size()));
  const std::int64_t phases = std::max<std::int64_t>(1, saturating_i64(std::round(period)));
  const double limit = static_cast<double>(frame_limit);
  // Phases at or past the limit score 0; only the first of them could ever
  // win, so the scan stops at the limit.
  const std::int64_t scanned = std::min(phases, std::max<std::int64_t>(frame_limit, 0));
  BeatPhase best{0, -1.0};
  for (std::int64_t p = 0; p < scanned; ++p) {
    double sum = 0.0;
    std::uint64_t visits = 0;
    // The limit is a frame count, far below 2^53, so x always advances.
    for (double x = static_cast<double>(p); x < limit;) {
      sum += envelope_at(envelope, x);
      ++visits;
      x += period;
    }
    const double score = sum / static_cast<double>(std::max<std::uint64_t>(1, visits));
    if (score > best.score) best = {p, score};
  }
  if (scanned < phases && 0.0 > best.score) best = {std::max<std::int64_t>(frame_limit, 0), 0.0};
  return best;
}

double beat_start_time(std::int64_t phase, double period, double frame_rate, double audible_start) {
  double t = static_cast<double>(phase) / frame_rate;
  const double per = period / frame_rate;
  // A track's start lies a few hundred periods away at most and is reached
  // period by period. A gap of over a million periods (only hostile
  // arguments make one) is first crossed in one jump, and the step count is
  // capped, so that a vanishing period cannot stall the analysis.
  constexpr double kStepwise = 1e6;
  constexpr std::uint64_t kMaxSteps = 4'000'000;
  const double ahead = (audible_start - 0.15 - t) / per;
  if (ahead > kStepwise && std::isfinite(ahead)) t += std::floor(ahead - 2.0) * per;
  for (std::uint64_t step = 0; step < kMaxSteps && t + per < audible_start - 0.15; ++step) t += per;
  const double behind = (t - audible_start) / per;
  if (behind > kStepwise && std::isfinite(behind)) t -= std::floor(behind - 2.0) * per;
  for (std::uint64_t step = 0; step < kMaxSteps && t > audible_start + per; ++step) t -= per;
  return std::max(t, 0.0);
}

BeatTrack track_beats(std::span<const double> envelope, double duration, double frame_rate,
                      double p0, double start_time) {
  BeatTrack track;
  const double w = 0.25 * p0;
  const double pmin = p0 - 0.03 * p0;
  const double pmax = p0 + 0.03 * p0;
  const double end = duration * frame_rate + 1e-6;
  const std::int64_t length = signed_length(envelope.size());
  const double last = static_cast<double>(length) - 1.0;
  double pos = start_time * frame_rate;
  double period = p0;

  // The beat count bounds the loop even when a huge position no longer
  // moves under addition.
  while (!(pos > end) && track.positions.size() < kMaxTrackedBeats) {
    track.positions.push_back(std::max(pos, 0.0));
    pos += period;
    if (pos > end) break;
    if (!(pos + w < last)) continue;
    const std::int64_t lo = std::max<std::int64_t>(0, saturating_i64(std::floor(pos - w)));
    const std::int64_t hi = std::min(length - 1, saturating_i64(std::ceil(pos + w)));
    if (lo > hi) continue;
    std::int64_t peak_frame = lo;
    for (std::int64_t k = lo + 1; k <= hi; ++k)
      if (envelope[static_cast<std::size_t>(k)] > envelope[static_cast<std::size_t>(peak_frame)])
        peak_frame = k;
    if (!(envelope[static_cast<std::size_t>(peak_frame)] > 0.15)) continue;
    double peak = static_cast<double>(peak_frame);
    if (peak_frame > 0 && peak_frame < length - 1) {
      const double y0 = envelope[static_cast<std::size_t>(peak_frame - 1)];
      const double y1 = envelope[static_cast<std::size_t>(peak_frame)];
      const double y2 = envelope[static_cast<std::size_t>(peak_frame + 1)];
      const double d = y0 - 2.0 * y1 + y2;
      if (std::abs(d) > 1e-9) peak += std::clamp(0.5 * (y0 - y2) / d, -0.5, 0.5);
    }
    const double err = peak - pos;
    period = std::clamp(period + 0.01 * err, pmin, pmax);
    track.periods.push_back(period);
    pos += 0.2 * err;
  }
  return track;
}

void place_beats_and_accept_tempo(const OnsetTempo& onset_tempo, double sample_rate,
                                  TrackAnalysis& analysis) {
  analysis.bpm = 0.0;
  analysis.beat_interval = 0.0;
  analysis.first_beat = 0.0;
  analysis.beat_confidence = 0.0;
  analysis.beats.clear();
  analysis.downbeats.clear();
  if (!onset_tempo.tempo) return;

  const OnsetEnvelopes& envelopes = onset_tempo.envelopes;
  const TempoEstimate& tempo = *onset_tempo.tempo;
  const double fr = envelopes.frame_rate;
  const BeatPlacement placed =
      place_beats(envelopes.full_band, tempo, fr, analysis.audible_start_time, analysis.duration);
  const std::optional<double> bpm = accept_tempo(fr, placed.beat_lag);
  if (!bpm) return;

  std::vector<double> times;
  times.reserve(placed.track.positions.size());
  for (const double position : placed.track.positions) times.push_back(position / fr);
  const std::uint64_t bar_phase = choose_downbeat_phase(times, envelopes);

  const double offset = frame_centre_offset(sample_rate);
  for (double& time : times) time += offset;
  std::vector<double> downbeats;
  downbeats.reserve(times.size() / 4 + 1);
  for (std::uint64_t i = bar_phase; i < times.size(); i += 4) downbeats.push_back(times[i]);

  analysis.bpm = *bpm;
  analysis.beat_interval = 60.0 / *bpm;
  analysis.first_beat = placed.start_time + offset;
  analysis.beat_confidence = beat_confidence(tempo, placed.phase_score);
  analysis.beats = std::move(times);
  analysis.downbeats = std::move(downbeats);
}

}  // namespace cadrel
