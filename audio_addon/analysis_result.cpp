// The completion of an analyze call: the rounded TrackAnalysis becomes the
// 37-key result object. Every object is made in one create and one define
// call, after all of its values; the first failure stops the build and
// rejects the Promise, so no partial object reaches JavaScript.

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "audio_addon/analysis_rounding.h"
#include "audio_addon/analyze_export.h"
#include "audio_addon/napi/values.h"

namespace lumbra::audio {

namespace {

using napi::AddonError;
using napi::AddonResult;
using napi::JsProperty;
using napi::make_f64;
using napi::make_f64_list;
using napi::make_u32;
using napi::make_utf8;

// The values of one object in key order; the first failure is kept and every
// later add is skipped by the callers' short-circuit.
template <std::size_t N>
class Properties {
 public:
  bool add(const char* key, AddonResult<napi_value> value) {
    if (!value) {
      error_ = std::move(value.error());
      return false;
    }
    properties_[count_++] = JsProperty{key, *value};
    return true;
  }
  AddonResult<napi_value> object(napi_env env) const {
    return napi::create_object_with_properties(env, std::span(properties_.data(), count_));
  }
  AddonError take_error() { return std::move(error_); }

 private:
  std::array<JsProperty, N> properties_{};
  std::size_t count_ = 0;
  AddonError error_;
};

// The text's storage goes with the call, whatever its outcome.
AddonResult<napi_value> text_to_js(napi_env env, std::string text) {
  return make_utf8(env, std::move(text));
}

AddonResult<napi_value> phrase_to_js(napi_env env, cadrel::Phrase&& phrase) {
  Properties<4> p;
  if (p.add("start", make_f64(env, phrase.start)) && p.add("end", make_f64(env, phrase.end)) &&
      p.add("type", text_to_js(env, std::move(phrase.type))) &&
      p.add("confidence", make_f64(env, phrase.confidence)))
    return p.object(env);
  return std::unexpected(p.take_error());
}

AddonResult<napi_value> energy_point_to_js(napi_env env, cadrel::EnergyPoint&& point) {
  Properties<2> p;
  if (p.add("time", make_f64(env, point.time)) && p.add("energy", make_f64(env, point.energy)))
    return p.object(env);
  return std::unexpected(p.take_error());
}

AddonResult<napi_value> mix_candidate_to_js(napi_env env, cadrel::MixCandidate&& candidate) {
  Properties<3> p;
  if (p.add("time", make_f64(env, candidate.time)) &&
      p.add("score", make_f64(env, candidate.score)) &&
      p.add("type", text_to_js(env, std::move(candidate.type))))
    return p.object(env);
  return std::unexpected(p.take_error());
}

AddonResult<napi_value> feature_frame_to_js(napi_env env, cadrel::TransitionFeatureFrame&& f) {
  Properties<9> p;
  if (p.add("time", make_f64(env, f.time)) && p.add("energy", make_f64(env, f.energy)) &&
      p.add("low", make_f64(env, f.low)) && p.add("mid", make_f64(env, f.mid)) &&
      p.add("high", make_f64(env, f.high)) && p.add("vocal", make_f64(env, f.vocal)) &&
      p.add("novelty", make_f64(env, f.novelty)) &&
      p.add("transientDensity", make_f64(env, f.transient_density)) &&
      p.add("stability", make_f64(env, f.stability)))
    return p.object(env);
  return std::unexpected(p.take_error());
}

AddonResult<napi_value> boundary_candidate_to_js(napi_env env,
                                                 cadrel::StructuralBoundaryCandidate&& b) {
  Properties<11> p;
  if (p.add("time", make_f64(env, b.time)) &&
      p.add("observedTime", make_f64(env, b.observed_time)) &&
      p.add("confidence", make_f64(env, b.confidence)) &&
      p.add("source", text_to_js(env, std::move(b.source))) &&
      p.add("noveltyPeak", make_f64(env, b.novelty_peak)) &&
      p.add("energyDelta", make_f64(env, b.energy_delta)) &&
      p.add("lowDelta", make_f64(env, b.low_delta)) &&
      p.add("vocalDelta", make_f64(env, b.vocal_delta)) &&
      p.add("stabilityBefore", make_f64(env, b.stability_before)) &&
      p.add("stabilityAfter", make_f64(env, b.stability_after)) &&
      p.add("downbeatDistance", make_f64(env, b.downbeat_distance)))
    return p.object(env);
  return std::unexpected(p.take_error());
}

AddonResult<napi_value> phrases_to_js(napi_env env, std::vector<cadrel::Phrase> list) {
  return napi::make_list(env, std::move(list), phrase_to_js);
}

AddonResult<napi_value> energy_points_to_js(napi_env env, std::vector<cadrel::EnergyPoint> list) {
  return napi::make_list(env, std::move(list), energy_point_to_js);
}

AddonResult<napi_value> mix_candidates_to_js(napi_env env, std::vector<cadrel::MixCandidate> list) {
  return napi::make_list(env, std::move(list), mix_candidate_to_js);
}

AddonResult<napi_value> feature_frames_to_js(napi_env env,
                                             std::vector<cadrel::TransitionFeatureFrame> list) {
  return napi::make_list(env, std::move(list), feature_frame_to_js);
}

AddonResult<napi_value> boundary_candidates_to_js(
    napi_env env, std::vector<cadrel::StructuralBoundaryCandidate> list) {
  return napi::make_list(env, std::move(list), boundary_candidate_to_js);
}

AddonResult<napi_value> meter_to_js(napi_env env, cadrel::Meter meter) {
  Properties<3> p;
  if (p.add("beatsPerBar", make_u32(env, meter.beats_per_bar)) &&
      p.add("confidence", make_f64(env, meter.confidence)) &&
      p.add("source", text_to_js(env, std::move(meter.source))))
    return p.object(env);
  return std::unexpected(p.take_error());
}

}  // namespace

AddonResult<napi_value> AnalyzeTask::to_js(napi_env env, cadrel::TrackAnalysis&& analysis) {
  cadrel::TrackAnalysis a = std::move(analysis);  // released with this frame, taken or not
  round_track_analysis(a);
  Properties<37> p;
  if (p.add("analysisVersion", make_u32(env, kAnalysisVersion)) &&
      p.add("duration", make_f64(env, a.duration)) && p.add("bpm", make_f64(env, a.bpm)) &&
      p.add("beatInterval", make_f64(env, a.beat_interval)) &&
      p.add("firstBeat", make_f64(env, a.first_beat)) &&
      p.add("beatConfidence", make_f64(env, a.beat_confidence)) &&
      p.add("beats", make_f64_list(env, std::move(a.beats))) &&
      p.add("downbeats", make_f64_list(env, std::move(a.downbeats))) &&
      p.add("phraseBoundaries", make_f64_list(env, std::move(a.phrase_boundaries))) &&
      p.add("phrases", phrases_to_js(env, std::move(a.phrases))) &&
      p.add("key", text_to_js(env, std::move(a.key))) &&
      p.add("keyConfidence", make_f64(env, a.key_confidence)) &&
      p.add("chroma", make_f64_list(env, std::move(a.chroma))) &&
      p.add("audibleStartTime", make_f64(env, a.audible_start_time)) &&
      p.add("pickupTime", make_f64(env, a.pickup_time)) &&
      p.add("pickupConfidence", make_f64(env, a.pickup_confidence)) &&
      p.add("mixInTime", make_f64(env, a.mix_in_time)) &&
      p.add("mixInConfidence", make_f64(env, a.mix_in_confidence)) &&
      p.add("introEndTime", make_f64(env, a.intro_end_time)) &&
      p.add("outroStartTime", make_f64(env, a.outro_start_time)) &&
      p.add("contentEndTime", make_f64(env, a.content_end_time)) &&
      p.add("mixOutTime", make_f64(env, a.mix_out_time)) &&
      p.add("loudnessLufs", make_f64(env, a.loudness_lufs)) &&
      p.add("peakDbfs", make_f64(env, a.peak_dbfs)) &&
      p.add("dynamicRangeDb", make_f64(env, a.dynamic_range_db)) &&
      p.add("energyCurve", energy_points_to_js(env, std::move(a.energy_curve))) &&
      p.add("lowEnergyCurve", energy_points_to_js(env, std::move(a.low_energy_curve))) &&
      p.add("midEnergyCurve", energy_points_to_js(env, std::move(a.mid_energy_curve))) &&
      p.add("highEnergyCurve", energy_points_to_js(env, std::move(a.high_energy_curve))) &&
      p.add("vocalActivityMask", make_f64_list(env, std::move(a.vocal_activity_mask))) &&
      p.add("vocalProbability", make_f64(env, a.vocal_probability)) &&
      p.add("instrumentalProbability", make_f64(env, a.instrumental_probability)) &&
      p.add("mixInCandidates", mix_candidates_to_js(env, std::move(a.mix_in_candidates))) &&
      p.add("mixOutCandidates", mix_candidates_to_js(env, std::move(a.mix_out_candidates))) &&
      p.add("meter", meter_to_js(env, std::move(a.meter))) &&
      p.add("transitionFeatureFrames",
            feature_frames_to_js(env, std::move(a.transition_feature_frames))) &&
      p.add("structuralBoundaryCandidates",
            boundary_candidates_to_js(env, std::move(a.structural_boundary_candidates))))
    return p.object(env);
  return std::unexpected(p.take_error());
}

}  // namespace lumbra::audio
