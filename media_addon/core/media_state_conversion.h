// The JavaScript-independent half of setState: what the values read from
// a JsMediaState and its JsTrack become in the MediaState.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media_addon/core/media_records.h"

namespace lumbra::media {

// The JsTrack keys as read, before conversion.
struct TrackFields {
  std::string id;
  std::string title;
  std::string artist;
  std::vector<std::string> artists;
  std::string album;
  std::string thumbnail;
};

// The JsMediaState keys as read, before conversion.
struct MediaStateFields {
  std::optional<TrackFields> track;
  bool is_playing = false;
  bool can_go_next = false;
  bool can_go_previous = false;
  bool can_seek = false;
  double current_time = 0.0;
  double duration_seconds = 0.0;
  double volume = 0.0;
  std::string repeat_mode;
  bool shuffle_enabled = false;
};

// Exactly "one" and "queue" (case and length must match); any other text is off.
RepeatMode parse_repeat_mode(std::string_view text);
// `artists` when it has an element; else `artist` alone when not empty; else none.
std::vector<std::string> artist_names(std::vector<std::string> artists, std::string artist);
// The host of the streaming service's watch page that track ids belong to:
// a setting of this player, not of the platform. On Windows the watch URL is
// only compared to tell tracks apart; it is shown nowhere.
inline constexpr std::string_view kWatchPageHost = "www.youtube.com";

// Empty for an empty id; else "https://" kWatchPageHost "/watch?v=" and the
// id, appended unescaped.
std::string watch_url(const std::string& id);
TrackMetadata track_metadata(TrackFields track);
MediaState media_state(MediaStateFields fields);

}  // namespace lumbra::media
