// The requests of the system media controls as events: what the platform
// raises (MediaControlEvent), the form handed to the JavaScript thread
// (JsMediaEvent), and the shared handler the platform's delegates call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "media_addon/core/media_records.h"

namespace lumbra::media {

enum class MediaEventKind : std::uint8_t {
  Play = 0,
  Pause = 1,
  PlayPause = 2,
  Stop = 3,
  Next = 4,
  Previous = 5,
  Seek = 6,            // Duration: the absolute position
  SeekRelative = 7,    // double: signed seconds to move
  SetVolume = 8,       // double
  SetShuffle = 9,      // bool
  SetRepeatMode = 10,  // RepeatMode
  Unknown = 11,        // std::string
  Raise = 12,
  Quit = 13,
};

struct MediaControlEvent {
  MediaEventKind kind = MediaEventKind::Play;
  std::variant<std::monostate, Duration, double, bool, RepeatMode, std::string> payload;
};

// The event type name JavaScript sees, e.g. "seek-relative".
const char* media_event_type_name(MediaEventKind kind);

// The event in the form handed to the JavaScript thread; owns its strings.
struct JsMediaEvent {
  std::string type;
  std::optional<double> number_value;       // seek, seek-relative, set-volume
  std::optional<bool> bool_value;           // set-shuffle
  std::optional<std::string> string_value;  // set-repeat-mode

  static JsMediaEvent from_event(MediaControlEvent event);
};

// The platform's numbers that requests carry. Values of the platform's enums
// arrive as their raw numbers, so a value the platform adds later maps safely.
// SystemMediaTransportControlsButton:
inline constexpr std::int32_t kButtonPlay = 0;
inline constexpr std::int32_t kButtonPause = 1;
inline constexpr std::int32_t kButtonStop = 2;
inline constexpr std::int32_t kButtonRecord = 3;
inline constexpr std::int32_t kButtonFastForward = 4;
inline constexpr std::int32_t kButtonRewind = 5;
inline constexpr std::int32_t kButtonNext = 6;
inline constexpr std::int32_t kButtonPrevious = 7;
inline constexpr std::int32_t kButtonChannelUp = 8;
inline constexpr std::int32_t kButtonChannelDown = 9;
// MediaPlaybackAutoRepeatMode:
inline constexpr std::int32_t kAutoRepeatNone = 0;
inline constexpr std::int32_t kAutoRepeatTrack = 1;
inline constexpr std::int32_t kAutoRepeatList = 2;
// Timeline times and position requests are in 100-ns ticks.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// What each platform request becomes. Play, Pause, Stop, FastForward,
// Rewind, Next and Previous raise their events; Record, the channel buttons
// and anything else raise nothing.
std::optional<MediaControlEvent> event_for_button(std::int32_t button);
// A position in 100-ns ticks; negative requests seek to zero.
MediaControlEvent event_for_playback_position_request(std::int64_t ticks);
MediaControlEvent event_for_shuffle_request(bool enabled);
// Track -> one, List -> queue, anything else -> off.
MediaControlEvent event_for_repeat_request(std::int32_t auto_repeat_mode);

// The shared, atomically counted callable the registered platform delegates
// hold (through std::shared_ptr). It is called on the platform's threads,
// possibly several at once, and must never block.
class MediaEventHandler {
 public:
  virtual ~MediaEventHandler() = default;
  virtual void operator()(MediaControlEvent event) = 0;
};

using SharedMediaEventHandler = std::shared_ptr<MediaEventHandler>;

}  // namespace lumbra::media
