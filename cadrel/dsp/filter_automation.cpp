/*
 * Filters a side's rendered segment in place, lane by lane. For each lane it first designs one
 * biquad per block from the cutoff and amount envelopes, and stops at the first design failure. It
 * then runs every channel through that coefficient list, with filter memory carried from block to
 * block. Envelope reads keep a segment index that only moves forward, since block positions rise
 * with k.
 */
#include "cadrel/dsp/filter_automation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cadrel/dsp/automation.h"
#include "cadrel/dsp/biquad.h"
#include "cadrel/format.h"

namespace cadrel {
namespace {

constexpr float kMinCutoffHz = 10.0f;
constexpr float kMaxCutoffShare = 0.45f;  // of the sample rate

// Limits a block's cutoff to [10 Hz, 0.45 x rate]; a NaN stays NaN so that
// the design reports it.
float clamp_cutoff(float cutoff, float sample_rate) {
  // At 48000 Hz the top is 21600 Hz, so a 30000 Hz request is designed at 21600.
  const float top = kMaxCutoffShare * sample_rate;
  if (cutoff < kMinCutoffHz) cutoff = kMinCutoffHz;
  if (cutoff > top) cutoff = top;
  return cutoff;
}

CadrelError design_failure(FilterDesignError error, float sample_rate, float cutoff) {
  if (error == FilterDesignError::OutsideNyquist)
    return CadrelError::dsp_failure(
        format_text("biquad coefficients: {}", filter_design_error_name(error)));
  // For every other design error the message names the cutoff when the rate is positive, and the
  // rate otherwise.
  const float frequency = sample_rate > 0.0f ? cutoff : sample_rate;
  return CadrelError::dsp_failure(
      format_text("invalid frequency {}: {}", frequency, filter_design_error_name(error)));
}

}  // namespace

Result<void> apply_filter_automation(AudioBuffer& buffer, std::span<const FilterLane> lanes,
                                     std::uint64_t block_frames) {
  if (lanes.empty()) return ok();
  const std::uint64_t block = std::max<std::uint64_t>(block_frames, 1);
  const std::uint64_t frames = buffer.frame_count();
  // Blocks is the ceiling of frames / block: 1000 frames in blocks of 256 give 3 full blocks plus
  // one of 232, so 4 designs.
  const std::uint64_t blocks = frames / block + (frames % block != 0 ? 1 : 0);
  // Positions run from 0 to 1 over frames - 1; the max of 2 keeps a one-frame buffer from dividing
  // by zero.
  const float span = static_cast<float>(std::max<std::uint64_t>(frames, 2) - 1);
  const float sample_rate = static_cast<float>(buffer.sample_rate);

  std::vector<BiquadCoefficients> coefficients;
  for (const FilterLane& lane : lanes) {
    if (!(lane.q > 0.0f))
      return std::unexpected(CadrelError::dsp_failure("filter Q must be positive"));
    // An envelope is read at its first point at least; one without points
    // has nothing to read.
    if (lane.cutoff.empty())
      return std::unexpected(CadrelError::dsp_failure("filter cutoff envelope has no points"));
    if (lane.amount && lane.amount->empty())
      return std::unexpected(CadrelError::dsp_failure("filter amount envelope has no points"));

    const std::span<const AutomationPoint> cutoff(lane.cutoff);
    // The cutoff at position 0 is where the amount envelope moves away from.
    const float start_cutoff = evaluate_points(cutoff, find_segment(cutoff, 0.0f), 0.0f);
    float reached = 0.0f;  // the amount never moves back
    std::size_t cutoff_segment = 0;
    std::size_t amount_segment = 0;

    coefficients.clear();
    coefficients.reserve(blocks);
    for (std::uint64_t k = 0; k < blocks; ++k) {
      const float t = static_cast<float>(k * block) / span;
      cutoff_segment = advance_segment(cutoff, cutoff_segment, t);
      float f = evaluate_points(cutoff, cutoff_segment, t);
      if (lane.amount) {
        const std::span<const AutomationPoint> amount(*lane.amount);
        amount_segment = advance_segment(amount, amount_segment, t);
        const float a = std::clamp(evaluate_points(amount, amount_segment, t), 0.0f, 1.0f);
        if (a > reached) reached = a;
        // With both cutoffs positive the move is geometric: start 20000, envelope 200 and reached
        // 0.5 give 20000 x 0.01^0.5 = 2000 Hz; otherwise it is linear between them.
        f = start_cutoff > 0.0f && f > 0.0f ? start_cutoff * std::pow(f / start_cutoff, reached)
                                            : start_cutoff + (f - start_cutoff) * reached;
      }
      f = clamp_cutoff(f, sample_rate);
      auto designed = design_biquad(lane.kind, sample_rate, f, lane.q, lane.gain_db);
      if (!designed) return std::unexpected(design_failure(designed.error(), sample_rate, f));
      coefficients.push_back(*designed);
    }

    for (auto& channel : buffer.channels) {
      // Each channel gets its own state object, so one channel's filter memory never feeds the
      // next; all channels share the lane's coefficient list.
      BiquadState state;
      for (std::uint64_t k = 0; k < blocks; ++k) {
        const BiquadCoefficients& section = coefficients[k];
        const std::uint64_t end = std::min(frames, (k + 1) * block);
        for (std::uint64_t i = k * block; i < end; ++i)
          channel[i] = biquad_step(section, state, channel[i]);
      }
    }
  }
  return ok();
}

}  // namespace cadrel
