// What the two model-input spectrogram exports share: the computed
// spectrogram and its result object {values, frames, <the model's own
// dimensions>, framesPerSecond}.
#pragma once

#include <node_api.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "napi/objects.h"
#include "napi/values.h"

namespace lumbra::audio {

struct ModelSpectrogram {
  std::vector<float> values;  // in the export's own layout
  std::uint64_t frames = 0;
};

// JavaScript thread. `dimensions` are the fields between `frames` and
// `framesPerSecond`; the values leave without a copy where the host allows.
template <typename... Dimensions>
napi::AddonResult<napi_value> model_spectrogram_to_js(napi_env env, ModelSpectrogram&& spectrogram,
                                                      double frames_per_second,
                                                      Dimensions&&... dimensions) {
  const auto frames = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(spectrogram.frames, std::numeric_limits<std::uint32_t>::max()));
  return napi::make_object(
      env, napi::field("values", napi::make_float32_array, std::move(spectrogram.values)),
      napi::field("frames", napi::make_u32, frames), std::forward<Dimensions>(dimensions)...,
      napi::field("framesPerSecond", napi::make_f64, frames_per_second));
}

}  // namespace lumbra::audio
