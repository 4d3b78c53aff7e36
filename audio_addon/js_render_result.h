// The render result object that both render exports resolve with: the plain
// record a render job leaves for the completion (built on the worker thread)
// and its conversion into the JavaScript object (on the JavaScript thread).
// A render the library refused is an ordinary result: `rendered` false with
// the reason in `rejected`.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "audio_addon/library_error.h"
#include "cadrel/engine/render_result.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// What a render job ends with: the rendered transition, or the display text
// of the library error that stopped it.
using RenderOutcome = std::expected<cadrel::RenderResult, std::string>;

// Owns its texts and sample vectors. The refused form is neutral: no audio,
// empty texts, zero times and counts, and tempo ratios of 1 (no stretching).
struct JsRenderResult {
  std::string rejected;                      // empty when rendered
  std::vector<std::vector<float>> channels;  // one per output channel
  std::string strategy;                      // display name, "bass swap"
  std::string summary;
  double sample_rate = 0.0;  // Hz
  double duration = 0.0;     // s
  double outgoing_start = 0.0;
  double incoming_start = 0.0;
  double outgoing_resume = 0.0;
  double incoming_resume = 0.0;
  double outgoing_tempo_ratio = 1.0;
  double incoming_tempo_ratio = 1.0;
  double target_bpm = 0.0;
  std::uint32_t beats = 0;
  bool rendered = false;
};

// Worker thread; never fails. Sample vectors are moved, each shrunk to its
// length so the memory later handed to the host carries no spare capacity.
JsRenderResult render_outcome_to_record(RenderOutcome outcome);

// Worker thread: runs a render job, whose exception becomes the refused form
// with its text, and turns the outcome into the record.
template <typename Job>
JsRenderResult run_render_job(Job&& job) {
  RenderOutcome outcome;
  try {
    outcome = job();
  } catch (...) {
    outcome = RenderOutcome(std::unexpect, napi::current_exception_error().message);
  }
  return render_outcome_to_record(std::move(outcome));
}

// JavaScript thread. The fifteen keys from `rendered` to `summary`, made in
// one step; every value is created before the object. The record is
// consumed: its samples pass to the host without a copy when it accepts
// external memory.
napi::AddonResult<napi_value> render_result_to_js(napi_env env, JsRenderResult record);

}  // namespace lumbra::audio
