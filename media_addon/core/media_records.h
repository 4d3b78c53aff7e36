// The platform-neutral records that pass between the JavaScript side of
// lumbra_system_media and its backend. They hold no platform type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumbra::media {

// A non-negative span of time; nanoseconds stay below one second.
struct Duration {
  std::uint64_t seconds = 0;
  std::uint32_t nanoseconds = 0;

  bool operator==(const Duration&) const = default;
  // Whole seconds plus the fraction, the same sum the seek events use.
  double as_seconds() const;
};

// x rounded to the nearest nanosecond (ties to even), computed exactly from
// the bits of x. NaN, infinities, zero, negative values and 2^64 s or more
// give zero.
Duration seconds_to_duration(double seconds);

enum class RepeatMode : std::uint8_t { off = 0, one = 1, queue = 2 };

// "off", "one" or "queue": the name of the mode inside repeat events.
const char* repeat_mode_name(RepeatMode mode);

struct PlayerConfig {
  std::optional<std::uint64_t> hwnd;  // native window handle
  std::string display_name = "Media Player";
  std::string dbus_name = "MediaPlayer";
  std::string desktop_entry;
  std::string track_id_prefix = "/org/mpris/MediaPlayer2/Track";
  std::vector<std::string> uri_schemes = {"http", "https"};  // accepted thumbnail schemes
  std::vector<std::string> mime_types;
};

struct TrackMetadata {
  std::string id;
  std::string title;
  std::vector<std::string> artist_names;  // in order; may be empty
  std::string album;
  std::string thumbnail_url;  // empty for none
  std::string watch_url;      // empty when the track has no id

  // All six fields, artist_names element by element.
  bool operator==(const TrackMetadata&) const = default;
};

struct MediaState {
  std::optional<TrackMetadata> metadata;  // absent when no track is loaded
  Duration playback_position;
  std::optional<Duration> track_duration;  // absent without a usable length
  double volume_level = 0.0;               // passed through; no backend reads it
  bool is_playing = false;
  bool shuffle_enabled = false;
  bool can_go_next = false;
  bool can_go_previous = false;
  bool can_seek = false;
  RepeatMode repeat_mode = RepeatMode::off;
};

}  // namespace lumbra::media
