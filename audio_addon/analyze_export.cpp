/*
 * Reads the three JavaScript arguments of analyze, checks them, and queues an AnalyzeTask. The
 * task's compute step runs cadrel::analyze_track on a borrowed frontends bundle. Argument errors
 * are returned before any work is queued, and the exported callback runs the whole call inside
 * napi::run_callback.
 */
#include "audio_addon/analyze_export.h"

#include <cmath>

#include "audio_addon/analysis_frontends_pool.h"
#include "audio_addon/library_error.h"
#include "audio_addon/task_work.h"
#include "napi/values.h"

namespace lumbra::audio {

namespace {

constexpr const char* kInvalidInput = "audio samples, sample rate, and duration must be valid";

AddonResult<napi_value> analyze(napi_env env, napi_callback_info info) {
  auto arguments = napi::get_call_arguments<3>(env, info);
  if (!arguments) return std::unexpected(std::move(arguments.error()));
  const auto [samples_value, rate_value, duration_value] = *arguments;

  auto samples = napi::copy_float32_array(env, samples_value);
  if (!samples) return std::unexpected(std::move(samples.error()));
  auto sample_rate = napi::to_f64(env, rate_value);
  if (!sample_rate) return std::unexpected(std::move(sample_rate.error()));
  auto duration = napi::to_f64(env, duration_value);
  if (!duration) return std::unexpected(std::move(duration.error()));

  // The comparisons are negated so that NaN fails them too: with a NaN duration, !(NaN > 0) is
  // true and the call is refused. Example: a rate of 800 Hz fails the 1000 Hz floor.
  if (!(*duration > 0) || !std::isfinite(*duration) || !(*sample_rate >= 1000) ||
      !std::isfinite(*sample_rate) || samples->empty())
    return std::unexpected(AddonError{napi_invalid_arg, kInvalidInput});

  return queue_task(env, AnalyzeTask{std::move(*samples), *sample_rate, *duration});
}

}  // namespace

AddonResult<cadrel::TrackAnalysis> AnalyzeTask::compute() {
  // The borrow lasts for the whole of analyze_track. Its destructor returns the bundle when
  // compute returns, on success, error or exception.
  BorrowedFrontends frontends;
  return library_result(cadrel::analyze_track(samples, sample_rate, duration, *frontends));
}

napi_value analyze_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return analyze(env, info); });
}

}  // namespace lumbra::audio
