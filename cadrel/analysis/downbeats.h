// Bar starts and beat confidence of the track analysis.
#pragma once

#include <cstdint>
#include <span>

#include "cadrel/analysis/onset_envelope.h"
#include "cadrel/analysis/tempo.h"

namespace cadrel {

// Downbeats are scored over at most this many leading beats.
inline constexpr std::uint64_t kDownbeatScoredBeats = 256;

// Which of every four beats (0 .. 3) starts a bar: the phase whose beats
// carry the most low-band onset strength plus 0.4 times the full-band
// strength, averaged over the first 256 beats; the lowest phase on ties and
// 0 with no beats. Beat times are seconds without the frame-centre offset.
std::uint64_t choose_downbeat_phase(std::span<const double> beat_times,
                                    const OnsetEnvelopes& envelopes);

// 0.35 * lag score of the chosen lag + 0.35 * phase score + 0.3 * how far that
// lag's score stands above the best lag more than two frames away, clamped
// to 0 .. 1.
double beat_confidence(const TempoEstimate& tempo, double phase_score);

}  // namespace cadrel
