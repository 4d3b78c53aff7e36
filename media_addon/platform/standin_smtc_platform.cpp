/*
 * Implements SmtcPlatform in memory for tests: each window handle maps to a shared Window whose
 * view holds what the system would show. Every ref derived from a window's controls (controls2,
 * display updater, music properties) carries that same Window, so setters reached through any of
 * them land in one place. Every platform method takes mutex_, passes through enter, which logs the
 * call name and may return an injected failure, and only then validates and mutates state. Display
 * setters write the staged copy, which only update_display publishes. Timeline setters fill a
 * separate StandInTimeline object, which only update_timeline_properties copies in. Handlers are
 * stored per window with tokens, and raise copies them out so they run without the lock.
 */
#include "media_addon/platform/standin_smtc_platform.h"

#include <algorithm>
#include <utility>

namespace lumbra::media {

// The state behind one window handle, shared by every ref derived from its controls and by the
// windows_ map.
struct StandInSmtcPlatform::Window {
  // A handler added for one event kind, found again on removal by the event and token pair.
  struct Registration {
    RequestEvent event;
    std::int64_t token;
    SharedMediaEventHandler handler;  // the delegate's reference
  };
  // What the system shows; handler_count is filled in only when window() copies it.
  StandInWindowView view;
  StandInDisplay staged;  // the updater's properties, shown at update_display
  std::vector<Registration> registrations;
};

namespace {

using Window = StandInSmtcPlatform::Window;

// Valid only for refs whose object came from get_for_window or was copied from such a ref;
// timeline and URI refs hold other types.
template <typename Tag>
Window& window_of(const PlatformRef<Tag>& ref) {
  return *static_cast<Window*>(ref.object.get());
}

// The URI parser of the runtime accepts absolute addresses only.
bool parses_as_uri(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!letter && (i == 0 || !other)) return false;
  }
  return text.find(' ') == std::string::npos;
}

}  // namespace

// The recording flag decides whether enter appends to calls_.
StandInSmtcPlatform::StandInSmtcPlatform(bool recording) : recording_(recording) {}
StandInSmtcPlatform::~StandInSmtcPlatform() = default;

// Created with recording off; register_testing_exports turns it on.
StandInSmtcPlatform& standin_smtc_platform() {
  // Never destroyed: platform threads may still hold it while the process exits.
  static StandInSmtcPlatform* platform = new StandInSmtcPlatform(false);
  return *platform;
}

#ifndef _WIN32
SmtcPlatform& default_smtc_platform() { return standin_smtc_platform(); }
#endif

void StandInSmtcPlatform::fail_call(const std::string& call, HResult code,
                                    const std::string& description, int count, int skip) {
  std::lock_guard lock(mutex_);
  // Replaces any earlier failure configured for the same call name.
  failures_[call] = Failure{code, description, count, skip};
}

void StandInSmtcPlatform::require_apartment(bool required) {
  std::lock_guard lock(mutex_);
  apartment_required_ = required;
  // Resetting joined means increment_mta_usage must run again after this call before activations
  // succeed while required.
  apartment_joined_ = false;
}

void StandInSmtcPlatform::set_recording(bool recording) {
  std::lock_guard lock(mutex_);
  recording_ = recording;
}

std::vector<std::string> StandInSmtcPlatform::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Returns a copy taken under the lock, so the caller sees a consistent snapshot that later calls
// don't change.
std::optional<StandInWindowView> StandInSmtcPlatform::window(std::uint64_t hwnd) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(hwnd);
  if (found == windows_.end()) return std::nullopt;
  StandInWindowView view = found->second->view;
  view.handler_count = found->second->registrations.size();
  return view;
}

