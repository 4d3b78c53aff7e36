/*
 * Backs renderPlannedTransition in two phases joined by one RenderPlannedTransitionTask. On the
 * JavaScript thread the callback reads the two sources, the selected transition and the options,
 * refuses an unknown strategy name before the heavier PCM validation, and queues the task. On the
 * worker the job rebuilds a ChosenTransition from the stored numbers and decodes both tracks. It
 * tests the choice against the audio and the default configuration, assembles a plan, then applies
 * the caller's bass-swap, filter-sweep and duck-curve overrides to the plan's lanes before
 * rendering it. No search runs: every timing comes from the caller.
 */
#include "audio_addon/render_planned_transition.h"

#include <algorithm>
#include <cmath>
#include <expected>
#include <limits>
#include <string>
#include <utility>

#include "audio_addon/render_output_layout.h"
#include "audio_addon/render_planned_transition_lanes.h"
#include "audio_addon/task_work.h"
#include "cadrel/dsp/duck_curve.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/dsp/gain_curve.h"
#include "cadrel/engine/plan_render.h"
#include "cadrel/engine/render_result.h"
#include "cadrel/engine/transition_engine.h"
#include "cadrel/engine/transition_strategy.h"
#include "cadrel/format.h"
#include "cadrel/planner/plan_assembly.h"
#include "cadrel/planner/transition_plan.h"
#include "napi/keys.h"
#include "napi/values.h"

