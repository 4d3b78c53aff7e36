/*
 * Turns the raw fields read from the JavaScript state into a MediaState. media_state drives the
 * conversion and calls track_metadata for the optional track, which uses watch_url and
 * artist_names. Times go through seconds_to_duration, and parse_repeat_mode maps the repeat text.
 */
#include "media_addon/core/media_state_conversion.h"

#include <cmath>

namespace lumbra::media {

RepeatMode parse_repeat_mode(std::string_view text) {
  if (text == "one") return RepeatMode::one;
  if (text == "queue") return RepeatMode::queue;
  return RepeatMode::off;
}

std::vector<std::string> artist_names(std::vector<std::string> artists, std::string artist) {
  if (!artists.empty()) return artists;
  if (!artist.empty()) return {std::move(artist)};
  return {};
}

std::string watch_url(const std::string& id) {
  if (id.empty()) return {};
  std::string url = "https://";
  url += kWatchPageHost;
  url += "/watch?v=";
  url += id;
  return url;
}

TrackMetadata track_metadata(TrackFields track) {
  TrackMetadata metadata;
  // The watch URL is built before id is moved out of track, because after the move track.id is
  // left unspecified.
  metadata.watch_url = watch_url(track.id);
  metadata.id = std::move(track.id);
  metadata.title = std::move(track.title);
  metadata.artist_names = artist_names(std::move(track.artists), std::move(track.artist));
  metadata.album = std::move(track.album);
  metadata.thumbnail_url = std::move(track.thumbnail);
  return metadata;
}

MediaState media_state(MediaStateFields fields) {
  MediaState state;
  if (fields.track) state.metadata = track_metadata(std::move(*fields.track));
  // NaN, negative and zero times become a zero Duration here; for example 12.5 gives {12,
  // 500000000}.
  state.playback_position = seconds_to_duration(fields.current_time);
  // A length of 0 or NaN leaves track_duration absent rather than setting it to a zero Duration.
  if (std::isfinite(fields.duration_seconds) && fields.duration_seconds > 0.0)
    state.track_duration = seconds_to_duration(fields.duration_seconds);
  state.volume_level = fields.volume;
  state.is_playing = fields.is_playing;
  state.shuffle_enabled = fields.shuffle_enabled;
  state.can_go_next = fields.can_go_next;
  state.can_go_previous = fields.can_go_previous;
  state.can_seek = fields.can_seek;
  state.repeat_mode = parse_repeat_mode(fields.repeat_mode);
  return state;
}

}  // namespace lumbra::media
