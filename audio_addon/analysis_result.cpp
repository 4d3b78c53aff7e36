// The completion of an analyze call: the rounded TrackAnalysis becomes the
// 37-key result object. Every object is made in one create and one define
// call, after all of its values; the first failure stops the build and
// rejects the Promise, so no partial object reaches JavaScript.

#include <string>
#include <utility>
#include <vector>

#include "audio_addon/analysis_rounding.h"
#include "audio_addon/analyze_export.h"
#include "napi/objects.h"
#include "napi/values.h"

namespace lumbra::audio {

namespace {

using napi::AddonResult;
using napi::make_f64;
using napi::make_f64_list;
using napi::make_u32;
using napi::make_utf8;

// The text's storage goes with the call, whatever its outcome.
AddonResult<napi_value> text_to_js(napi_env env, std::string text) {
  // Used as the converter for every text field in this file: phrase and mix-candidate types,
  // boundary sources, the key and the meter source. Each of those strings is moved in, not copied.
  return make_utf8(env, std::move(text));
}

// Takes the phrase as an rvalue so its type text can be moved into the field. Start, end and
// confidence were already rounded by round_track_analysis before to_js builds anything.
AddonResult<napi_value> phrase_to_js(napi_env env, cadrel::Phrase&& phrase) {
  return napi::make_object(env, napi::field("start", make_f64, phrase.start),
                           napi::field("end", make_f64, phrase.end),
                           napi::field("type", text_to_js, std::move(phrase.type)),
                           napi::field("confidence", make_f64, phrase.confidence));
}

// Shared by all four energy curves of the result (overall, low, mid and high), so a change here
// changes every curve at once.
AddonResult<napi_value> energy_point_to_js(napi_env env, cadrel::EnergyPoint&& point) {
  return napi::make_object(env, napi::field("time", make_f64, point.time),
                           napi::field("energy", make_f64, point.energy));
}

// Serves both the mix-in and the mix-out candidate lists. Time and score arrive rounded by
// round_all; the type text passes through as it is.
AddonResult<napi_value> mix_candidate_to_js(napi_env env, cadrel::MixCandidate&& candidate) {
  return napi::make_object(env, napi::field("time", make_f64, candidate.time),
                           napi::field("score", make_f64, candidate.score),
                           napi::field("type", text_to_js, std::move(candidate.type)));
}

// Nine numbers per frame, all rounded beforehand. Each multi-word member becomes a camelCase key,
// so transient_density is sent as transientDensity.
AddonResult<napi_value> feature_frame_to_js(napi_env env, cadrel::TransitionFeatureFrame&& f) {
  return napi::make_object(
      env, napi::field("time", make_f64, f.time), napi::field("energy", make_f64, f.energy),
      napi::field("low", make_f64, f.low), napi::field("mid", make_f64, f.mid),
      napi::field("high", make_f64, f.high), napi::field("vocal", make_f64, f.vocal),
      napi::field("novelty", make_f64, f.novelty),
      napi::field("transientDensity", make_f64, f.transient_density),
      napi::field("stability", make_f64, f.stability));
}

// The largest per-element object, with eleven keys: the source text plus ten numbers. Each of the
// ten is rounded in round_track_analysis, so a number added here must be added to that list too.
AddonResult<napi_value> boundary_candidate_to_js(napi_env env,
                                                 cadrel::StructuralBoundaryCandidate&& b) {
  return napi::make_object(env, napi::field("time", make_f64, b.time),
                           napi::field("observedTime", make_f64, b.observed_time),
                           napi::field("confidence", make_f64, b.confidence),
                           napi::field("source", text_to_js, std::move(b.source)),
                           napi::field("noveltyPeak", make_f64, b.novelty_peak),
                           napi::field("energyDelta", make_f64, b.energy_delta),
                           napi::field("lowDelta", make_f64, b.low_delta),
                           napi::field("vocalDelta", make_f64, b.vocal_delta),
                           napi::field("stabilityBefore", make_f64, b.stability_before),
                           napi::field("stabilityAfter", make_f64, b.stability_after),
                           napi::field("downbeatDistance", make_f64, b.downbeat_distance));
}

// Each list wrapper takes its vector by value so the record's vector is moved in and its elements
// can reach the element converter as rvalues. The wrappers let each list be named as a field's
// converter, just like make_f64 or text_to_js.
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

// Taken by value because to_js moves the record's meter in. beatsPerBar goes out as an unsigned
// 32-bit integer and is not rounded; confidence is rounded.
AddonResult<napi_value> meter_to_js(napi_env env, cadrel::Meter meter) {
  return napi::make_object(env, napi::field("beatsPerBar", make_u32, meter.beats_per_bar),
                           napi::field("confidence", make_f64, meter.confidence),
                           napi::field("source", text_to_js, std::move(meter.source)));
}

}  // namespace

// The first key is kAnalysisVersion, so a consumer can tell which result layout it holds before
// reading the rest.
AddonResult<napi_value> AnalyzeTask::to_js(napi_env env, cadrel::TrackAnalysis&& analysis) {
  cadrel::TrackAnalysis a = std::move(analysis);  // released with this frame, taken or not
  // Rounding must come before make_object, because the fields read the values directly and
  // rounding afterwards would change nothing JavaScript sees. Example: a bpm of 127.99996 scales
  // to 1279999.6, rounds to 1280000 and is sent as 128.
  round_track_analysis(a);
  // Scalars are passed by value, while every vector, text and the meter are moved into their
  // converters rather than copied. Keys appear in the argument order, from analysisVersion to
  // structuralBoundaryCandidates.
  return napi::make_object(
      env, napi::field("analysisVersion", make_u32, kAnalysisVersion),
      napi::field("duration", make_f64, a.duration), napi::field("bpm", make_f64, a.bpm),
      napi::field("beatInterval", make_f64, a.beat_interval),
      napi::field("firstBeat", make_f64, a.first_beat),
      napi::field("beatConfidence", make_f64, a.beat_confidence),
      napi::field("beats", make_f64_list, std::move(a.beats)),
      napi::field("downbeats", make_f64_list, std::move(a.downbeats)),
      napi::field("phraseBoundaries", make_f64_list, std::move(a.phrase_boundaries)),
      napi::field("phrases", phrases_to_js, std::move(a.phrases)),
      napi::field("key", text_to_js, std::move(a.key)),
      napi::field("keyConfidence", make_f64, a.key_confidence),
      napi::field("chroma", make_f64_list, std::move(a.chroma)),
      napi::field("audibleStartTime", make_f64, a.audible_start_time),
      napi::field("pickupTime", make_f64, a.pickup_time),
      napi::field("pickupConfidence", make_f64, a.pickup_confidence),
      napi::field("mixInTime", make_f64, a.mix_in_time),
      napi::field("mixInConfidence", make_f64, a.mix_in_confidence),
      napi::field("introEndTime", make_f64, a.intro_end_time),
      napi::field("outroStartTime", make_f64, a.outro_start_time),
      napi::field("contentEndTime", make_f64, a.content_end_time),
      napi::field("mixOutTime", make_f64, a.mix_out_time),
      napi::field("loudnessLufs", make_f64, a.loudness_lufs),
      napi::field("peakDbfs", make_f64, a.peak_dbfs),
      napi::field("dynamicRangeDb", make_f64, a.dynamic_range_db),
      napi::field("energyCurve", energy_points_to_js, std::move(a.energy_curve)),
      napi::field("lowEnergyCurve", energy_points_to_js, std::move(a.low_energy_curve)),
      napi::field("midEnergyCurve", energy_points_to_js, std::move(a.mid_energy_curve)),
      napi::field("highEnergyCurve", energy_points_to_js, std::move(a.high_energy_curve)),
      napi::field("vocalActivityMask", make_f64_list, std::move(a.vocal_activity_mask)),
      napi::field("vocalProbability", make_f64, a.vocal_probability),
      napi::field("instrumentalProbability", make_f64, a.instrumental_probability),
      napi::field("mixInCandidates", mix_candidates_to_js, std::move(a.mix_in_candidates)),
      napi::field("mixOutCandidates", mix_candidates_to_js, std::move(a.mix_out_candidates)),
      napi::field("meter", meter_to_js, std::move(a.meter)),
      napi::field("transitionFeatureFrames", feature_frames_to_js,
                  std::move(a.transition_feature_frames)),
      napi::field("structuralBoundaryCandidates", boundary_candidates_to_js,
                  std::move(a.structural_boundary_candidates)));
}

}  // namespace lumbra::audio
