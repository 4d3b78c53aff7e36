// setState(state): reads the JsMediaState (and its JsTrack) key by key,
// converts it into a MediaState and publishes it through the backend.

#include "audio_addon/napi/values.h"
#include "media_addon/core/media_state_conversion.h"
#include "media_addon/js/system_media_controls.h"

namespace lumbra::media {

namespace {

using napi::AddonError;
using napi::AddonResult;

AddonResult<std::vector<std::string>> to_string_list(napi_env env, napi_value value) {
  return napi::to_list(env, value, napi::to_utf8);
}

AddonResult<TrackFields> to_track(napi_env env, napi_value track) {
  TrackFields out;
  const struct {
    const char* key;
    std::string TrackFields::*field;
  } before_artists[] = {
      {"id", &TrackFields::id}, {"title", &TrackFields::title}, {"artist", &TrackFields::artist}};
  for (const auto& row : before_artists) {
    auto value = napi::read_required_field(env, track, "JsTrack", row.key, napi::to_utf8);
    if (!value) return std::unexpected(std::move(value.error()));
    out.*row.field = std::move(*value);
  }
  auto artists = napi::read_required_field(env, track, "JsTrack", "artists", to_string_list);
  if (!artists) return std::unexpected(std::move(artists.error()));
  out.artists = std::move(*artists);
  for (const auto& row :
       {std::pair{"album", &TrackFields::album}, std::pair{"thumbnail", &TrackFields::thumbnail}}) {
    auto value = napi::read_required_field(env, track, "JsTrack", row.first, napi::to_utf8);
    if (!value) return std::unexpected(std::move(value.error()));
    out.*row.second = std::move(*value);
  }
  return out;
}

AddonResult<MediaStateFields> read_state(napi_env env, napi_value state) {
  constexpr const char* kType = "JsMediaState";
  MediaStateFields out;
  // Every failure inside the track, a missing key included, is named from
  // the state's side as well.
  auto track = napi::read_key(env, state, "track");
  if (!track) return std::unexpected(std::move(track.error()));
  if (*track) {
    auto fields = to_track(env, **track);
    if (!fields)
      return std::unexpected(napi::field_error_context(std::move(fields.error()), kType, "track"));
    out.track = std::move(*fields);
  }

  auto read_bool = [&](const char* key, bool& field) -> AddonResult<void> {
    auto value = napi::read_required_field(env, state, kType, key, napi::to_bool);
    if (!value) return std::unexpected(std::move(value.error()));
    field = *value;
    return {};
  };
  auto read_number = [&](const char* key, double& field) -> AddonResult<void> {
    auto value = napi::read_required_field(env, state, kType, key, napi::to_f64);
    if (!value) return std::unexpected(std::move(value.error()));
    field = *value;
    return {};
  };
  for (auto [key, field] :
       {std::pair{"isPlaying", &out.is_playing}, std::pair{"canGoNext", &out.can_go_next},
        std::pair{"canGoPrevious", &out.can_go_previous}, std::pair{"canSeek", &out.can_seek}})
    if (auto done = read_bool(key, *field); !done) return std::unexpected(std::move(done.error()));
  for (auto [key, field] :
       {std::pair{"currentTime", &out.current_time},
        std::pair{"durationSeconds", &out.duration_seconds}, std::pair{"volume", &out.volume}})
    if (auto done = read_number(key, *field); !done)
      return std::unexpected(std::move(done.error()));
  auto repeat_mode = napi::read_required_field(env, state, kType, "repeatMode", napi::to_utf8);
  if (!repeat_mode) return std::unexpected(std::move(repeat_mode.error()));
  out.repeat_mode = std::move(*repeat_mode);
  if (auto done = read_bool("shuffleEnabled", out.shuffle_enabled); !done)
    return std::unexpected(std::move(done.error()));
  return out;
}

AddonResult<napi_value> set_state(napi_env env, napi_callback_info info) {
  std::size_t count = 1;
  napi_value argument = nullptr;
  napi_value self = nullptr;
  if (napi_status status = napi_get_cb_info(env, info, &count, &argument, &self, nullptr);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to initialize napi function call."});
  napi_value undefined = nullptr;
  if (napi_status status = napi_get_undefined(env, &undefined); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to get undefined"});
  if (count < 1) argument = undefined;

  // The whole argument is read before the instance is looked at.
  auto fields = read_state(env, argument);
  if (!fields) return std::unexpected(std::move(fields.error()));
  auto instance = unwrap_system_media_controls(env, self);
  if (!instance) return std::unexpected(std::move(instance.error()));
  // Stopped: valid input is accepted and does nothing.
  if (!(*instance)->media_controls) return undefined;

  const MediaState state = media_state(std::move(*fields));
  if (auto published = (*instance)->media_controls->publish(state); !published)
    return std::unexpected(AddonError{napi_generic_failure, published.error().message()});
  return undefined;
}

}  // namespace

napi_value set_state_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return set_state(env, info); });
}

}  // namespace lumbra::media
