// setState(state): reads the JsMediaState (and its JsTrack) key by key,
// converts it into a MediaState and publishes it through the backend.

#include "media_addon/core/media_state_conversion.h"
#include "media_addon/js/system_media_controls.h"
#include "napi/keys.h"
#include "napi/values.h"

namespace lumbra::media {

namespace {

using napi::AddonError;
using napi::AddonResult;

// Reads the `artists` array, converting each element with to_utf8.
AddonResult<std::vector<std::string>> to_string_list(napi_env env, napi_value value) {
  return napi::to_list(env, value, napi::to_utf8);
}

// All six track keys are required; the table pairs each key with its field and its converter.
AddonResult<TrackFields> to_track(napi_env env, napi_value track) {
  constexpr napi::KeyRow<TrackFields> kKeys[] = {
      napi::required_key<&TrackFields::id, napi::to_utf8>("id"),
      napi::required_key<&TrackFields::title, napi::to_utf8>("title"),
      napi::required_key<&TrackFields::artist, napi::to_utf8>("artist"),
      napi::required_key<&TrackFields::artists, to_string_list>("artists"),
      napi::required_key<&TrackFields::album, napi::to_utf8>("album"),
      napi::required_key<&TrackFields::thumbnail, napi::to_utf8>("thumbnail")};
  return napi::read_record(env, track, "JsTrack", kKeys);
}

// Every failure inside the track, a missing key included, is named from the
// state's side as well.
AddonResult<MediaStateFields> read_state(napi_env env, napi_value state) {
  using Fields = MediaStateFields;
  // Only `track` may be absent; the other nine keys are required. repeatMode is kept as the raw
  // string here, and currentTime, durationSeconds and volume as plain numbers.
  constexpr napi::KeyRow<Fields> kKeys[] = {
      napi::optional_key<&Fields::track, to_track>("track"),
      napi::required_key<&Fields::is_playing, napi::to_bool>("isPlaying"),
      napi::required_key<&Fields::can_go_next, napi::to_bool>("canGoNext"),
      napi::required_key<&Fields::can_go_previous, napi::to_bool>("canGoPrevious"),
      napi::required_key<&Fields::can_seek, napi::to_bool>("canSeek"),
      napi::required_key<&Fields::current_time, napi::to_f64>("currentTime"),
      napi::required_key<&Fields::duration_seconds, napi::to_f64>("durationSeconds"),
      napi::required_key<&Fields::volume, napi::to_f64>("volume"),
      napi::required_key<&Fields::repeat_mode, napi::to_utf8>("repeatMode"),
      napi::required_key<&Fields::shuffle_enabled, napi::to_bool>("shuffleEnabled")};
  return napi::read_record(env, state, "JsMediaState", kKeys);
}

// Expects one argument. The argument is read into fields first, then the instance is unwrapped,
// then a stopped instance returns early, and only a running one converts the fields with
// media_state and publishes them.
AddonResult<napi_value> set_state(napi_env env, napi_callback_info info) {
  auto call = napi::get_method_call<1>(env, info);
  if (!call) return std::unexpected(std::move(call.error()));
  napi_value undefined = nullptr;
  // Fetched up front because both successful paths return undefined.
  if (napi_status status = napi_get_undefined(env, &undefined); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to get undefined"});

  // The whole argument is read before the instance is looked at.
  auto fields = read_state(env, call->arguments[0]);
  if (!fields) return std::unexpected(std::move(fields.error()));
  // Because unwrapping comes after reading, a call on a foreign object with a bad argument reports
  // the argument error.
  auto instance = unwrap_system_media_controls(env, call->self);
  if (!instance) return std::unexpected(std::move(instance.error()));
  // Stopped: valid input is accepted and does nothing.
  if (!(*instance)->media_controls) return undefined;

  const MediaState state = media_state(std::move(*fields));
  // A publish failure becomes napi_generic_failure carrying the backend error's message text.
  if (auto published = (*instance)->media_controls->publish(state); !published)
    return std::unexpected(AddonError{napi_generic_failure, published.error().message()});
  return undefined;
}

}  // namespace

// The function registered as setState; set_state does the work inside napi::run_callback.
napi_value set_state_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return set_state(env, info); });
}

}  // namespace lumbra::media
