/*
 * Implements vocalSpectrogram. The callback converts and checks its two arguments on the
 * JavaScript thread, then queues a VocalSpectrogramTask. On a worker, compute borrows pooled
 * frontends and runs vocal_model_input. to_js then hands the spectrogram, a fixed frame rate and
 * the channel and bin counts to model_spectrogram_to_js. The call accepts more than the spectrum
 * uses: any channel count and any finite rate of at least 1000 Hz is queued, but only stereo near
 * 44100 Hz yields frames; any other input resolves with no frames.
 */
#include "audio_addon/vocal_spectrogram.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "audio_addon/analysis_frontends_pool.h"
#include "audio_addon/library_error.h"
#include "audio_addon/reflected_frame.h"
#include "audio_addon/task_work.h"
#include "napi/values.h"

namespace lumbra::audio {

namespace {

constexpr const char* kInvalidInput = "channels and sample rate must be valid";
constexpr std::uint64_t kFrameLength = 4096;
constexpr std::uint64_t kHop = 1024;
// Half a frame on each side centres frame f on sample f * kHop.
constexpr std::uint64_t kPad = kFrameLength / 2;
// A real transform of 4096 points has 2049 non-redundant bins, from 0 up to Nyquist.
constexpr std::uint64_t kBins = kFrameLength / 2 + 1;
constexpr auto kBinCount = static_cast<std::uint32_t>(kBins);
constexpr std::uint32_t kChannels = 2;

AddonResult<napi_value> vocal_spectrogram(napi_env env, napi_callback_info info) {
  auto arguments = napi::get_call_arguments<2>(env, info);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const auto [channels_value, rate_value] = *arguments;

  // Each channel is copied as it is read: a getter on a later element may
  // resize or transfer the buffer of an earlier one.
  auto channels = napi::to_float32_array_list(env, channels_value);
  if (!channels) return std::unexpected(std::move(channels.error()));
  auto sample_rate = napi::to_f64(env, rate_value);
  if (!sample_rate) return std::unexpected(std::move(sample_rate.error()));

  const bool empty_channel = std::any_of(channels->begin(), channels->end(),
                                         [](const std::vector<float>& c) { return c.empty(); });
  // The negated comparison also rejects NaN, and isfinite rejects +infinity. An empty channel list
  // passes and later yields no frames.
  if (empty_channel || !(*sample_rate >= 1000) || !std::isfinite(*sample_rate))
    return std::unexpected(AddonError{napi_invalid_arg, kInvalidInput});

  return queue_task(env, VocalSpectrogramTask{std::move(*channels), *sample_rate});
}

}  // namespace

cadrel::Result<ModelSpectrogram> vocal_model_input(std::span<const std::vector<float>> channels,
                                                   double sample_rate,
                                                   cadrel::AnalysisFrontends& frontends) {
  ModelSpectrogram result;
  // NaN fails the negated tolerance test. Example: 44099.5 Hz is accepted and 44098 Hz gives the
  // empty result.
  if (channels.size() != kChannels || !(std::fabs(sample_rate - 44100.0) <= 1.0) ||
      channels[0].size() != channels[1].size())
    return result;
  const std::uint64_t length = channels[0].size();
  // Example: channels of 2049 samples or fewer return the default result without running any
  // transform.
  if (length <= kPad + 1) return result;

  // Example: 44100 samples give 44100 / 1024 = 43, plus 1, so 44 frames, and the last one is
  // centred on sample 44032.
  const std::uint64_t frames = length / kHop + 1;
  // Layout is channel, then bin, then frame, so bin k of frame f in channel c sits at c * kBins *
  // frames + k * frames + f. The zero fill covers bins the transform does not return.
  result.values.assign(kChannels * kBins * frames, 0.0f);
  result.frames = frames;
  // Frames that reach past either end are gathered here.
  std::vector<float> edge_frame(kFrameLength);

  for (std::uint64_t channel = 0; channel < kChannels; ++channel) {
    const std::span<const float> samples = channels[channel];
    float* block = result.values.data() + channel * kBins * frames;
    for (std::uint64_t frame = 0; frame < frames; ++frame) {
      const std::span<const float> frame_samples =
          reflected_frame(samples, frame * kHop, kPad, edge_frame);
      auto spectrum = frontends.vocal_fft.transform(frame_samples, frontends.vocal_window);
      if (!spectrum) return std::unexpected(std::move(spectrum.error()));
      const std::span<const std::complex<double>> bins = *spectrum;
      // The guard on bins.size() stops a shorter spectrum from being read past its end.
      for (std::uint64_t k = 0; k < kBins && k < bins.size(); ++k)
        block[k * frames + frame] = static_cast<float>(std::hypot(bins[k].real(), bins[k].imag()));
    }
  }
  return result;
}

AddonResult<ModelSpectrogram> VocalSpectrogramTask::compute() {
  // The borrowed frontends stay held for the whole transform loop and are released when compute
  // returns.
  BorrowedFrontends frontends;
  return library_result(vocal_model_input(channels, sample_rate, *frontends));
}

AddonResult<napi_value> VocalSpectrogramTask::to_js(napi_env env, ModelSpectrogram&& spectrogram) {
  // The frame rate is fixed at 44100 / 1024 ≈ 43.07 frames per second, because frames exist only
  // for input near 44100 Hz.
  return model_spectrogram_to_js(env, std::move(spectrogram), 44100.0 / 1024.0,
                                 napi::field("channels", napi::make_u32, kChannels),
                                 napi::field("bins", napi::make_u32, kBinCount));
}

napi_value vocal_spectrogram_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return vocal_spectrogram(env, info); });
}

}  // namespace lumbra::audio
