// The media controls platform on systems without the Windows Runtime. It
// behaves like the runtime where the backend can tell: any non-zero window
// handle is a window with its own controls, the display is staged on the
// updater until update_display, the timeline is shown at
// update_timeline_properties, and handlers are held until removed. Tests
// inspect what was shown, make chosen calls fail and raise requests.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media_addon/core/smtc_platform.h"

namespace lumbra::media {

// HRESULTs the stand-in gives for the refusals the runtime would give.
inline constexpr HResult kInvalidWindowHandle = static_cast<HResult>(0x80070578u);
inline constexpr HResult kInvalidArgument = static_cast<HResult>(0x80070057u);
// E_FAIL: the runtime's code for a failure it does not explain.
inline constexpr HResult kUnspecifiedFailure = static_cast<HResult>(0x80004005u);
// STATUS_ACCESS_DENIED, the one NT status the stand-in has a message for.
inline constexpr std::uint32_t kStatusAccessDenied = 0xC0000022u;

enum class RequestEvent {
  ButtonPressed,
  PlaybackPositionChange,
  ShuffleEnabledChange,
  AutoRepeatModeChange
};

struct StandInDisplay {
  std::int32_t playback_type = 0;
  std::string title;
  std::string artist;
  std::string album_artist;
  std::string album_title;
  std::string thumbnail;  // the address behind the stream reference; empty for none
};

struct StandInTimeline {
  std::int64_t start_time = 0;
  std::int64_t min_seek_time = 0;
  std::int64_t end_time = 0;
  std::int64_t max_seek_time = 0;
  std::int64_t position = 0;
};

// What the system shows for one window.
struct StandInWindowView {
  bool enabled = false;
  std::int32_t playback_status = 0;  // MediaPlaybackStatus::Closed
  std::array<bool, 7> buttons{};     // by TransportButton
  bool shuffle_enabled = false;
  std::int32_t auto_repeat_mode = 0;
  StandInTimeline timeline;
  StandInDisplay display;
  std::uint64_t display_updates = 0;
  std::uint64_t timeline_updates = 0;
  std::size_t handler_count = 0;
};

class StandInSmtcPlatform final : public SmtcPlatform {
 public:
  explicit StandInSmtcPlatform(bool recording = true);
  ~StandInSmtcPlatform() override;

  // Test controls.
  // After `skip` more successful calls named `call` (the platform's member
  // name, e.g. "GetForWindow", "Title", "add_ButtonPressed"), the next
  // `count` fail with `code`, leaving `description` as restricted error
  // information when it is not empty.
  void fail_call(const std::string& call, HResult code, const std::string& description = {},
                 int count = 1, int skip = 0);
  // Activation fails with kRuntimeNotInitialized until the process joins
  // the multithreaded apartment.
  void require_apartment(bool required);
  // Every call made since the last reset while recording, by member name,
  // in order. Recording is off in the process-wide stand-in until a test
  // turns it on, so that a long-running player keeps no growing log.
  std::vector<std::string> calls() const;
  void set_recording(bool recording);
  std::optional<StandInWindowView> window(std::uint64_t hwnd) const;
  // Invokes the handlers registered for the event on the calling thread,
  // through the delegates' mapping; `value` is the button, the ticks, the
  // shuffle flag (non-zero) or the repeat mode. Returns the handlers called.
  std::size_t raise(std::uint64_t hwnd, RequestEvent event, std::int64_t value);
  // Copies of the references the window's delegates for the event hold.
  std::vector<SharedMediaEventHandler> handlers(std::uint64_t hwnd, RequestEvent event) const;
  // Forgets windows, handlers, failures and calls.
  void reset();

