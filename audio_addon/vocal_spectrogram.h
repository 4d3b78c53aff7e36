// vocalSpectrogram(channels, sampleRate): the input of a vocal model that the
// host runs itself, the magnitude short-time spectrum of stereo audio at
// 44100 Hz (4096-point frames every 1024 samples, 2049 bins, per channel); a
// Promise of {values, frames, channels, bins, framesPerSecond}.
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

// The unscaled FFT magnitudes of both channels: one frame of 4096 samples,
// reflected at both ends, centred on every 1024th sample. Anything but two
// channels of equal length at 44100 Hz (within 1 Hz), or channels of 2049
// samples or fewer, gives no frames. Only a transform failure fails.
cadrel::Result<ModelSpectrogram> vocal_model_input(std::span<const std::vector<float>> channels,
                                                   double sample_rate,
                                                   cadrel::AnalysisFrontends& frontends);

// The copied inputs of one vocalSpectrogram call, in the caller's channel
// order; they live until its Promise settles.
struct VocalSpectrogramTask {
  using Value = ModelSpectrogram;

  std::vector<std::vector<float>> channels;  // non-finite samples already 0
  double sample_rate = 0;                    // Hz

  // Borrows frontends from the pool; a library error becomes
  // "GenericFailure" with its display text.
  napi::AddonResult<ModelSpectrogram> compute();
  static napi::AddonResult<napi_value> to_js(napi_env env, ModelSpectrogram&& spectrogram);
};

napi_value vocal_spectrogram_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::audio
