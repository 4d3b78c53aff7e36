/*
 * Packs a finished render and its plan into the caller's result: the channels copied from the
 * output buffer, the strategy's display name, the timing and tempo figures, and a text summary
 * built from the plan, with the chosen candidate's scores added when they are present.
 */
#include "cadrel/engine/render_result.h"

#include <cmath>

#include "cadrel/engine/transition_strategy.h"
#include "cadrel/format.h"

namespace cadrel {
namespace {

// One decimal, always signed: "+" for zero and positive values.
std::string signed_fixed(float value) {
  const std::string digits = format_fixed(static_cast<double>(value), 1);
  // NaN and negative values get no added sign.
  if (std::isnan(value) || value < 0.0f) return digits;
  if (value == 0.0f) return "+" + format_fixed(0.0, 1);  // no "+-0.0" for a negative zero
  return "+" + digits;
}

std::string fixed(double value, int decimals) { return format_fixed(value, decimals); }

std::string summary_text(const TransitionPlan& plan, std::string_view strategy) {
  // The tempo change is the outgoing ratio shown as a percent: a ratio of 1.02 shows as +2.0 %.
  const float change = (plan.outgoing_ratio - 1.0f) * 100.0f;
  std::string text = format_text(
      "Selected {}-beat transition\n\nOutgoing start: {}s\nIncoming start: {}s\nDuration: "
      "{}s\nTempo: {} -> {} BPM ({}%)\nStrategy: {}\n",
      plan.beats, fixed(plan.outgoing_start, 2), fixed(plan.incoming_start, 2),
      fixed(plan.duration, 2), fixed(plan.outgoing_bpm, 1), fixed(plan.target_bpm, 1),
      signed_fixed(change), strategy);
  // The index is checked against the list, so a plan whose best index lies past its candidates
  // ends the summary after the strategy line.
  if (plan.scored_candidates && plan.best_index < plan.scored_candidates->size()) {
    const ScoredCandidate& best = (*plan.scored_candidates)[plan.best_index];
    text += format_text(
        "\ntempo compatibility:    {}\nphrase alignment:       {}\nspectral compatibility: "
        "{}\nloudness compatibility: {}\ntotal:                  {}\n",
        fixed(best.tempo_compatibility, 2), fixed(best.phrase_alignment, 2),
        fixed(best.spectral_compatibility, 2), fixed(best.loudness_compatibility, 2),
        fixed(best.total, 2));
  }
  return text;
}

}  // namespace

RenderResult build_render_result(const TransitionPlan& plan, const RenderOutput& output) {
  // The same name goes into the result and into the summary text.
  const std::string_view strategy = strategy_display_name(plan.strategy);
  return RenderResult{output.buffer.channels,
                      std::string(strategy),
                      summary_text(plan, strategy),
                      plan.duration,
                      plan.outgoing_start,
                      plan.incoming_start,
                      output.outgoing_resume,
                      output.incoming_resume,
                      static_cast<double>(plan.outgoing_ratio),
                      static_cast<double>(plan.incoming_ratio),
                      static_cast<double>(plan.target_bpm),
                      output.buffer.sample_rate,
                      plan.beats};
}

}  // namespace cadrel
