/*
 * Backs renderTransition in two phases joined by one RenderTransitionTask. The callback reads the
 * two sources and the options (region bounds, beat lengths, a duck curve and a diagnostics flag)
 * and queues the task. The job decodes both tracks and their beat grids, builds an engine and
 * turns the bounds into validated constraints. It then profiles only the regions the planner may
 * search, lets the planner choose the transition, and renders it. The duck curve is applied over
 * the part of the outgoing slice the plan consumes.
 */
#include "audio_addon/render_transition.h"

#include <utility>

#include "audio_addon/render_output_layout.h"
#include "audio_addon/task_work.h"
#include "cadrel/analysis/region_spectral_profile.h"
#include "cadrel/dsp/duck_curve.h"
#include "cadrel/engine/plan_render.h"
#include "cadrel/engine/render_result.h"
#include "cadrel/engine/transition_engine.h"
#include "cadrel/planner/tempo_plan.h"
#include "cadrel/planner/transition_planner.h"
#include "napi/keys.h"
#include "napi/values.h"

namespace lumbra::audio {

namespace {

constexpr const char* kRegionType = "JsRegionConstraint";
constexpr const char* kOptionsType = "JsTransitionOptions";

// Missing keys stay empty; region_constraint later discards any window given only one bound.
AddonResult<RegionBounds> read_region(napi_env env, napi_value value) {
  constexpr napi::KeyRow<RegionBounds> kKeys[] = {
      napi::optional_key<&RegionBounds::start_earliest, napi::to_f64>("startEarliest"),
      napi::optional_key<&RegionBounds::start_latest, napi::to_f64>("startLatest"),
      napi::optional_key<&RegionBounds::end_earliest, napi::to_f64>("endEarliest"),
      napi::optional_key<&RegionBounds::end_latest, napi::to_f64>("endLatest")};
  return napi::read_record(env, value, kRegionType, kKeys);
}

// The keys of a JsTransitionOptions as read; every one may be absent.
struct TransitionOptions {
  std::optional<RegionBounds> outgoing;
  std::optional<RegionBounds> incoming;
  // The job treats an empty list like an absent one.
  std::optional<std::vector<std::uint32_t>> beat_lengths;
  // The callback drops an empty list, so the task never holds one.
  std::optional<std::vector<double>> duck_curve;
  // Defaults to false, and the job passes it to default_transition_config.
  std::optional<bool> diagnostics;
};

// Every error of a region, its own lookups included, also names the key of
// the options that holds it.
AddonResult<TransitionOptions> read_options(napi_env env, napi_value value) {
  constexpr napi::KeyRow<TransitionOptions> kKeys[] = {
      napi::optional_key<&TransitionOptions::outgoing, read_region>("outgoing"),
      napi::optional_key<&TransitionOptions::incoming, read_region>("incoming"),
      napi::optional_key<&TransitionOptions::beat_lengths, napi::to_u32_list>("beatLengths"),
      napi::optional_key<&TransitionOptions::duck_curve, napi::to_f64_list>("duckCurve"),
      napi::optional_key<&TransitionOptions::diagnostics, napi::to_bool>("diagnostics")};
  return napi::read_record(env, value, kOptionsType, kKeys);
}

// The options are read before either source is validated, so a malformed options object is
// reported before a bad source.
AddonResult<napi_value> render_transition(napi_env env, napi_callback_info info) {
  auto arguments = napi::get_call_arguments<3>(env, info);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const auto [outgoing_value, incoming_value, options_value] = *arguments;

  auto outgoing = read_transition_source(env, outgoing_value);
  if (!outgoing) return std::unexpected(std::move(outgoing.error()));
  auto incoming = read_transition_source(env, incoming_value);
  if (!incoming) return std::unexpected(std::move(incoming.error()));

  auto options = read_options(env, options_value);
  if (!options) return std::unexpected(std::move(options.error()));

  auto outgoing_source = validate_transition_source(std::move(*outgoing), "outgoing");
  if (!outgoing_source) return std::unexpected(std::move(outgoing_source.error()));
  auto incoming_source = validate_transition_source(std::move(*incoming), "incoming");
  if (!incoming_source) return std::unexpected(std::move(incoming_source.error()));

  RenderTransitionTask task;
  // A missing region becomes all-absent bounds, which produce no windows.
  task.outgoing_region = options->outgoing.value_or(RegionBounds{});
  task.incoming_region = options->incoming.value_or(RegionBounds{});
  task.beat_lengths = std::move(options->beat_lengths);
  if (options->duck_curve && !options->duck_curve->empty())
    task.duck_curve = std::move(options->duck_curve);
  task.diagnostics = options->diagnostics.value_or(false);
  task.outgoing = std::move(*outgoing_source);
  task.incoming = std::move(*incoming_source);
  return queue_task(env, std::move(task));
}

}  // namespace

// Unlike the planned job, this one also reads each source's beat grid. The grid BPMs feed the
// tempo plan, and the grids themselves go to the profiles and the planner.
RenderOutcome render_transition_job(RenderTransitionTask& task) {
  auto fail = [](cadrel::CadrelError error) {
    return RenderOutcome(std::unexpect, library_error_text(std::move(error)));
  };

  auto outgoing = source_to_audio_buffer(task.outgoing);
  if (!outgoing) return fail(std::move(outgoing.error()));
  auto incoming = source_to_audio_buffer(task.incoming);
  if (!incoming) return fail(std::move(incoming.error()));
  auto outgoing_grid = source_beat_grid(task.outgoing);
  if (!outgoing_grid) return fail(std::move(outgoing_grid.error()));
  auto incoming_grid = source_beat_grid(task.incoming);
  if (!incoming_grid) return fail(std::move(incoming_grid.error()));

  // Here the caller's diagnostics flag reaches the configuration.
  auto engine = cadrel::create_engine(cadrel::default_transition_config(task.diagnostics));
  if (!engine) return fail(std::move(engine.error()));
  const cadrel::TransitionConfig& config = engine->config;

  cadrel::RegionConstraints constraints;
  constraints.outgoing = region_constraint(task.outgoing_region);
  constraints.incoming = region_constraint(task.incoming_region);
  // An empty list is left unset, so the planner sees no beat-length constraint at all.
  if (task.beat_lengths && !task.beat_lengths->empty())
    constraints.beat_lengths = task.beat_lengths;
  // The constraints are validated before the empty-track test, so a malformed window is reported
  // even when a track is empty.
  if (auto valid = cadrel::validate_region_constraint(constraints.outgoing, "outgoing"); !valid)
    return fail(std::move(valid.error()));
  if (auto valid = cadrel::validate_region_constraint(constraints.incoming, "incoming"); !valid)
    return fail(std::move(valid.error()));

  // Empty tracks are refused before the layout and before outgoing_span_fraction divides by the
  // outgoing duration.
  if (outgoing->frame_count() == 0 || incoming->frame_count() == 0)
    return fail(cadrel::CadrelError::invalid_audio("both tracks must contain audio"));
  auto layout = output_layout(config, *outgoing, *incoming);
  if (!layout) return fail(std::move(layout.error()));

  // This tempo plan only sizes the profiled regions; the planner makes its own.
  const cadrel::TempoPlan tempo =
      cadrel::plan_tempo(outgoing_grid->bpm, incoming_grid->bpm, config);
  // The profiled regions take their ratios from this separate tempo plan, so each region only
  // needs to be wide enough for the windows the constraints imply.
  const ProfileRegions regions = profile_regions(
      config, constraints, outgoing->duration_seconds(), incoming->duration_seconds(),
      static_cast<double>(tempo.outgoing_ratio), static_cast<double>(tempo.incoming_ratio));

  cadrel::TransitionPlan plan;
  {
    // A profile takes a start and a length, so each region's length is its end minus its start.
    const cadrel::SpectralProfile outgoing_profile = cadrel::spectral_profile(
        engine->analyzer, *outgoing, *outgoing_grid, regions.outgoing.start,
        regions.outgoing.end - regions.outgoing.start, config);
    const cadrel::SpectralProfile incoming_profile = cadrel::spectral_profile(
        engine->analyzer, *incoming, *incoming_grid, regions.incoming.start,
        regions.incoming.end - regions.incoming.start, config);
    // The aggregate's order is outgoing before incoming for audio, grids and profiles, followed by
    // the constraints and the layout.
    const cadrel::PlannerInputs inputs{*outgoing,      *incoming,        *outgoing_grid,
                                       *incoming_grid, outgoing_profile, incoming_profile,
                                       constraints,    *layout};
    auto planned = cadrel::plan_transition(*engine, inputs);
    if (!planned) return fail(std::move(planned.error()));
    plan = std::move(*planned);
  }

  // The caller's curve spans the whole outgoing slice; the part under the
  // outgoing source span of the transition drives its low-pass lanes.
  if (task.duck_curve) {
    // Example: a plan starting at 150 s with ratio 1.0 and 8 s of duration, in a 200 s slice,
    // reads the curve between 0.75 and 0.79.
    const ProfileRegion span = outgoing_span_fraction(plan, outgoing->duration_seconds());
    cadrel::apply_duck_curve(plan.outgoing_lanes, *task.duck_curve, span.start, span.end);
  }

  // The engine that planned the transition also renders it.
  auto output = cadrel::render_plan(*engine, *outgoing, *incoming, plan);
  if (!output) return fail(std::move(output.error()));
  return cadrel::build_render_result(plan, *output);
}

// The lambda captures `this` by reference, so the job works directly on this task's fields.
AddonResult<JsRenderResult> RenderTransitionTask::compute() {
  return run_render_job([&] { return render_transition_job(*this); });
}

AddonResult<napi_value> RenderTransitionTask::to_js(napi_env env, JsRenderResult&& record) {
  return render_result_to_js(env, std::move(record));
}

// The reading phase runs inside napi::run_callback, which is handed its AddonResult.
napi_value render_transition_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return render_transition(env, info); });
}

}  // namespace lumbra::audio
