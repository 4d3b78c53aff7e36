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
#include "audio_addon/napi/addon_error.h"
#include "audio_addon/transition_source.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/types/region_constraint.h"

namespace lumbra::audio {

// The four bounds of a `JsRegionConstraint`, seconds in that side's slice.
// A window takes effect only when both of its bounds are given.
struct RegionBounds {
  std::optional<double> start_earliest;
  std::optional<double> start_latest;
  std::optional<double> end_earliest;
  std::optional<double> end_latest;
};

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

// The region of one track the planner's search can reach, in seconds.
struct ProfileRegion {
  double start = 0.0;
  double end = 0.0;
};

// Which span of each slice is profiled: the outgoing search window up to the
// slice's end and the incoming one from its earliest start, widened only as
// far as a side's own constraint requires. Ratios are the tempo plan's;
// seconds are the slice lengths.
struct ProfileRegions {
  ProfileRegion outgoing;
  ProfileRegion incoming;
};
ProfileRegions profile_regions(const cadrel::TransitionConfig& config,
                               const cadrel::RegionConstraints& constraints,
                               double outgoing_seconds, double incoming_seconds,
                               double outgoing_ratio, double incoming_ratio);

// The side's window of a region bound pair: present only with both bounds.
std::optional<cadrel::TimeWindow> region_window(const std::optional<double>& earliest,
                                                const std::optional<double>& latest);

// The planning and rendering itself; takes the task's samples over.
RenderOutcome render_transition_job(RenderTransitionTask& task);

napi_value render_transition_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::audio
