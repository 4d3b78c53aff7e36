// beatSpectrogram(samples, sampleRate): the input of a beat model that the
// host runs itself, a log-compressed 128-band mel spectrogram of mono audio
// at 22050 Hz, 50 frames per second; a Promise of {values, frames, mels,
// framesPerSecond}.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <span>
#include <vector>

#include "audio_addon/model_spectrogram.h"
#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/error.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// The mel spectrogram of `samples` at 22050 Hz (within 1 Hz): one frame of
// 1024 samples, reflected at both ends, centred on every 441st sample, each
// band ln(1 + 1000 * max(sum of |X| / 32 * weight, 1e-10)). Another rate, or
// 513 samples or fewer, gives no frames. Only a transform failure fails.
cadrel::Result<ModelSpectrogram> beat_model_input(std::span<const float> samples,
                                                  double sample_rate,
                                                  cadrel::AnalysisFrontends& frontends);

// The copied inputs of one beatSpectrogram call; they live until its Promise
// settles.
struct BeatSpectrogramTask {
  using Value = ModelSpectrogram;

  std::vector<float> samples;  // non-finite samples already 0
  double sample_rate = 0;      // Hz

  // Borrows frontends from the pool; a library error becomes
  // "GenericFailure" with its display text.
  napi::AddonResult<ModelSpectrogram> compute();
  static napi::AddonResult<napi_value> to_js(napi_env env, ModelSpectrogram&& spectrogram);
};

napi_value beat_spectrogram_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::audio