// Handlers run without mutex_ held, so they may call back into the platform. The result counts
// every matching handler, including ones for which the event_for_ helper produced no event. A
// value is read per event: a button index, a position in ticks, nonzero meaning shuffle on, or a
// repeat mode.
std::size_t StandInSmtcPlatform::raise(std::uint64_t hwnd, RequestEvent event, std::int64_t value) {
  // Copies of the delegates' references: a handler removed meanwhile still
  // runs, as a delegate already invoked by the system would.
  const std::vector<SharedMediaEventHandler> invoked = handlers(hwnd, event);
  for (const auto& handler : invoked) {
    std::optional<MediaControlEvent> request;
    switch (event) {
      case RequestEvent::ButtonPressed:
        request = event_for_button(static_cast<std::int32_t>(value));
        break;
      case RequestEvent::PlaybackPositionChange:
        request = event_for_playback_position_request(value);
        break;
      case RequestEvent::ShuffleEnabledChange:
        request = event_for_shuffle_request(value != 0);
        break;
      case RequestEvent::AutoRepeatModeChange:
        request = event_for_repeat_request(static_cast<std::int32_t>(value));
        break;
    }
    if (request) (*handler)(std::move(*request));
  }
  return invoked.size();
}

// Returns an empty list for an unknown handle; the order follows registration order.
std::vector<SharedMediaEventHandler> StandInSmtcPlatform::handlers(std::uint64_t hwnd,
                                                                   RequestEvent event) const {
  std::vector<SharedMediaEventHandler> out;
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(hwnd);
  if (found == windows_.end()) return out;
  for (const auto& registration : found->second->registrations)
    if (registration.event == event) out.push_back(registration.handler);
  return out;
}

void StandInSmtcPlatform::reset() {
  // Swapping the map out under the lock lets the Windows, and the handler references they hold, be
  // destroyed after the lock is released. next_token_ and recording_ are left unchanged.
  std::map<std::uint64_t, std::shared_ptr<Window>> windows;
  {
    std::lock_guard lock(mutex_);
    windows.swap(windows_);
    failures_.clear();
    calls_.clear();
    pending_error_.reset();
    apartment_required_ = false;
    apartment_joined_ = false;
  }
  // The handlers are released here, outside the lock.
}

// Callers must already hold mutex_. With skip 1 and count 2, the first call passes, the next two
// return the code, and the entry is then erased. A count of 0 or less still fails once. A
// non-empty description becomes the pending error for take_error_info.
std::optional<HResult> StandInSmtcPlatform::enter(const char* call) {
  if (recording_) calls_.emplace_back(call);
  const auto found = failures_.find(call);
  if (found == failures_.end()) return std::nullopt;
  if (found->second.skip > 0) {
    --found->second.skip;
    return std::nullopt;
  }
  const Failure failure = found->second;
  if (--found->second.remaining <= 0) failures_.erase(found);
  if (!failure.description.empty()) pending_error_ = PlatformErrorInfo{failure.description, {}, {}};
  return failure.code;
}

HResult StandInSmtcPlatform::activate_interop_factory(InteropFactoryRef& factory) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("ActivateInterop")) return *failure;
  // Injected failures are checked before the apartment rule, so a configured failure wins over
  // kRuntimeNotInitialized.
  if (apartment_required_ && !apartment_joined_) return kRuntimeNotInitialized;
  // The factory carries a placeholder object; get_for_window does not look at it.
  factory.object = std::make_shared<int>(0);
  return kSuccess;
}

HResult StandInSmtcPlatform::increment_mta_usage() {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("CoIncrementMTAUsage")) return *failure;
  // Stays set until require_apartment or reset clears it.
  apartment_joined_ = true;
  return kSuccess;
}

HResult StandInSmtcPlatform::activate_timeline_properties(TimelineRef& timeline) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("ActivateTimelineProperties")) return *failure;
  if (apartment_required_ && !apartment_joined_) return kRuntimeNotInitialized;
  timeline.object = std::make_shared<StandInTimeline>();
  return kSuccess;
}

