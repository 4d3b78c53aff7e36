/*
 * Drives the Windows system media transport controls through an SmtcPlatform interface. create
 * activates the interop factory, finds the window's controls, display updater and timeline
 * properties, registers one shared handler on four events and then enables the controls; any
 * failure returns an error after removing the handlers added so far. publish writes status,
 * buttons, shuffle, repeat and timeline on every call, and rewrites the display only when the
 * metadata or length changed since the last successful display update. shutdown removes the
 * handlers by their saved tokens and disables the controls. Every platform call goes through
 * check, which turns a failure into text through platform_error_text.
 */
#include "media_addon/core/smtc_backend.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumbra::media {

namespace {

// Shown as the title when the player gives none.
constexpr const char* kProductName = "Lumbra";
// When a code has this bit set, its message is looked up with the bit cleared as an NT status
// message instead of a system message.
constexpr std::uint32_t kFacilityNtBit = 0x10000000u;

// Strips only trailing ASCII whitespace, so a message made entirely of whitespace becomes empty
// and platform_error_text then shows the code alone.
std::string trim_trailing_space(std::string text) {
  while (!text.empty() && (text.back() == '\t' || text.back() == '\n' || text.back() == '\v' ||
                           text.back() == '\f' || text.back() == '\r' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Always eight upper-case hex digits after "0x", most significant nibble first; for example code
// 255 gives "0x000000FF".
std::string hex_code(HResult code) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto value = static_cast<std::uint32_t>(code);
  std::string out = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  return out;
}

// The error text of a call that failed, or nothing when it succeeded.
std::optional<std::string> check(SmtcPlatform& platform, HResult result) {
  if (succeeded(result)) return std::nullopt;
  return platform_error_text(platform, result);
}

// A call that succeeds but gives no object fails with code 0.
template <typename Tag>
std::optional<std::string> check(SmtcPlatform& platform, HResult result,
                                 const PlatformRef<Tag>& object) {
  if (!succeeded(result)) return platform_error_text(platform, result);
  // A success that returns a null object is reported through kSuccess, so the text comes from
  // pending error information or from the success code's own message.
  if (!object) return platform_error_text(platform, kSuccess);
  return std::nullopt;
}

// The runtime's activation lookup fails on a thread that has not
// initialised the runtime; joining the multithreaded apartment for the rest
// of the process makes the one retry succeed.
template <typename Activate>
HResult activate_with_retry(SmtcPlatform& platform, Activate activate) {
  // Any result other than the not-initialised code, success or failure, is returned as it is, so
  // at most one retry happens.
  const HResult first = activate();
  if (first != kRuntimeNotInitialized) return first;
  // The refusal's error information must not be read as a later failure's.
  PlatformErrorInfo refused;
  platform.take_error_info(refused);
  // When joining the apartment fails, its own code is returned and the activation is not tried a
  // second time.
  if (const HResult joined = platform.increment_mta_usage(); !succeeded(joined)) return joined;
  return activate();
}

// The scheme of an absolute address (RFC 3986: a letter, then letters,
// digits, "+", "-" or "."), lower-cased; empty when there is none.
std::string uri_scheme(const std::string& url) {
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = url[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Letters are allowed anywhere, digits and "+-." only after the first character; so "1ab:x"
    // and "a/b:c" both give an empty scheme.
    if (!letter && (i == 0 || !other)) return {};
    scheme += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return scheme;
}

// Each accepted entry is parsed the same way with a colon appended, so "HTTP" in the configuration
// matches "http:" addresses, and an entry that is not a valid scheme matches nothing.
bool scheme_accepted(const std::string& scheme, const std::vector<std::string>& accepted) {
  if (scheme.empty()) return false;
  return std::any_of(accepted.begin(), accepted.end(), [&](const std::string& candidate) {
    return uri_scheme(candidate + ":") == scheme;
  });
}

// The platform's MediaPlaybackAutoRepeatMode for a repeat mode.
std::int32_t auto_repeat_mode(RepeatMode mode) {
  // Off, and any value outside the two named modes, maps to None.
  switch (mode) {
    case RepeatMode::one:
      return kAutoRepeatTrack;
    case RepeatMode::queue:
      return kAutoRepeatList;
    default:
      return kAutoRepeatNone;
  }
}

}  // namespace

// Prefers the pending error information: the restricted description, then the description, then
// the error object's description. Without that information, the message is looked up from the
// code. The result is "text (0x...)", or the hex code alone when no text remains.
std::string platform_error_text(SmtcPlatform& platform, HResult code) {
  std::string message;
  PlatformErrorInfo info;
  if (platform.take_error_info(info)) {
    message = !info.restricted_description.empty() ? info.restricted_description
              : !info.description.empty()          ? info.description
                                                   : info.error_object_description;
  } else {
    const auto value = static_cast<std::uint32_t>(code);
    message = (value & kFacilityNtBit) != 0 ? platform.nt_status_message(value & ~kFacilityNtBit)
                                            : platform.system_message(value);
  }
  message = trim_trailing_space(std::move(message));
  if (message.empty()) return hex_code(code);
  return message + " (" + hex_code(code) + ")";
}

// Converts through the exact nanosecond split, dropping anything below 100 ns and saturating at
// the int64 maximum; for example 1.5 s gives {1, 500000000} and then 15000000 ticks.
std::int64_t seconds_to_ticks(double seconds) {
  constexpr std::int64_t kMaxTicks = std::numeric_limits<std::int64_t>::max();
  constexpr auto kTicks = static_cast<std::uint64_t>(kTicksPerSecond);
  if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
  // At 2^64 seconds or more, seconds_to_duration would give zero, so this case is caught first and
  // saturates instead.
  if (seconds >= 18446744073709551616.0) return kMaxTicks;
  const Duration duration = seconds_to_duration(seconds);
  // (seconds * 1e9 + nanoseconds) / 100, split so that nothing overflows.
  if (duration.seconds > static_cast<std::uint64_t>(kMaxTicks) / kTicks) return kMaxTicks;
  // With seconds within the bound, the product stays under the signed maximum, and adding at most
  // 9999999 ticks cannot overflow the unsigned sum; the final test then clamps it to the signed
  // range.
  const std::uint64_t ticks = duration.seconds * kTicks + duration.nanoseconds / 100;
  return ticks > static_cast<std::uint64_t>(kMaxTicks) ? kMaxTicks
                                                       : static_cast<std::int64_t>(ticks);
}

// The platform is held by reference, so it has to outlive the backend; the overload without a
// platform uses default_smtc_platform.
SmtcBackend::SmtcBackend(SmtcPlatform& platform, ControlsRef controls,
                         DisplayUpdaterRef display_updater, TimelineRef timeline,
                         std::vector<std::string> thumbnail_schemes)
    : controls_(std::move(controls)),
      display_updater_(std::move(display_updater)),
      timeline_(std::move(timeline)),
      platform_(platform),
      thumbnail_schemes_(std::move(thumbnail_schemes)) {}

std::expected<BoxedMediaControlsBackend, MediaControlsError> SmtcBackend::create(
    const PlayerConfig& config, SharedMediaEventHandler handler) {
  return create(config, std::move(handler), default_smtc_platform());
}

std::expected<BoxedMediaControlsBackend, MediaControlsError> SmtcBackend::create(
    const PlayerConfig& config, SharedMediaEventHandler handler, SmtcPlatform& platform) {
  // The controls are found for a window, so without a handle nothing is activated at all.
  if (!config.hwnd)
    return std::unexpected(MediaControlsError::invalid_configuration(
        "Windows media controls require PlayerConfig::hwnd"));
  auto unavailable = [](const char* prefix, std::string text) {
    return std::unexpected(MediaControlsError::unavailable(prefix + text));
  };

  ControlsRef controls;
  {
    // The factory is needed only to find the window's controls.
    InteropFactoryRef factory;
    const HResult activated =
        activate_with_retry(platform, [&] { return platform.activate_interop_factory(factory); });
    if (auto failure = check(platform, activated, factory))
      return unavailable("SMTC interop: ", std::move(*failure));
    // A successful call that returns no controls still counts as a failure, through the
    // object-checking overload of check.
    if (auto failure =
            check(platform, platform.get_for_window(factory, *config.hwnd, controls), controls))
      return unavailable("GetForWindow: ", std::move(*failure));
  }
  DisplayUpdaterRef display_updater;
  if (auto failure =
          check(platform, platform.get_display_updater(controls, display_updater), display_updater))
    return unavailable("DisplayUpdater: ", std::move(*failure));
  TimelineRef timeline;
  const HResult activated = activate_with_retry(
      platform, [&] { return platform.activate_timeline_properties(timeline); });
  if (auto failure = check(platform, activated, timeline))
    return unavailable("timeline properties: ", std::move(*failure));
  // Music is the only playback type set, matching the music properties that publish_display fills.
  if (auto failure =
          check(platform, platform.set_playback_type(display_updater, kMusicPlaybackType)))
    return unavailable("playback type: ", std::move(*failure));

  // The backend keeps its own copy of the configured thumbnail schemes; from here on, each failure
  // removes the handlers that were registered before returning.
  std::unique_ptr<SmtcBackend> backend(new SmtcBackend(platform, std::move(controls),
                                                       std::move(display_updater),
                                                       std::move(timeline), config.uri_schemes));
  if (auto registered = backend->register_handlers(std::move(handler)); !registered) {
    backend->remove_handlers();  // no handler outlives a failed creation
    return std::unexpected(std::move(registered.error()));
  }
  // The controls are enabled only once all four handlers are in place; when enabling fails, the
  // handlers are removed again.
  if (auto failure = check(platform, platform.set_is_enabled(backend->controls_, true))) {
    backend->remove_handlers();
    return unavailable("enabling SMTC: ", std::move(*failure));
  }
  return BoxedMediaControlsBackend(std::move(backend));
}

// Adds the handler to ButtonPressed and then to three request events of the second interface. Each
// token is recorded under a label that remove_handlers uses to pick the matching removal call.
// Registration stops at the first failure and leaves the tokens recorded so far for the caller to
// remove.
std::expected<void, MediaControlsError> SmtcBackend::register_handlers(
    SharedMediaEventHandler handler) {
  auto failed = [](const char* event, std::string text) {
    return std::unexpected(
        MediaControlsError::unavailable(std::string("registering ") + event + ": " + text));
  };
  // One token variable is reused; its value is recorded only after the registration it came from
  // succeeded.
  std::int64_t token = 0;
  if (auto failure = check(platform_, platform_.add_button_pressed(controls_, handler, token)))
    return failed("ButtonPressed", std::move(*failure));
  handler_tokens_.push_back({"button", token});

  // The second interface is asked for anew for each handler and let go after it.
  struct SecondRow {
    const char* label;
    const char* event;
    HResult (SmtcPlatform::*add)(const Controls2Ref&, SharedMediaEventHandler, std::int64_t&);
  };
  // These labels must match the strings that remove_handlers compares against.
  static constexpr SecondRow kRows[] = {
      {"position", "PlaybackPositionChangeRequested",
       &SmtcPlatform::add_playback_position_change_requested},
      {"shuffle", "ShuffleEnabledChangeRequested",
       &SmtcPlatform::add_shuffle_enabled_change_requested},
      {"repeat", "AutoRepeatModeChangeRequested",
       &SmtcPlatform::add_auto_repeat_mode_change_requested},
  };
  for (std::size_t row = 0; row < std::size(kRows); ++row) {
    Controls2Ref controls2;
    if (auto failure = check(platform_, platform_.query_controls2(controls_, controls2), controls2))
      return failed(kRows[row].event, std::move(*failure));
    // The last handler takes the caller's own reference.
    SharedMediaEventHandler reference = row + 1 == std::size(kRows) ? std::move(handler) : handler;
    if (auto failure =
            check(platform_, (platform_.*kRows[row].add)(controls2, std::move(reference), token)))
      return failed(kRows[row].event, std::move(*failure));
    handler_tokens_.push_back({kRows[row].label, token});
  }
  return {};
}

// Returns the first failure without trying later steps. The published_ fields change only after
// the display update succeeds, so a failed display update is attempted again on the next publish.
std::expected<void, MediaControlsError> SmtcBackend::publish(const MediaState& state) {
  // A missing length counts as 0, which leaves EndTime at zero and the position unclamped in
  // publish_state.
  const double duration_seconds = state.track_duration ? state.track_duration->as_seconds() : 0.0;
  if (auto failure = publish_state(state, duration_seconds))
    return std::unexpected(MediaControlsError::publish_failed("SMTC state: " + *failure));

  // Strings, a URI, a stream reference and a system update: only when the
  // track or its length changed.
  const bool same_duration =
      std::fabs(published_duration_ - duration_seconds) <= 2.220446049250313e-16;
  // A difference within this tiny tolerance counts as the same length, so an unchanged track
  // causes no display update.
  if (published_metadata_ == state.metadata && same_duration) return {};

  if (auto failure = publish_display(state.metadata))
    return std::unexpected(MediaControlsError::publish_failed("SMTC metadata: " + *failure));
  published_metadata_ = state.metadata;
  published_duration_ = duration_seconds;
  return {};
}

std::optional<std::string> SmtcBackend::publish_state(const MediaState& state,
                                                      double duration_seconds) {
  const bool has_track = state.metadata.has_value();
  // Without a track the status is Stopped and Play, Pause and Stop are disabled; with a track,
  // is_playing chooses between Playing and Paused.
  const PlaybackStatus status = !has_track         ? PlaybackStatus::Stopped
                                : state.is_playing ? PlaybackStatus::Playing
                                                   : PlaybackStatus::Paused;
  if (auto failure = check(platform_, platform_.set_playback_status(controls_, status)))
    return failure;
  const struct {
    TransportButton button;
    bool enabled;
  } buttons[] = {
      {TransportButton::Play, has_track},
      {TransportButton::Pause, has_track},
      {TransportButton::Stop, has_track},
      {TransportButton::Next, state.can_go_next},
      {TransportButton::Previous, state.can_go_previous},
      {TransportButton::FastForward, state.can_seek},
      {TransportButton::Rewind, state.can_seek},
  };
  // Stops at the first button that fails, which leaves the buttons after it unchanged.
  for (const auto& row : buttons)
    if (auto failure =
            check(platform_, platform_.set_button_enabled(controls_, row.button, row.enabled)))
      return failure;

  // The second interface is fetched anew on each publish; it carries shuffle, repeat and the
  // timeline update.
  Controls2Ref controls2;
  if (auto failure = check(platform_, platform_.query_controls2(controls_, controls2), controls2))
    return failure;
  if (auto failure =
          check(platform_, platform_.set_shuffle_enabled(controls2, state.shuffle_enabled)))
    return failure;
  if (auto failure = check(platform_, platform_.set_auto_repeat_mode(
                                          controls2, auto_repeat_mode(state.repeat_mode))))
    return failure;

  const double position_seconds = state.playback_position.as_seconds();
  const std::int64_t end_ticks = seconds_to_ticks(duration_seconds);
  // With a known length, the position is clamped to it; for example a position of 250 s with a
  // length of 240 s gives Position 2400000000 ticks, equal to EndTime.
  const std::int64_t position_ticks = seconds_to_ticks(
      duration_seconds > 0.0 ? std::min(position_seconds, duration_seconds) : position_seconds);
  const struct {
    TimelineField field;
    std::int64_t ticks;
  } times[] = {
      {TimelineField::StartTime, 0},
      {TimelineField::MinSeekTime, 0},
      {TimelineField::EndTime, end_ticks},
      {TimelineField::MaxSeekTime, end_ticks},
      {TimelineField::Position, position_ticks},
  };
  // All five times are written to the timeline object first; the single update after the loop
  // hands them to the controls.
  for (const auto& row : times)
    if (auto failure =
            check(platform_, platform_.set_timeline_time(timeline_, row.field, row.ticks)))
      return failure;
  return check(platform_, platform_.update_timeline_properties(controls2, timeline_));
}

std::optional<std::string> SmtcBackend::publish_display(
    const std::optional<TrackMetadata>& metadata) {
  MusicPropertiesRef music;
  if (auto failure =
          check(platform_, platform_.get_music_properties(display_updater_, music), music))
    return failure;
  // An empty title, or no track, shows the product name; the first artist alone fills both Artist
  // and AlbumArtist, and an empty text is used when there is no artist.
  const std::string title = metadata && !metadata->title.empty() ? metadata->title : kProductName;
  const std::string artist =
      metadata && !metadata->artist_names.empty() ? metadata->artist_names.front() : "";
  if (auto failure = check(platform_, platform_.set_music_text(music, MusicText::Title, title)))
    return failure;
  if (auto failure = check(platform_, platform_.set_music_text(music, MusicText::Artist, artist)))
    return failure;
  if (auto failure =
          check(platform_, platform_.set_music_text(music, MusicText::AlbumArtist, artist)))
    return failure;
  MusicProperties2Ref music2;
  if (auto failure = check(platform_, platform_.query_music_properties2(music, music2), music2))
    return failure;
  // Without a track, the album title is cleared to an empty text.
  if (auto failure =
          check(platform_, platform_.set_album_title(music2, metadata ? metadata->album : "")))
    return failure;

  // A cover that cannot be shown must not hide the title, artist and album:
  // the display goes out without it.
  const StreamReferenceRef thumbnail =
      metadata ? make_thumbnail(metadata->thumbnail_url) : StreamReferenceRef{};
  // A failure with no cover is returned as it is; a failure with a cover is followed by clearing
  // the cover, and the display is still updated.
  if (auto failure = check(platform_, platform_.set_thumbnail(display_updater_, thumbnail))) {
    if (!thumbnail) return failure;
    if (auto cleared =
            check(platform_, platform_.set_thumbnail(display_updater_, StreamReferenceRef{})))
      return cleared;
  }
  return check(platform_, platform_.update_display(display_updater_));
}

StreamReferenceRef SmtcBackend::make_thumbnail(const std::string& url) {
  // The system fetches the address itself, so only the configured schemes
  // (the web by default) are handed to it.
  if (url.empty() || !scheme_accepted(uri_scheme(url), thumbnail_schemes_)) return {};
  UriRef uri;
  if (check(platform_, platform_.create_uri(url, uri), uri)) return {};
  StreamReferenceRef reference;
  if (check(platform_, platform_.create_stream_reference(uri, reference), reference)) return {};
  return reference;
}

void SmtcBackend::shutdown() {
  remove_handlers();
  // The result of disabling is checked only to take its error information; shutdown reports
  // nothing to its caller.
  check(platform_, platform_.set_is_enabled(controls_, false));
}

void SmtcBackend::remove_handlers() {
  // Failures are ignored, but their error information is still taken so
  // that it cannot be mistaken for a later call's.
  std::vector<HandlerToken> tokens = std::move(handler_tokens_);
  // Clearing after the move leaves handler_tokens_ certainly empty, so a second call removes
  // nothing.
  handler_tokens_.clear();
  for (const HandlerToken& entry : tokens) {
    // ButtonPressed is removed on the main controls; every other label needs the second interface,
    // and an unknown label is skipped.
    if (entry.label == "button") {
      check(platform_, platform_.remove_button_pressed(controls_, entry.token));
      continue;
    }
    HResult (SmtcPlatform::*remove)(const Controls2Ref&, std::int64_t) = nullptr;
    if (entry.label == "position")
      remove = &SmtcPlatform::remove_playback_position_change_requested;
    else if (entry.label == "shuffle")
      remove = &SmtcPlatform::remove_shuffle_enabled_change_requested;
    else if (entry.label == "repeat")
      remove = &SmtcPlatform::remove_auto_repeat_mode_change_requested;
    else
      continue;
    Controls2Ref controls2;
    // If the second interface cannot be obtained, that handler stays registered and the loop goes
    // on with the next token.
    if (check(platform_, platform_.query_controls2(controls_, controls2), controls2)) continue;
    check(platform_, (platform_.*remove)(controls2, entry.token));
  }
}

}  // namespace lumbra::media
