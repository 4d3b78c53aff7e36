/*
 * Builds the beat-model spectrogram. At each hop of 441 samples, a 1024-sample frame, reflected at
 * the track ends, goes through the bundle's beat FFT and window. The bin magnitudes are scaled,
 * then reduced through up to 128 mel filters to log-compressed band values. The export checks its
 * two arguments and queues a BeatSpectrogramTask. The task's compute step borrows one frontends
 * bundle for the whole run, and its completion wraps the frames in the shared model-spectrogram
 * object at 50 frames per second.
 */
#include "audio_addon/beat_spectrogram.h"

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

constexpr const char* kInvalidInput = "audio samples and sample rate must be valid";
constexpr std::uint64_t kFrameLength = 1024;
constexpr std::uint64_t kHop = 441;  // 22050 / 50
// kPad is 512, so a track of kPad + 1 = 513 samples or fewer yields no frames.
constexpr std::uint64_t kPad = kFrameLength / 2;
constexpr std::uint32_t kMels = 128;
// Magnitudes are scaled by 1 / sqrt(1024) before the filterbank.
constexpr double kMagnitudeScale = 0.03125;

// `magnitudes` holds |X[k]| / 32 for every bin of the frame.
double band_value(std::span<const double> magnitudes, const cadrel::MelFilter& filter) {
  double sum = 1e-10;  // a band without weights reads as an all-zero band
  if (!filter.weights.empty()) {
    double weighted = -0.0;
    for (std::size_t k = 0; k < filter.weights.size(); ++k) {
      const std::size_t bin = filter.start_bin + k;
      // A filter whose weights run past the last bin is cut off there rather than read out of
      // bounds.
      if (bin >= magnitudes.size()) break;
      weighted += magnitudes[bin] * filter.weights[k];
    }
    // NaN needs its own test: std::max(NaN, 1e-10) returns NaN because the comparison inside it is
    // false, so only the explicit check brings the band back to the floor.
    sum = std::isnan(weighted) ? 1e-10 : std::max(weighted, 1e-10);
  }
  // Example: a weighted sum of 0.5 gives ln(1 + 500), about 6.217. The 1e-10 floor gives
  // ln(1.0000001), about 1e-7.
  return std::log1p(sum * 1000.0);
}

AddonResult<napi_value> beat_spectrogram(napi_env env, napi_callback_info info) {
  auto arguments = napi::get_call_arguments<2>(env, info);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const auto [samples_value, rate_value] = *arguments;

  auto samples = napi::copy_float32_array(env, samples_value);
  if (!samples) return std::unexpected(std::move(samples.error()));
  auto sample_rate = napi::to_f64(env, rate_value);
  if (!sample_rate) return std::unexpected(std::move(sample_rate.error()));

  // Negated for the same reason as in analyze: a NaN rate fails every comparison, so it is refused
  // here.
  if (!(*sample_rate >= 1000) || !std::isfinite(*sample_rate) || samples->empty())
    return std::unexpected(AddonError{napi_invalid_arg, kInvalidInput});

  return queue_task(env, BeatSpectrogramTask{std::move(*samples), *sample_rate});
}

}  // namespace

cadrel::Result<ModelSpectrogram> beat_model_input(std::span<const float> samples,
                                                  double sample_rate,
                                                  cadrel::AnalysisFrontends& frontends) {
  ModelSpectrogram result;
  const std::uint64_t length = samples.size();
  // Either case returns zero frames and an empty values vector, not an error, so the Promise still
  // resolves.
  if (!(std::fabs(sample_rate - 22050.0) <= 1.0) || length <= kPad + 1) return result;

  // Example: 22050 samples give 22050 / 441 + 1 = 51 frames, one per hop plus the frame centred on
  // sample 0.
  const std::uint64_t frames = length / kHop + 1;
  // Row-major, one row of 128 floats per frame. If the bundle has fewer filters, the bands beyond
  // them stay 0.
  result.values.assign(frames * kMels, 0.0f);
  result.frames = frames;
  // Frames that reach past either end are gathered here.
  std::vector<float> edge_frame(kFrameLength);
  // Neighbouring bands share bins, so each bin's magnitude is taken once.
  std::vector<double> magnitudes(frontends.beat_fft.bin_count());

  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    const std::span<const float> frame_samples =
        reflected_frame(samples, frame * kHop, kPad, edge_frame);
    auto spectrum = frontends.beat_fft.transform(frame_samples, frontends.beat_window);
    // A failed transform of any frame fails the whole spectrogram; frames already filled are
    // dropped with result.
    if (!spectrum) return std::unexpected(std::move(spectrum.error()));

    const std::span<const std::complex<double>> bins = *spectrum;
    // Bounded by both sizes, so a spectrum of another length never over-reads bins or over-writes
    // magnitudes.
    for (std::size_t k = 0; k < magnitudes.size() && k < bins.size(); ++k)
      magnitudes[k] = std::hypot(bins[k].real(), bins[k].imag()) * kMagnitudeScale;

    float* out = result.values.data() + frame * kMels;
    const std::size_t bands = std::min<std::size_t>(kMels, frontends.mel_filters.size());
    for (std::size_t band = 0; band < bands; ++band)
      out[band] = static_cast<float>(band_value(magnitudes, frontends.mel_filters[band]));
  }
  return result;
}

AddonResult<ModelSpectrogram> BeatSpectrogramTask::compute() {
  BorrowedFrontends frontends;
  return library_result(beat_model_input(samples, sample_rate, *frontends));
}

AddonResult<napi_value> BeatSpectrogramTask::to_js(napi_env env, ModelSpectrogram&& spectrogram) {
  // 50.0 is the frame rate that kHop gives at 22050 Hz. mels is placed between frames and
  // framesPerSecond.
  return model_spectrogram_to_js(env, std::move(spectrogram), 50.0,
                                 napi::field("mels", napi::make_u32, kMels));
}

napi_value beat_spectrogram_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return beat_spectrogram(env, info); });
}

}  // namespace lumbra::audio
