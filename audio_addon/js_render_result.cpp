/*
 * Turns a finished render outcome into a JsRenderResult on the worker thread, then converts that
 * record into the JavaScript result object on the JavaScript thread. A failed outcome yields the
 * default record with only rejected set. A successful one copies the times, tempo ratios, target
 * bpm and beat count, and moves the texts and channels across.
 */
#include "audio_addon/js_render_result.h"

#include <utility>

#include "napi/objects.h"
#include "napi/values.h"

namespace lumbra::audio {

namespace {

// Each channel leaves over its own memory where the host allows it.
napi::AddonResult<napi_value> float32_arrays_to_js(napi_env env,
                                                   std::vector<std::vector<float>> channels) {
  // Each channel vector becomes one Float32Array in a JavaScript list.
  return napi::make_list(env, std::move(channels), napi::make_float32_array);
}

}  // namespace

JsRenderResult render_outcome_to_record(RenderOutcome outcome) {
  JsRenderResult record;
  // On error, every other field keeps its default, which is the neutral refused form with rendered
  // false.
  if (!outcome) {
    record.rejected = std::move(outcome.error());
    return record;
  }
  cadrel::RenderResult& result = *outcome;
  record.channels = std::move(result.channels);
  // shrink_to_fit is a non-binding request under the C++ standard, so capacity may still exceed
  // length afterwards.
  for (std::vector<float>& channel : record.channels) channel.shrink_to_fit();
  record.strategy = std::move(result.strategy);
  record.summary = std::move(result.summary);
  // Converted to double because it leaves as a JavaScript number through make_f64.
  record.sample_rate = static_cast<double>(result.sample_rate);
  record.duration = result.duration;
  record.outgoing_start = result.outgoing_start;
  record.incoming_start = result.incoming_start;
  record.outgoing_resume = result.outgoing_resume;
  record.incoming_resume = result.incoming_resume;
  record.outgoing_tempo_ratio = result.outgoing_tempo_ratio;
  record.incoming_tempo_ratio = result.incoming_tempo_ratio;
  record.target_bpm = result.target_bpm;
  record.beats = result.beats;
  // Set last, and only on the success path, so rendered is true only after every field has been
  // filled.
  record.rendered = true;
  return record;
}

napi::AddonResult<napi_value> render_result_to_js(napi_env env, JsRenderResult record) {
  using napi::field;
  using napi::make_f64;
  // rejected, strategy and summary are always sent, as empty strings when they have no text. The
  // channels move into their converter, while the numbers go by value.
  return napi::make_object(env, field("rendered", napi::make_bool, record.rendered),
                           field("rejected", napi::make_utf8, record.rejected),
                           field("channels", float32_arrays_to_js, std::move(record.channels)),
                           field("sampleRate", make_f64, record.sample_rate),
                           field("duration", make_f64, record.duration),
                           field("beats", napi::make_u32, record.beats),
                           field("strategy", napi::make_utf8, record.strategy),
                           field("outgoingStart", make_f64, record.outgoing_start),
                           field("incomingStart", make_f64, record.incoming_start),
                           field("outgoingResume", make_f64, record.outgoing_resume),
                           field("incomingResume", make_f64, record.incoming_resume),
                           field("outgoingTempoRatio", make_f64, record.outgoing_tempo_ratio),
                           field("incomingTempoRatio", make_f64, record.incoming_tempo_ratio),
                           field("targetBpm", make_f64, record.target_bpm),
                           field("summary", napi::make_utf8, record.summary));
}

}  // namespace lumbra::audio