HResult StandInSmtcPlatform::get_for_window(const InteropFactoryRef&, std::uint64_t hwnd,
                                            ControlsRef& controls) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("GetForWindow")) return *failure;
  // The zero handle is rejected only after the call is logged and after any injected failure.
  if (hwnd == 0) return kInvalidWindowHandle;
  // Repeated calls for one handle return the same Window, so two controls objects for one window
  // share their view and handlers.
  auto& window = windows_[hwnd];
  if (!window) window = std::make_shared<Window>();
  controls.object = window;
  return kSuccess;
}

HResult StandInSmtcPlatform::query_controls2(const ControlsRef& controls, Controls2Ref& controls2) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("QueryControls2")) return *failure;
  // Shares the Window, so controls2 setters change the same view as the controls ref.
  controls2.object = controls.object;
  return kSuccess;
}

HResult StandInSmtcPlatform::get_display_updater(const ControlsRef& controls,
                                                 DisplayUpdaterRef& display_updater) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("DisplayUpdater")) return *failure;
  display_updater.object = controls.object;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_is_enabled(const ControlsRef& controls, bool enabled) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("IsEnabled")) return *failure;
  window_of(controls).view.enabled = enabled;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_playback_status(const ControlsRef& controls,
                                                 PlaybackStatus status) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("PlaybackStatus")) return *failure;
  window_of(controls).view.playback_status = static_cast<std::int32_t>(status);
  return kSuccess;
}

HResult StandInSmtcPlatform::set_button_enabled(const ControlsRef& controls, TransportButton button,
                                                bool enabled) {
  static constexpr const char* kNames[] = {
      "IsPlayEnabled",     "IsPauseEnabled",       "IsStopEnabled",  "IsNextEnabled",
      "IsPreviousEnabled", "IsFastForwardEnabled", "IsRewindEnabled"};
  // TransportButton values index both kNames and view.buttons, so their orders must match.
  const auto index = static_cast<std::size_t>(button);
  std::lock_guard lock(mutex_);
  if (auto failure = enter(kNames[index])) return *failure;
  window_of(controls).view.buttons[index] = enabled;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_shuffle_enabled(const Controls2Ref& controls2, bool enabled) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("ShuffleEnabled")) return *failure;
  window_of(controls2).view.shuffle_enabled = enabled;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_auto_repeat_mode(const Controls2Ref& controls2,
                                                  std::int32_t mode) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("AutoRepeatMode")) return *failure;
  window_of(controls2).view.auto_repeat_mode = mode;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_timeline_time(const TimelineRef& timeline, TimelineField field,
                                               std::int64_t ticks) {
  static constexpr const char* kNames[] = {"StartTime", "MinSeekTime", "EndTime", "MaxSeekTime",
                                           "Position"};
  std::lock_guard lock(mutex_);
  // TimelineField values index kNames in the same order as the switch below.
  if (auto failure = enter(kNames[static_cast<std::size_t>(field)])) return *failure;
  auto& values = *static_cast<StandInTimeline*>(timeline.object.get());
  switch (field) {
    case TimelineField::StartTime:
      values.start_time = ticks;
      break;
    case TimelineField::MinSeekTime:
      values.min_seek_time = ticks;
      break;
    case TimelineField::EndTime:
      values.end_time = ticks;
      break;
    case TimelineField::MaxSeekTime:
      values.max_seek_time = ticks;
      break;
    case TimelineField::Position:
      values.position = ticks;
      break;
  }
  return kSuccess;
}

HResult StandInSmtcPlatform::update_timeline_properties(const Controls2Ref& controls2,
                                                        const TimelineRef& timeline) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("UpdateTimelineProperties")) return *failure;
  Window& window = window_of(controls2);
  // Copies the timeline's current values; later set_timeline_time calls show only after another
  // update.
  window.view.timeline = *static_cast<StandInTimeline*>(timeline.object.get());
  ++window.view.timeline_updates;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_playback_type(const DisplayUpdaterRef& display_updater,
                                               std::int32_t type) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("Type")) return *failure;
  // Staged only; the view changes at the next update_display.
  window_of(display_updater).staged.playback_type = type;
  return kSuccess;
}

