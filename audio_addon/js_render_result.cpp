#include "audio_addon/js_render_result.h"

#include <utility>

#include "audio_addon/napi/values.h"

namespace lumbra::audio {

std::string library_error_text(cadrel::CadrelError error) { return error.message(); }

JsRenderResult render_outcome_to_record(RenderOutcome outcome) {
  JsRenderResult record;
  if (!outcome) {
    record.rejected = std::move(outcome.error());
    return record;
  }
  cadrel::RenderResult& result = *outcome;
  record.channels = std::move(result.channels);
  for (std::vector<float>& channel : record.channels) channel.shrink_to_fit();
  record.strategy = std::move(result.strategy);
  record.summary = std::move(result.summary);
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
  record.rendered = true;
  return record;
}

napi::AddonResult<napi_value> render_result_to_js(napi_env env, JsRenderResult record) {
  auto rendered = napi::make_bool(env, record.rendered);
  if (!rendered) return rendered;
  auto rejected = napi::make_utf8(env, record.rejected);
  if (!rejected) return rejected;
  auto channels = napi::make_list(env, std::move(record.channels), napi::make_float32_array);
  if (!channels) return channels;
  auto sample_rate = napi::make_f64(env, record.sample_rate);
  if (!sample_rate) return sample_rate;
  auto duration = napi::make_f64(env, record.duration);
  if (!duration) return duration;
  auto beats = napi::make_u32(env, record.beats);
  if (!beats) return beats;
  auto strategy = napi::make_utf8(env, record.strategy);
  if (!strategy) return strategy;
  auto outgoing_start = napi::make_f64(env, record.outgoing_start);
  if (!outgoing_start) return outgoing_start;
  auto incoming_start = napi::make_f64(env, record.incoming_start);
  if (!incoming_start) return incoming_start;
  auto outgoing_resume = napi::make_f64(env, record.outgoing_resume);
  if (!outgoing_resume) return outgoing_resume;
  auto incoming_resume = napi::make_f64(env, record.incoming_resume);
  if (!incoming_resume) return incoming_resume;
  auto outgoing_ratio = napi::make_f64(env, record.outgoing_tempo_ratio);
  if (!outgoing_ratio) return outgoing_ratio;
  auto incoming_ratio = napi::make_f64(env, record.incoming_tempo_ratio);
  if (!incoming_ratio) return incoming_ratio;
  auto target_bpm = napi::make_f64(env, record.target_bpm);
  if (!target_bpm) return target_bpm;
  auto summary = napi::make_utf8(env, record.summary);
  if (!summary) return summary;
  const napi::JsProperty properties[] = {
      {"rendered", *rendered},
      {"rejected", *rejected},
      {"channels", *channels},
      {"sampleRate", *sample_rate},
      {"duration", *duration},
      {"beats", *beats},
      {"strategy", *strategy},
      {"outgoingStart", *outgoing_start},
      {"incomingStart", *incoming_start},
      {"outgoingResume", *outgoing_resume},
      {"incomingResume", *incoming_resume},
      {"outgoingTempoRatio", *outgoing_ratio},
      {"incomingTempoRatio", *incoming_ratio},
      {"targetBpm", *target_bpm},
      {"summary", *summary},
  };
  return napi::create_object_with_properties(env, properties);
}

}  // namespace lumbra::audio
