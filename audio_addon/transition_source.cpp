/*
 * Turns a JsTransitionSource object into the owned TransitionSource that a render task keeps, then
 * into the library types a render job uses. read_transition_source only converts each key's type.
 * validate_transition_source then runs its checks in a fixed order, so the first failing check
 * decides the error, and it moves the vectors into the result. source_to_audio_buffer later moves
 * the samples out, while source_beat_grid copies the beat lists. nearest_f32 gives bpm a defined
 * narrowing to float.
 */
#include "audio_addon/transition_source.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "napi/keys.h"
#include "napi/numbers.h"
#include "napi/values.h"
#include "text/format.h"

namespace lumbra::audio {

using napi::AddonError;

namespace {

constexpr const char* kSourceType = "JsTransitionSource";

// The smallest magnitude that rounds past the largest float: the largest
// float plus half of its last step.
constexpr double kFloatOverflow = 0x1.ffffffp+127;

// The rate limit is the unsigned 32-bit range of every later stage: a rate
// beyond it would otherwise be clamped to a different, plausible rate.
bool usable_rate(double rate) {
  // Examples: 999.5 fails and 44100 passes. NaN and infinities fail through isfinite, and
  // 4294967295.9 passes because the upper bound is exclusive.
  return std::isfinite(rate) && rate >= 1000.0 && rate < 4294967296.0;
}

AddonError source_error(const char* pattern, const char* label) {
  return AddonError{napi_invalid_arg, text::format_text(pattern, label)};
}

}  // namespace

float nearest_f32(double value) {
  if (std::isnan(value)) return std::numeric_limits<float>::quiet_NaN();
  // Example: 3.5e38 becomes +infinity and -3.5e38 becomes -infinity. Smaller magnitudes go through
  // the ordinary cast.
  if (std::fabs(value) >= kFloatOverflow)
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

napi::AddonResult<ReadTransitionSource> read_transition_source(napi_env env, napi_value value) {
  // The order of the rows is the order in which the keys are read.
  constexpr napi::KeyRow<ReadTransitionSource> kKeys[] = {
      napi::required_key<&ReadTransitionSource::channels, napi::to_float32_array_list>("channels"),
      napi::required_key<&ReadTransitionSource::sample_rate, napi::to_f64>("sampleRate"),
      napi::required_key<&ReadTransitionSource::bpm, napi::to_f64>("bpm"),
      napi::required_key<&ReadTransitionSource::beats, napi::to_f64_list>("beats"),
      napi::required_key<&ReadTransitionSource::downbeats, napi::to_f64_list>("downbeats")};
  return napi::read_record(env, value, kSourceType, kKeys);
}

napi::AddonResult<TransitionSource> validate_transition_source(ReadTransitionSource source,
                                                               const char* label) {
  if (source.channels.empty())
    return std::unexpected(source_error("{} PCM has no channels", label));
  // Kept as 64-bit, so it matches size() on any platform and the division below stays exact
  // enough.
  const std::uint64_t frames = source.channels.front().size();
  if (frames == 0) return std::unexpected(source_error("{} PCM is empty", label));
  // Example: channels of 1000 and 999 samples fail here, even though the first one is not empty.
  const bool differing =
      std::any_of(source.channels.begin(), source.channels.end(),
                  [frames](const std::vector<float>& channel) { return channel.size() != frames; });
  if (differing)
    return std::unexpected(source_error("{} PCM channels have differing lengths", label));
  if (!usable_rate(source.sample_rate))
    return std::unexpected(AddonError{
        napi_invalid_arg,
        text::format_text("{} sample rate {} is not usable", label, source.sample_rate)});
  // Example: 4,410,000 frames at 44100 Hz is 100 s and is refused. Exactly 90 s passes because the
  // comparison is strict.
  const double seconds = static_cast<double>(frames) / source.sample_rate;
  if (seconds > kMaxSourceSeconds)
    return std::unexpected(AddonError{
        napi_invalid_arg,
        text::format_text("{} PCM is {}s, beyond the {}s an overlap slice should ever be", label,
                          text::format_fixed(seconds, 1), kMaxSourceSeconds)});

  TransitionSource result;
  // The vectors are moved rather than copied, so the read source is left consumed.
  result.channels = std::move(source.channels);
  result.beats = std::move(source.beats);
  result.downbeats = std::move(source.downbeats);
  // usable_rate has already held the rate inside the unsigned 32-bit range.
  result.sample_rate = napi::saturating_u32(source.sample_rate);
  // bpm is never checked here, so NaN or an infinity reaches the grid unchanged.
  result.bpm = nearest_f32(source.bpm);
  return result;
}

cadrel::Result<cadrel::AudioBuffer> source_to_audio_buffer(TransitionSource& source) {
  // std::exchange leaves source.channels empty, so the samples exist only in the buffer
  // afterwards.
  return cadrel::AudioBuffer::create(std::exchange(source.channels, {}), source.sample_rate);
}

cadrel::Result<cadrel::BeatGrid> source_beat_grid(const TransitionSource& source) {
  // The grid copies the lists, so the source keeps its beats, and a validation error is moved out
  // unchanged.
  cadrel::BeatGrid grid{source.beats, source.downbeats, source.bpm};
  if (auto valid = grid.validate(); !valid) return std::unexpected(std::move(valid.error()));
  return grid;
}

}  // namespace lumbra::audio
