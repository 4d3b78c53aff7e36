// renderTransition(outgoing, incoming, options): plans and renders a DJ
// transition from the end of the outgoing slice into the start of the
// incoming one on a host worker thread; a Promise of the render result
// object. A transition the library refuses resolves with `rendered` false.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "audio_addon/js_render_result.h"
#include "audio_addon/render_regions.h"
#include "audio_addon/transition_source.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// The copied inputs of one renderTransition call; they live until its
// Promise settles.
struct RenderTransitionTask {
  using Value = JsRenderResult;

  RegionBounds outgoing_region;
  RegionBounds incoming_region;
  std::optional<std::vector<std::uint32_t>> beat_lengths;  // as read; empty means none
  std::optional<std::vector<double>> duck_curve;           // never empty
  bool diagnostics = false;
  TransitionSource outgoing;
  TransitionSource incoming;

  // Always a JsRenderResult: a library error, or an exception, becomes the
  // refused form.
  napi::AddonResult<JsRenderResult> compute();
  static napi::AddonResult<napi_value> to_js(napi_env env, JsRenderResult&& record);
};

// The planning and rendering itself; takes the task's samples over.
RenderOutcome render_transition_job(RenderTransitionTask& task);

napi_value render_transition_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::audio