HResult StandInSmtcPlatform::get_music_properties(const DisplayUpdaterRef& display_updater,
                                                  MusicPropertiesRef& music) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("MusicProperties")) return *failure;
  music.object = display_updater.object;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_music_text(const MusicPropertiesRef& music, MusicText field,
                                            const std::string& text) {
  static constexpr const char* kNames[] = {"Title", "Artist", "AlbumArtist"};
  std::lock_guard lock(mutex_);
  if (auto failure = enter(kNames[static_cast<std::size_t>(field)])) return *failure;
  StandInDisplay& staged = window_of(music).staged;
  (field == MusicText::Title    ? staged.title
   : field == MusicText::Artist ? staged.artist
                                : staged.album_artist) = text;
  return kSuccess;
}

HResult StandInSmtcPlatform::query_music_properties2(const MusicPropertiesRef& music,
                                                     MusicProperties2Ref& music2) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("QueryMusicProperties2")) return *failure;
  music2.object = music.object;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_album_title(const MusicProperties2Ref& music2,
                                             const std::string& text) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("AlbumTitle")) return *failure;
  window_of(music2).staged.album_title = text;
  return kSuccess;
}

HResult StandInSmtcPlatform::create_uri(const std::string& text, UriRef& uri) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("CreateUri")) return *failure;
  // The call is logged and may fail by injection before parsing; text without an absolute scheme
  // gives kInvalidArgument.
  if (!parses_as_uri(text)) return kInvalidArgument;
  uri.object = std::make_shared<std::string>(text);
  return kSuccess;
}

HResult StandInSmtcPlatform::create_stream_reference(const UriRef& uri,
                                                     StreamReferenceRef& reference) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("CreateFromUri")) return *failure;
  reference.object = uri.object;
  return kSuccess;
}

HResult StandInSmtcPlatform::set_thumbnail(const DisplayUpdaterRef& display_updater,
                                           const StreamReferenceRef& reference) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("Thumbnail")) return *failure;
  // A null reference clears the staged thumbnail to an empty string.
  window_of(display_updater).staged.thumbnail =
      reference ? *static_cast<std::string*>(reference.object.get()) : std::string();
  return kSuccess;
}

HResult StandInSmtcPlatform::update_display(const DisplayUpdaterRef& display_updater) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter("Update")) return *failure;
  Window& window = window_of(display_updater);
  // Publishes all staged fields at once and counts the update, so a test can tell how many
  // publishes occurred.
  window.view.display = window.staged;
  ++window.view.display_updates;
  return kSuccess;
}

HResult StandInSmtcPlatform::add_handler(const std::shared_ptr<void>& window, RequestEvent event,
                                         SharedMediaEventHandler handler, std::int64_t& token,
                                         const char* call) {
  std::lock_guard lock(mutex_);
  if (auto failure = enter(call)) return *failure;
  // Tokens come from one counter shared by all windows, so no two registrations in the process get
  // the same token.
  token = next_token_++;
  static_cast<Window*>(window.get())->registrations.push_back({event, token, std::move(handler)});
  return kSuccess;
}

HResult StandInSmtcPlatform::remove_handler(const std::shared_ptr<void>& window, RequestEvent event,
                                            std::int64_t token, const char* call) {
  // Declared before the lock guard, so it is destroyed after the guard releases mutex_, dropping
  // the handler's reference outside the lock.
  SharedMediaEventHandler released;  // dropped after the lock, as the system releases delegates
  std::lock_guard lock(mutex_);
  if (auto failure = enter(call)) return *failure;
  auto& registrations = static_cast<Window*>(window.get())->registrations;
  const auto found = std::find_if(registrations.begin(), registrations.end(), [&](const auto& r) {
    return r.event == event && r.token == token;
  });
  // A token that is unknown, already removed or registered for another event gives
  // kInvalidArgument.
  if (found == registrations.end()) return kInvalidArgument;
  released = std::move(found->handler);
  registrations.erase(found);
  return kSuccess;
}

