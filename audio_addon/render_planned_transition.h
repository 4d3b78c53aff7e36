// renderPlannedTransition(outgoing, incoming, selected, options): renders a
// transition the caller has already chosen (where it starts in each slice,
// how long it lasts, its tempo ratios, pitch shifts and strategy) on a host
// worker thread, without a search; a Promise of the render result object.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio_addon/js_render_result.h"
#include "audio_addon/transition_source.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// The copied inputs of one renderPlannedTransition call; they live until its
// Promise settles. The numbers are as JavaScript gave them: the job tests them.
struct RenderPlannedTransitionTask {
  using Value = JsRenderResult;

  std::optional<double> outgoing_pitch_semitones;
  std::optional<double> incoming_pitch_semitones;
  std::optional<double> handoff_fraction;  // type-checked only; the render ignores it
  std::optional<double> bed_position;      // likewise
  std::optional<double> bass_swap_fraction;
  std::optional<double> filter_sweep;
  std::string strategy;  // a data name, "bass_swap"
  double outgoing_start = 0.0;
  double incoming_start = 0.0;
  double duration = 0.0;
  double outgoing_bpm = 0.0;
  double incoming_bpm = 0.0;
  double target_bpm = 0.0;
  double outgoing_tempo_ratio = 0.0;
  double incoming_tempo_ratio = 0.0;
  std::uint32_t beats = 0;
  TransitionSource outgoing;
  TransitionSource incoming;
  std::optional<std::vector<double>> duck_curve;  // never empty

  // Always a JsRenderResult: a library error, or an exception, becomes the
  // refused form.
  napi::AddonResult<JsRenderResult> compute();
  static napi::AddonResult<napi_value> to_js(napi_env env, JsRenderResult&& record);
};

// The tests, the level trim, the plan and its render; takes the task's
// samples over.
RenderOutcome render_planned_transition_job(RenderPlannedTransitionTask& task);

napi_value render_planned_transition_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::audio