  HResult activate_interop_factory(InteropFactoryRef& factory) override;
  HResult increment_mta_usage() override;
  HResult activate_timeline_properties(TimelineRef& timeline) override;
  HResult get_for_window(const InteropFactoryRef& factory, std::uint64_t hwnd,
                         ControlsRef& controls) override;
  HResult query_controls2(const ControlsRef& controls, Controls2Ref& controls2) override;
  HResult get_display_updater(const ControlsRef& controls,
                              DisplayUpdaterRef& display_updater) override;
  HResult set_is_enabled(const ControlsRef& controls, bool enabled) override;
  HResult set_playback_status(const ControlsRef& controls, PlaybackStatus status) override;
  HResult set_button_enabled(const ControlsRef& controls, TransportButton button,
                             bool enabled) override;
  HResult set_shuffle_enabled(const Controls2Ref& controls2, bool enabled) override;
  HResult set_auto_repeat_mode(const Controls2Ref& controls2, std::int32_t mode) override;
  HResult set_timeline_time(const TimelineRef& timeline, TimelineField field,
                            std::int64_t ticks) override;
  HResult update_timeline_properties(const Controls2Ref& controls2,
                                     const TimelineRef& timeline) override;
  HResult set_playback_type(const DisplayUpdaterRef& display_updater, std::int32_t type) override;
  HResult get_music_properties(const DisplayUpdaterRef& display_updater,
                               MusicPropertiesRef& music) override;
  HResult set_music_text(const MusicPropertiesRef& music, MusicText field,
                         const std::string& text) override;
  HResult query_music_properties2(const MusicPropertiesRef& music,
                                  MusicProperties2Ref& music2) override;
  HResult set_album_title(const MusicProperties2Ref& music2, const std::string& text) override;
  HResult create_uri(const std::string& text, UriRef& uri) override;
  HResult create_stream_reference(const UriRef& uri, StreamReferenceRef& reference) override;
  HResult set_thumbnail(const DisplayUpdaterRef& display_updater,
                        const StreamReferenceRef& reference) override;
  HResult update_display(const DisplayUpdaterRef& display_updater) override;
  HResult add_button_pressed(const ControlsRef& controls, SharedMediaEventHandler handler,
                             std::int64_t& token) override;
  HResult add_playback_position_change_requested(const Controls2Ref& controls2,
                                                 SharedMediaEventHandler handler,
                                                 std::int64_t& token) override;
  HResult add_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                               SharedMediaEventHandler handler,
                                               std::int64_t& token) override;
  HResult add_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                SharedMediaEventHandler handler,
                                                std::int64_t& token) override;
  HResult remove_button_pressed(const ControlsRef& controls, std::int64_t token) override;
  HResult remove_playback_position_change_requested(const Controls2Ref& controls2,
                                                    std::int64_t token) override;
  HResult remove_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                                  std::int64_t token) override;
  HResult remove_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                   std::int64_t token) override;
  bool take_error_info(PlatformErrorInfo& info) override;
  std::string system_message(std::uint32_t code) override;
  std::string nt_status_message(std::uint32_t status) override;

  struct Window;

 private:
  struct Failure {
    HResult code;
    std::string description;
    int remaining;
    int skip;
  };

  // Logs the call and gives its injected failure, if any. Lock held.
  std::optional<HResult> enter(const char* call);
  HResult add_handler(const std::shared_ptr<void>& window, RequestEvent event,
                      SharedMediaEventHandler handler, std::int64_t& token, const char* call);
  HResult remove_handler(const std::shared_ptr<void>& window, RequestEvent event,
                         std::int64_t token, const char* call);

  mutable std::mutex mutex_;
  std::map<std::uint64_t, std::shared_ptr<Window>> windows_;
  std::map<std::string, Failure> failures_;
  std::vector<std::string> calls_;
  std::optional<PlatformErrorInfo> pending_error_;
  bool recording_;
  bool apartment_required_ = false;
  bool apartment_joined_ = false;
  std::int64_t next_token_ = 1;
};

// The process's stand-in, the platform that default_smtc_platform() gives
// where there is no Windows Runtime.
StandInSmtcPlatform& standin_smtc_platform();

}  // namespace lumbra::media