HResult StandInSmtcPlatform::add_button_pressed(const ControlsRef& controls,
                                                SharedMediaEventHandler handler,
                                                std::int64_t& token) {
  return add_handler(controls.object, RequestEvent::ButtonPressed, std::move(handler), token,
                     "add_ButtonPressed");
}

HResult StandInSmtcPlatform::add_playback_position_change_requested(const Controls2Ref& controls2,
                                                                    SharedMediaEventHandler handler,
                                                                    std::int64_t& token) {
  return add_handler(controls2.object, RequestEvent::PlaybackPositionChange, std::move(handler),
                     token, "add_PlaybackPositionChangeRequested");
}

HResult StandInSmtcPlatform::add_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                                                  SharedMediaEventHandler handler,
                                                                  std::int64_t& token) {
  return add_handler(controls2.object, RequestEvent::ShuffleEnabledChange, std::move(handler),
                     token, "add_ShuffleEnabledChangeRequested");
}

HResult StandInSmtcPlatform::add_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                                   SharedMediaEventHandler handler,
                                                                   std::int64_t& token) {
  return add_handler(controls2.object, RequestEvent::AutoRepeatModeChange, std::move(handler),
                     token, "add_AutoRepeatModeChangeRequested");
}

HResult StandInSmtcPlatform::remove_button_pressed(const ControlsRef& controls,
                                                   std::int64_t token) {
  return remove_handler(controls.object, RequestEvent::ButtonPressed, token,
                        "remove_ButtonPressed");
}

HResult StandInSmtcPlatform::remove_playback_position_change_requested(
    const Controls2Ref& controls2, std::int64_t token) {
  return remove_handler(controls2.object, RequestEvent::PlaybackPositionChange, token,
                        "remove_PlaybackPositionChangeRequested");
}

HResult StandInSmtcPlatform::remove_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                                                     std::int64_t token) {
  return remove_handler(controls2.object, RequestEvent::ShuffleEnabledChange, token,
                        "remove_ShuffleEnabledChangeRequested");
}

HResult StandInSmtcPlatform::remove_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                                      std::int64_t token) {
  return remove_handler(controls2.object, RequestEvent::AutoRepeatModeChange, token,
                        "remove_AutoRepeatModeChangeRequested");
}

// The pending error is handed out once and then cleared; a later call returns false until enter
// stores another.
bool StandInSmtcPlatform::take_error_info(PlatformErrorInfo& info) {
  std::lock_guard lock(mutex_);
  if (!pending_error_) return false;
  info = std::move(*pending_error_);
  pending_error_.reset();
  return true;
}

// Codes outside this list give an empty string.
std::string StandInSmtcPlatform::system_message(std::uint32_t code) {
  // A few entries of the system message table, with its line ending.
  switch (static_cast<HResult>(code)) {
    case kSuccess:
      return "The operation completed successfully.\r\n";
    case kUnspecifiedFailure:
      return "Unspecified error\r\n";
    case kInvalidArgument:
      return "The parameter is incorrect.\r\n";
    case kInvalidWindowHandle:
      return "Invalid window handle.\r\n";
    case kRuntimeNotInitialized:
      return "CoInitialize has not been called.\r\n";
    default:
      return {};
  }
}

// Only the access-denied status has text; every other status gives an empty string.
std::string StandInSmtcPlatform::nt_status_message(std::uint32_t status) {
  if (status == kStatusAccessDenied)
    return "{Access Denied}\r\nA process has requested access to an object, but has not been "
           "granted those access rights.\r\n";
  return {};
}

}  // namespace lumbra::media
