// What the caller of a render receives: the audio, the strategy, the timing
// in both tracks with the tempo figures, and a summary for people.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cadrel/engine/plan_render.h"
#include "cadrel/planner/transition_plan.h"

namespace cadrel {

// Owns all of its data; the plan and the render output stay with the caller.
struct RenderResult {
  std::vector<std::vector<float>> channels;  // copy of the rendered buffer
  std::string strategy;                      // display name, "bass swap"
  std::string summary;
  double duration = 0.0;  // the plan's, s
  double outgoing_start = 0.0;
  double incoming_start = 0.0;
  double outgoing_resume = 0.0;
  double incoming_resume = 0.0;
  double outgoing_tempo_ratio = 0.0;
  double incoming_tempo_ratio = 0.0;
  double target_bpm = 0.0;
  std::uint32_t sample_rate = 0;  // of the rendered buffer
  std::uint32_t beats = 0;
};

// The summary names the beat count, both starts, the duration, the tempo
// change and the strategy; with the plan's scored candidates present and its
// best index inside them, the chosen candidate's main scores follow.
RenderResult build_render_result(const TransitionPlan& plan, const RenderOutput& output);

}  // namespace cadrel
