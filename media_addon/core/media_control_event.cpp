/*
 * Translates platform media-control inputs into MediaControlEvent values and flattens events for
 * JavaScript. Button codes, playback-position ticks, and shuffle and repeat requests each become
 * an event. from_event writes the event's type name plus the one payload field that its kind uses.
 */
#include "media_addon/core/media_control_event.h"

namespace lumbra::media {

const char* media_event_type_name(MediaEventKind kind) {
  switch (kind) {
    case MediaEventKind::Play:
      return "play";
    case MediaEventKind::Pause:
      return "pause";
    case MediaEventKind::PlayPause:
      return "play-pause";
    case MediaEventKind::Stop:
      return "stop";
    case MediaEventKind::Next:
      return "next";
    case MediaEventKind::Previous:
      return "previous";
    case MediaEventKind::Seek:
      return "seek";
    case MediaEventKind::SeekRelative:
      return "seek-relative";
    case MediaEventKind::SetVolume:
      return "set-volume";
    case MediaEventKind::SetShuffle:
      return "set-shuffle";
    case MediaEventKind::SetRepeatMode:
      return "set-repeat-mode";
    case MediaEventKind::Unknown:
      return "unknown";
    case MediaEventKind::Raise:
      return "raise";
    case MediaEventKind::Quit:
      // Quit and any value outside the enumeration leave the switch and get "quit".
      break;
  }
  return "quit";
}

JsMediaEvent JsMediaEvent::from_event(MediaControlEvent event) {
  JsMediaEvent out;
  out.type = media_event_type_name(event.kind);
  // Each kind reads its payload only when the payload holds the expected alternative; a mismatched
  // payload leaves that field at its default.
  switch (event.kind) {
    case MediaEventKind::Seek:
      if (const auto* position = std::get_if<Duration>(&event.payload))
        out.number_value = position->as_seconds();
      break;
    case MediaEventKind::SeekRelative:
    case MediaEventKind::SetVolume:
      // Relative seeks and volume both carry a double, so both land in number_value.
      if (const auto* value = std::get_if<double>(&event.payload)) out.number_value = *value;
      break;
    case MediaEventKind::SetShuffle:
      if (const auto* enabled = std::get_if<bool>(&event.payload)) out.bool_value = *enabled;
      break;
    case MediaEventKind::SetRepeatMode:
      if (const auto* mode = std::get_if<RepeatMode>(&event.payload))
        out.string_value = repeat_mode_name(*mode);
      break;
    default:  // the text of "unknown" is not passed on
      break;
  }
  return out;
}

std::optional<MediaControlEvent> event_for_button(std::int32_t button) {
  switch (button) {
    case kButtonPlay:
      return MediaControlEvent{MediaEventKind::Play, {}};
    case kButtonPause:
      return MediaControlEvent{MediaEventKind::Pause, {}};
    case kButtonStop:
      return MediaControlEvent{MediaEventKind::Stop, {}};
    case kButtonFastForward:
      // Fast-forward and rewind become relative seeks of 10 seconds forward or back.
      return MediaControlEvent{MediaEventKind::SeekRelative, 10.0};
    case kButtonRewind:
      return MediaControlEvent{MediaEventKind::SeekRelative, -10.0};
    case kButtonNext:
      return MediaControlEvent{MediaEventKind::Next, {}};
    case kButtonPrevious:
      return MediaControlEvent{MediaEventKind::Previous, {}};
    // An unrecognised button produces no event.
    default:
      return std::nullopt;
  }
}

MediaControlEvent event_for_playback_position_request(std::int64_t ticks) {
  // Split before scaling, so that no tick count overflows the nanoseconds.
  Duration position;
  // Zero or negative ticks leave the position at Duration's default.
  if (ticks > 0) {
    position.seconds = static_cast<std::uint64_t>(ticks / kTicksPerSecond);
    position.nanoseconds = static_cast<std::uint32_t>(ticks % kTicksPerSecond) * 100;
  }
  return {MediaEventKind::Seek, position};
}

MediaControlEvent event_for_shuffle_request(bool enabled) {
  return {MediaEventKind::SetShuffle, enabled};
}

MediaControlEvent event_for_repeat_request(std::int32_t auto_repeat_mode) {
  // A value that matches neither the track nor the list constant maps to off.
  RepeatMode mode = RepeatMode::off;
  if (auto_repeat_mode == kAutoRepeatTrack) mode = RepeatMode::one;
  if (auto_repeat_mode == kAutoRepeatList) mode = RepeatMode::queue;
  return {MediaEventKind::SetRepeatMode, mode};
}

}  // namespace lumbra::media
