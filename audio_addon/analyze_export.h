// analyze(samples, sampleRate, duration): the whole-track analysis of a mono
// Float32Array, computed on a host worker thread; a Promise of the analysis
// result object.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <vector>

#include "cadrel/analysis/track_analysis.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// The version of the analysis result: the module's `analysisVersion` and the
// first key of every result.
inline constexpr std::uint32_t kAnalysisVersion = 13;

// The copied inputs of one analyze call; they live until its Promise settles.
struct AnalyzeTask {
  using Value = cadrel::TrackAnalysis;

  std::vector<float> samples;  // non-finite samples already 0
  double sample_rate = 0;      // Hz
  double duration = 0;         // seconds

  // Runs the analysis with frontends borrowed from the pool; a library error
  // becomes "GenericFailure" with its display text.
  napi::AddonResult<cadrel::TrackAnalysis> compute();
  // The result object (analysis_result.cpp).
  static napi::AddonResult<napi_value> to_js(napi_env env, cadrel::TrackAnalysis&& analysis);
};

napi_value analyze_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::audio
