// The calls the Windows media controls backend makes to the platform, one
// method per call, each returning the platform's HRESULT-shaped status. The
// backend's logic (order of calls, first failure wins, error texts) sits on
// this interface; Windows implements it over the Windows Runtime, other
// systems over a stand-in that records what was published.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media_addon/core/media_control_event.h"

namespace lumbra::media {

using HResult = std::int32_t;

inline constexpr HResult kSuccess = 0;
// CO_E_NOTINITIALIZED: the calling thread has not initialised the runtime.
inline constexpr HResult kRuntimeNotInitialized = static_cast<HResult>(0x800401F0u);

inline bool succeeded(HResult result) { return result >= 0; }

// A counted reference to one runtime object; empty when there is none. The
// tag keeps references to different interfaces apart.
template <typename Tag>
struct PlatformRef {
  std::shared_ptr<void> object;
  explicit operator bool() const { return object != nullptr; }
};

using InteropFactoryRef =
    PlatformRef<struct InteropFactoryTag>;              // ISystemMediaTransportControlsInterop
using ControlsRef = PlatformRef<struct ControlsTag>;    // ISystemMediaTransportControls
using Controls2Ref = PlatformRef<struct Controls2Tag>;  // ISystemMediaTransportControls2
using DisplayUpdaterRef = PlatformRef<struct DisplayUpdaterTag>;    // ...DisplayUpdater
using MusicPropertiesRef = PlatformRef<struct MusicPropertiesTag>;  // IMusicDisplayProperties
using MusicProperties2Ref = PlatformRef<struct MusicProperties2Tag>;
using TimelineRef = PlatformRef<struct TimelineTag>;  // ...TimelineProperties
using UriRef = PlatformRef<struct UriTag>;
using StreamReferenceRef = PlatformRef<struct StreamReferenceTag>;  // IRandomAccessStreamReference

// MediaPlaybackStatus values the backend sets.
enum class PlaybackStatus : std::int32_t { Stopped = 2, Playing = 3, Paused = 4 };
inline constexpr std::int32_t kMusicPlaybackType = 1;  // MediaPlaybackType::Music

enum class TransportButton { Play, Pause, Stop, Next, Previous, FastForward, Rewind };
enum class TimelineField { StartTime, MinSeekTime, EndTime, MaxSeekTime, Position };
enum class MusicText { Title, Artist, AlbumArtist };

// What the error information of a failed call holds; empty texts are absent.
struct PlatformErrorInfo {
  std::string restricted_description;    // IRestrictedErrorInfo, restricted text
  std::string description;               // IRestrictedErrorInfo, plain text
  std::string error_object_description;  // IErrorInfo::GetDescription
};

class SmtcPlatform {
 public:
  virtual ~SmtcPlatform() = default;

  // Runtime activation.
  virtual HResult activate_interop_factory(InteropFactoryRef& factory) = 0;
  virtual HResult increment_mta_usage() = 0;
  virtual HResult activate_timeline_properties(TimelineRef& timeline) = 0;

  virtual HResult get_for_window(const InteropFactoryRef& factory, std::uint64_t hwnd,
                                 ControlsRef& controls) = 0;
  virtual HResult query_controls2(const ControlsRef& controls, Controls2Ref& controls2) = 0;
  virtual HResult get_display_updater(const ControlsRef& controls,
                                      DisplayUpdaterRef& display_updater) = 0;

  // Controls.
  virtual HResult set_is_enabled(const ControlsRef& controls, bool enabled) = 0;
  virtual HResult set_playback_status(const ControlsRef& controls, PlaybackStatus status) = 0;
  virtual HResult set_button_enabled(const ControlsRef& controls, TransportButton button,
                                     bool enabled) = 0;
  virtual HResult set_shuffle_enabled(const Controls2Ref& controls2, bool enabled) = 0;
  virtual HResult set_auto_repeat_mode(const Controls2Ref& controls2, std::int32_t mode) = 0;

  // Timeline; times are 100-ns ticks.
  virtual HResult set_timeline_time(const TimelineRef& timeline, TimelineField field,
                                    std::int64_t ticks) = 0;
  virtual HResult update_timeline_properties(const Controls2Ref& controls2,
                                             const TimelineRef& timeline) = 0;

  // Display: staged on the updater, shown by update_display.
  virtual HResult set_playback_type(const DisplayUpdaterRef& display_updater,
                                    std::int32_t type) = 0;
  virtual HResult get_music_properties(const DisplayUpdaterRef& display_updater,
                                       MusicPropertiesRef& music) = 0;
  virtual HResult set_music_text(const MusicPropertiesRef& music, MusicText field,
                                 const std::string& text) = 0;
  virtual HResult query_music_properties2(const MusicPropertiesRef& music,
                                          MusicProperties2Ref& music2) = 0;
  virtual HResult set_album_title(const MusicProperties2Ref& music2, const std::string& text) = 0;
  virtual HResult create_uri(const std::string& text, UriRef& uri) = 0;
  virtual HResult create_stream_reference(const UriRef& uri, StreamReferenceRef& reference) = 0;
  // An empty reference removes the thumbnail.
  virtual HResult set_thumbnail(const DisplayUpdaterRef& display_updater,
                                const StreamReferenceRef& reference) = 0;
  virtual HResult update_display(const DisplayUpdaterRef& display_updater) = 0;

  // Request handlers. Each delegate holds one reference to the handler until
  // the platform releases it after its removal.
  virtual HResult add_button_pressed(const ControlsRef& controls, SharedMediaEventHandler handler,
                                     std::int64_t& token) = 0;
  virtual HResult add_playback_position_change_requested(const Controls2Ref& controls2,
                                                         SharedMediaEventHandler handler,
                                                         std::int64_t& token) = 0;
  virtual HResult add_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                                       SharedMediaEventHandler handler,
                                                       std::int64_t& token) = 0;
  virtual HResult add_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                        SharedMediaEventHandler handler,
                                                        std::int64_t& token) = 0;
  virtual HResult remove_button_pressed(const ControlsRef& controls, std::int64_t token) = 0;
  virtual HResult remove_playback_position_change_requested(const Controls2Ref& controls2,
                                                            std::int64_t token) = 0;
  virtual HResult remove_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                                          std::int64_t token) = 0;
  virtual HResult remove_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                           std::int64_t token) = 0;

  // Error information. take_error_info takes what the last failed call on
  // this thread left (false when it left none); the two message lookups read
  // the system's message tables and give an empty text for an unknown code.
  virtual bool take_error_info(PlatformErrorInfo& info) = 0;
  virtual std::string system_message(std::uint32_t code) = 0;
  virtual std::string nt_status_message(std::uint32_t status) = 0;
};

// The platform of this process: the Windows Runtime on Windows, the
// stand-in elsewhere.
SmtcPlatform& default_smtc_platform();

// "{message} (0x{code})" for a failed call, taking its error information
// from the platform: the restricted description, else the plain
// description, else the error object's description, else the system message
// for the code (for codes with bit 28 set, the NT status without that bit).
// Trailing white space is removed; without a message the text is the code.
std::string platform_error_text(SmtcPlatform& platform, HResult code);

}  // namespace lumbra::media