namespace lumbra::audio {

namespace {

constexpr const char* kSelectedType = "JsSelectedTransition";
constexpr const char* kOptionsType = "JsPlannedTransitionOptions";

// A chosen transition may bend tempo only as far as stays transparent,
// whatever the configuration allows its own search.
constexpr float kTransparentRatioDeviation = 0.04f;

using Task = RenderPlannedTransitionTask;

// The keys of a JsSelectedTransition, in the order they are read.
constexpr napi::KeyRow<Task> kSelectedKeys[] = {
    napi::required_key<&Task::outgoing_start, napi::to_f64>("outgoingStart"),
    napi::required_key<&Task::incoming_start, napi::to_f64>("incomingStart"),
    napi::required_key<&Task::duration, napi::to_f64>("duration"),
    napi::required_key<&Task::beats, napi::to_u32>("beats"),
    napi::required_key<&Task::outgoing_bpm, napi::to_f64>("outgoingBpm"),
    napi::required_key<&Task::incoming_bpm, napi::to_f64>("incomingBpm"),
    napi::required_key<&Task::target_bpm, napi::to_f64>("targetBpm"),
    napi::required_key<&Task::outgoing_tempo_ratio, napi::to_f64>("outgoingTempoRatio"),
    napi::required_key<&Task::incoming_tempo_ratio, napi::to_f64>("incomingTempoRatio"),
    napi::optional_key<&Task::outgoing_pitch_semitones, napi::to_f64>("outgoingPitchSemitones"),
    napi::optional_key<&Task::incoming_pitch_semitones, napi::to_f64>("incomingPitchSemitones"),
    napi::required_key<&Task::strategy, napi::to_utf8>("strategy"),
    napi::optional_key<&Task::handoff_fraction, napi::to_f64>("handoffFraction"),
    napi::optional_key<&Task::bed_position, napi::to_f64>("bedPosition"),
    napi::optional_key<&Task::bass_swap_fraction, napi::to_f64>("bassSwapFraction"),
    napi::optional_key<&Task::filter_sweep, napi::to_f64>("filterSweep")};

// The keys of a JsPlannedTransitionOptions.
constexpr napi::KeyRow<Task> kOptionKeys[] = {
    napi::optional_key<&Task::duck_curve, napi::to_f64_list>("duckCurve")};

// The order fixes which error the caller sees first: the argument count, then both source objects,
// then the selected keys, the option keys, the strategy name, and only then each source's
// validation.
AddonResult<napi_value> render_planned_transition(napi_env env, napi_callback_info info) {
  auto arguments = napi::get_call_arguments<4>(env, info);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  // The options object is the fourth argument and is read with its own key table into the same
  // task.
  const auto [outgoing_value, incoming_value, selected, options] = *arguments;

  auto outgoing = read_transition_source(env, outgoing_value);
  if (!outgoing) return std::unexpected(std::move(outgoing.error()));
  auto incoming = read_transition_source(env, incoming_value);
  if (!incoming) return std::unexpected(std::move(incoming.error()));

  RenderPlannedTransitionTask task;
  if (auto read = napi::read_keys(env, selected, kSelectedType, kSelectedKeys, task); !read)
    return std::unexpected(std::move(read.error()));
  if (auto read = napi::read_keys(env, options, kOptionsType, kOptionKeys, task); !read)
    return std::unexpected(std::move(read.error()));
  // An empty duck curve is treated as none, so the job never receives an empty list.
  if (task.duck_curve && task.duck_curve->empty()) task.duck_curve.reset();

  // Parsed here only to refuse a bad name before any PCM test; the job parses
  // the stored text into its ChosenTransition.
  if (auto parsed = cadrel::parse_transition_strategy(task.strategy); !parsed)
    return std::unexpected(AddonError{napi_invalid_arg, std::move(parsed.error())});

  // Each read source is moved into its validation together with the side's name, so the
  // unvalidated value is not used again.
  auto outgoing_source = validate_transition_source(std::move(*outgoing), "outgoing");
  if (!outgoing_source) return std::unexpected(std::move(outgoing_source.error()));
  auto incoming_source = validate_transition_source(std::move(*incoming), "incoming");
  if (!incoming_source) return std::unexpected(std::move(incoming_source.error()));

  task.outgoing = std::move(*outgoing_source);
  task.incoming = std::move(*incoming_source);
  // The whole task is moved into queue_task, and the callback keeps none of what it read.
  return queue_task(env, std::move(task));
}

// The task's chosen transition as the job uses it: the strategy parsed from
// its data name, tempo and pitch in 32 bits; the text of the strategy's
// parse failure otherwise.
std::expected<cadrel::ChosenTransition, std::string> chosen_transition(
    const RenderPlannedTransitionTask& task) {
  // The task stores the strategy as text, so it is parsed again here. A failure's text becomes the
  // job's refusal directly, without library_error_text.
  auto strategy = cadrel::parse_transition_strategy(task.strategy);
  if (!strategy) return std::unexpected(std::move(strategy.error()));
  cadrel::ChosenTransition chosen;
  chosen.strategy = *strategy;
  chosen.outgoing_start = task.outgoing_start;
  chosen.incoming_start = task.incoming_start;
  chosen.duration = task.duration;
  chosen.beats = task.beats;
  // Tempo and pitch are narrowed to float here, before check_selected, so the range tests run on
  // the same values the plan will use. Starts and duration stay double.
  chosen.outgoing_bpm = nearest_f32(task.outgoing_bpm);
  chosen.incoming_bpm = nearest_f32(task.incoming_bpm);
  chosen.target_bpm = nearest_f32(task.target_bpm);
  chosen.outgoing_ratio = nearest_f32(task.outgoing_tempo_ratio);
  chosen.incoming_ratio = nearest_f32(task.incoming_tempo_ratio);
  // An absent pitch shift means a shift of 0 semitones.
  chosen.outgoing_semitones = nearest_f32(task.outgoing_pitch_semitones.value_or(0.0));
  chosen.incoming_semitones = nearest_f32(task.incoming_pitch_semitones.value_or(0.0));
  return chosen;
}

// Wraps a message as an InvalidSelectedTransition error. It is used by every test in
// check_selected and by the job's empty-track test.
cadrel::CadrelError invalid(std::string message) {
  return cadrel::CadrelError::invalid_selected_transition(std::move(message));
}

// The chosen transition against the audio and the configuration; the first
// failing test is returned.
cadrel::Result<void> check_selected(const cadrel::ChosenTransition& selected,
                                    const cadrel::TransitionConfig& config,
                                    const cadrel::AudioBuffer& outgoing,
                                    const cadrel::AudioBuffer& incoming,
                                    std::uint32_t output_rate) {
  using cadrel::format_fixed;
  using cadrel::format_text;
  // Non-finite times are refused first, because a NaN start would pass the `< 0.0` test below.
  if (!std::isfinite(selected.outgoing_start) || !std::isfinite(selected.incoming_start) ||
      !std::isfinite(selected.duration))
    return std::unexpected(invalid("times must be finite"));
  if (selected.outgoing_start < 0.0 || selected.incoming_start < 0.0)
    return std::unexpected(invalid("source starts must be non-negative"));
  if (selected.duration < config.min_duration)
    return std::unexpected(invalid(format_text("duration {}s is below the {}s minimum",
                                               format_fixed(selected.duration, 3),
                                               format_fixed(config.min_duration, 3))));
  // A zero beat count is refused here, before it could make the expected duration below zero.
  if (selected.beats == 0) return std::unexpected(invalid("beat count must be non-zero"));
  const float tempo_and_pitch[] = {selected.outgoing_bpm,      selected.incoming_bpm,
                                   selected.target_bpm,        selected.outgoing_ratio,
                                   selected.incoming_ratio,    selected.outgoing_semitones,
                                   selected.incoming_semitones};
  // Tempo and pitch are tested only after the narrowing to float, so a double too large for float
  // shows up here as infinite.
  if (!std::all_of(std::begin(tempo_and_pitch), std::end(tempo_and_pitch),
                   [](float value) { return std::isfinite(value); }))
    return std::unexpected(invalid("tempo and pitch fields must be finite"));
  // Written as `!(x > 0)` so that zero and negative values are caught; NaN has already been
  // refused above.
  if (!(selected.outgoing_bpm > 0.0f) || !(selected.incoming_bpm > 0.0f) ||
      !(selected.target_bpm > 0.0f))
    return std::unexpected(invalid("BPM fields must be positive"));
  if (!(selected.outgoing_ratio > 0.0f) || !(selected.incoming_ratio > 0.0f))
    return std::unexpected(invalid("tempo ratios must be positive"));
  // The larger distance of either ratio from 1 is what counts. Example: ratios 1.03 and 0.97 give
  // 0.03, which passes. A ratio of 1.05 gives 0.05 and is refused. The float epsilon lets a ratio
  // that rounds just above 1.04 still pass.
  const float deviation = std::max(std::fabs(selected.outgoing_ratio - 1.0f),
                                   std::fabs(selected.incoming_ratio - 1.0f));
  if (deviation > kTransparentRatioDeviation + std::numeric_limits<float>::epsilon())
    return std::unexpected(invalid(
        format_text("tempo ratio deviation {} exceeds the transparent limit {}",
                    format_fixed(deviation, 4), format_fixed(kTransparentRatioDeviation, 4))));
  const double target_bpm = static_cast<double>(selected.target_bpm);
  // Example: 16 beats at 128 BPM expect 16 x 60 / 128 = 7.5 s.
  const double expected = static_cast<double>(selected.beats) * 60.0 / target_bpm;
  // One output frame, but never less than 10 µs. Example: at 44100 Hz the tolerance is 1/44100,
  // about 22.7 µs. At 192000 Hz, 1/192000 is about 5.2 µs, so the floor of 10 µs applies.
  const double tolerance = std::max(1.0 / static_cast<double>(output_rate), 0.00001);
  if (std::fabs(selected.duration - expected) > tolerance)
    return std::unexpected(invalid(format_text(
        "duration {}s does not match {} beats at {} BPM ({}s)", format_fixed(selected.duration, 6),
        selected.beats, format_fixed(target_bpm, 3), format_fixed(expected, 6))));
  // One frame of slack at each slice's end: the rounding of a window to whole
  // frames may reach it.
  struct Side {
    const char* pattern;
    double start;
    float ratio;
    // A reference, so each entry borrows its decoded track instead of holding its samples.
    const cadrel::AudioBuffer& buffer;
  };
  // The outgoing side is tested first, so its error is the one reported when both windows overrun.
  const Side sides[] = {{"outgoing window ends at {}s beyond {}s of audio", selected.outgoing_start,
                         selected.outgoing_ratio, outgoing},
                        {"incoming window ends at {}s beyond {}s of audio", selected.incoming_start,
                         selected.incoming_ratio, incoming}};
  for (const Side& side : sides) {
    const double rate = static_cast<double>(side.buffer.sample_rate);
    // The window is measured in source time: the span the side consumes is its ratio times the
    // output duration. Example: a start of 100 s, ratio 1.02 and duration 7.5 s reach 100 + 1.02 x
    // 7.5 = 107.65 s.
    const double window_end = side.start + static_cast<double>(side.ratio) * selected.duration;
    // Each side's length is taken at its own sample rate, not the output rate.
    const double audio_seconds = static_cast<double>(side.buffer.frame_count()) / rate;
    // Example: at 44100 Hz, a window ending at 107.65 s passes against audio as short as 107.65 -
    // 1/44100 s.
    if (window_end > audio_seconds + 1.0 / rate)
      return std::unexpected(invalid(
          format_text(side.pattern, format_fixed(window_end, 6), format_fixed(audio_seconds, 6))));
  }
  // Reached only when every test above has passed.
  return cadrel::ok();
}

}  // namespace

// Runs on the worker with the task's stored inputs. `fail` turns each library error into text. The
// strategy parse error is already text and passes through as it is.
RenderOutcome render_planned_transition_job(RenderPlannedTransitionTask& task) {
  auto fail = [](cadrel::CadrelError error) {
    return RenderOutcome(std::unexpect, library_error_text(std::move(error)));
  };

  auto selected = chosen_transition(task);
  if (!selected) return RenderOutcome(std::unexpect, std::move(selected.error()));

  // Both tracks are decoded before the engine is built. A decoding failure is therefore reported
  // ahead of any engine or configuration error.
  auto outgoing = source_to_audio_buffer(task.outgoing);
  if (!outgoing) return fail(std::move(outgoing.error()));
  auto incoming = source_to_audio_buffer(task.incoming);
  if (!incoming) return fail(std::move(incoming.error()));

  // The configuration flag is always false here, while renderTransition passes its caller's
  // diagnostics flag. The limits used by the checks below come from this engine's configuration,
  // not from the request.
  auto engine = cadrel::create_engine(cadrel::default_transition_config(false));
  if (!engine) return fail(std::move(engine.error()));
  const cadrel::TransitionConfig& config = engine->config;

  // Empty tracks are refused as an invalid selected transition before the layout and the checks,
  // whereas renderTransition reports the same case as invalid audio.
  if (outgoing->frame_count() == 0 || incoming->frame_count() == 0)
    return fail(invalid("both tracks must contain audio"));
  auto layout = output_layout(config, *outgoing, *incoming);
  if (!layout) return fail(std::move(layout.error()));
  // The layout's output rate sets check_selected's duration tolerance.
  if (auto checked = check_selected(*selected, config, *outgoing, *incoming, layout->sample_rate);
      !checked)
    return fail(std::move(checked.error()));

  // The caller's shifts stay in the plan, also when the configuration would
  // preserve pitch.
  auto assembled = cadrel::assemble_plan(*selected, *outgoing, *incoming, *layout, config);
  // Assembly failures pass through fail like every other library error.
  if (!assembled) return fail(std::move(assembled.error()));
  cadrel::TransitionPlan plan = std::move(*assembled);

  // The overrides act on the assembled plan's lanes in a fixed order: bass-swap timing first, then
  // the low-pass removal, then the duck curve. The bass-swap fraction is narrowed to float like
  // the other tempo fields.
  if (task.bass_swap_fraction)
    retime_bass_swap(plan.outgoing_lanes, plan.incoming_lanes,
                     nearest_f32(*task.bass_swap_fraction));
  if (task.filter_sweep) apply_filter_sweep(plan.outgoing_lanes, *task.filter_sweep);
  // The caller's curve spans exactly the transition.
  if (task.duck_curve) cadrel::apply_duck_curve(plan.outgoing_lanes, *task.duck_curve, 0.0, 1.0);

  // The same engine that supplied the configuration renders the finished plan.
  auto output = cadrel::render_plan(*engine, *outgoing, *incoming, plan);
  if (!output) return fail(std::move(output.error()));
  // The plan travels into the result together with the rendered output.
  return cadrel::build_render_result(plan, *output);
}

// The lambda captures `this` by reference, so the job works directly on this task's fields.
AddonResult<JsRenderResult> RenderPlannedTransitionTask::compute() {
  return run_render_job([&] { return render_planned_transition_job(*this); });
}

// The conversion is shared with renderTransition, so both calls resolve to the same result shape.
AddonResult<napi_value> RenderPlannedTransitionTask::to_js(napi_env env, JsRenderResult&& record) {
  return render_result_to_js(env, std::move(record));
}

// The reading phase runs inside napi::run_callback, which is handed its AddonResult.
napi_value render_planned_transition_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return render_planned_transition(env, info); });
}

}  // namespace lumbra::audio
