/*
 * Renders a plan in a fixed order. It checks the duration, rate and channels, fits the engine's
 * cached stretcher to them, and renders both source segments through it. It then filters each
 * segment and fades, weights and mixes the outgoing side before the incoming one into a silent
 * buffer, then holds the sum under the ceiling. Both sides share the engine's one gain curve, so
 * each fade is filled just before its side is mixed. Any error returns at once.
 */
#include "cadrel/engine/plan_render.h"

#include <cmath>
#include <limits>
#include <utility>

#include "cadrel/dsp/fades.h"
#include "cadrel/dsp/filter_automation.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/dsp/gain_curve.h"
#include "cadrel/dsp/mixer.h"
#include "cadrel/engine/segment_render.h"
#include "cadrel/engine/time_stretcher.h"
#include "cadrel/saturating.h"

namespace cadrel {
namespace {

// Keeps the cached stretcher when it serves this layout; otherwise the old
// one goes (stretcher first, then its vectors) and a new one takes its place.
void prepare_stretcher(TransitionEngine& engine, std::uint32_t channels, std::uint32_t rate) {
  auto& slot = engine.stretcher;
  // A matching slot is kept, so repeated renders with one layout reuse the same stretcher.
  if (slot && slot->configured_channels == channels && slot->configured_sample_rate == rate) return;
  if (slot) {
    slot->stretcher.reset();
    slot.reset();
  }
  StretcherSlot fresh;
  fresh.stretcher = TimeStretcherHandle(time_stretcher_create(channels, static_cast<float>(rate)),
                                        &time_stretcher_delete);
  fresh.channels = channels;
  fresh.configured_channels = channels;
  fresh.configured_sample_rate = rate;
  slot = std::move(fresh);
}

// Fade, gain envelope and mix of one side into the output.
Result<void> mix_side(TransitionEngine& engine, AudioBuffer& output, const AudioBuffer& segment,
                      const std::vector<AutomationPoint>& gain, std::uint64_t frames) {
  // The gain curve must already hold this side's fade; the envelope scales it in place before it
  // weights the mix.
  auto automated = apply_gain_automation(engine.gain_curves, gain, frames);
  if (!automated) return automated;
  mix_with_gain_curve(output.channels, segment.channels, engine.gain_curves.curve);
  return ok();
}

}  // namespace

Result<RenderOutput> render_plan(TransitionEngine& engine, const AudioBuffer& outgoing,
                                 const AudioBuffer& incoming, const TransitionPlan& plan) {
  const double duration = plan.duration;
  const std::uint32_t rate = plan.sample_rate;
  const std::uint64_t channels = plan.channels;
  // Computed before the checks that follow: at 44100 Hz and 8 s this is 352800 frames, and the
  // first test below turns away a NaN or non-positive duration.
  const std::uint64_t frames = saturating_u64(std::round(static_cast<double>(rate) * duration));
  if (!(duration > 0.0) || frames == 0)
    return std::unexpected(
        CadrelError::unsupported_configuration("transition plan has no duration to render"));
  // An endless transition would size every buffer below without bound.
  if (!std::isfinite(duration))
    return std::unexpected(
        CadrelError::unsupported_configuration("transition plan duration must be finite"));
  if (rate == 0 || channels == 0)
    return std::unexpected(CadrelError::unsupported_configuration(
        "transition plan must name a channel count and sample rate"));
  // The count is narrowed to 32 bits for the stretcher below, so larger counts are turned away
  // first.
  if (channels > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(
        CadrelError::unsupported_configuration("transition plan names too many channels"));

  prepare_stretcher(engine, static_cast<std::uint32_t>(channels), rate);

  // One parameter set serves both sides: duration, frames, channels and rate are shared, and only
  // start, ratio and semitones change before the incoming render.
  SegmentRenderParams params{
      plan.outgoing_start,     duration, frames, channels, plan.outgoing_ratio,
      plan.outgoing_semitones, rate};
  auto outgoing_segment = render_source_segment(*engine.stretcher, outgoing, params);
  if (!outgoing_segment) return std::unexpected(std::move(outgoing_segment.error()));
  params.start = plan.incoming_start;
  params.ratio = plan.incoming_ratio;
  params.semitones = plan.incoming_semitones;
  auto incoming_segment = render_source_segment(*engine.stretcher, incoming, params);
  if (!incoming_segment) return std::unexpected(std::move(incoming_segment.error()));

  const std::uint64_t block = engine.config.filters.update_interval;
  // Each segment is filtered in place with its own lane list, using the engine's update interval
  // as the block size.
  if (auto filtered = apply_filter_automation(outgoing_segment->buffer, plan.outgoing_lanes, block);
      !filtered)
    return std::unexpected(std::move(filtered.error()));
  if (auto filtered = apply_filter_automation(incoming_segment->buffer, plan.incoming_lanes, block);
      !filtered)
    return std::unexpected(std::move(filtered.error()));

  // The mix starts from silence because each side is added into it.
  auto output = AudioBuffer::silence(channels, frames, rate);
  if (!output) return std::unexpected(std::move(output.error()));

  fade_out_curve(engine.gain_curves, frames, plan.outgoing_fade);
  if (auto mixed = mix_side(engine, *output, outgoing_segment->buffer, plan.outgoing_gain, frames);
      !mixed)
    return std::unexpected(std::move(mixed.error()));
  // The incoming fade overwrites the curve the outgoing side used, so it must come after the
  // outgoing mix.
  fade_in_curve(engine.gain_curves, frames, plan.incoming_fade);
  if (auto mixed = mix_side(engine, *output, incoming_segment->buffer, plan.incoming_gain, frames);
      !mixed)
    return std::unexpected(std::move(mixed.error()));

  // The ceiling sees the sum of both sides, so peaks from their overlap are scaled too.
  auto ceiling =
      apply_peak_ceiling(output->channels, engine.config.ceiling_dbfs, engine.config.apply_ceiling);
  if (!ceiling) return std::unexpected(std::move(ceiling.error()));

  const double outgoing_consumed = outgoing_segment->consumed;
  const double incoming_consumed = incoming_segment->consumed;
  // Each resume point is that side's start plus the source seconds its segment consumed: a start
  // of 30 s with 8.2 s consumed resumes at 38.2 s.
  return RenderOutput{std::move(*output),
                      outgoing_consumed,
                      incoming_consumed,
                      plan.outgoing_start + outgoing_consumed,
                      plan.incoming_start + incoming_consumed,
                      *ceiling};
}

}  // namespace cadrel
