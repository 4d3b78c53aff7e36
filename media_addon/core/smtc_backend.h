// The Windows system media transport controls of one application window:
// created enabled with four request handlers, published to on every
// setState, shut down by MediaControls. All calls run on the JavaScript
// thread; the registered delegates touch only the shared event handler.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "media_addon/core/media_control_event.h"
#include "media_addon/core/media_controls_backend.h"
#include "media_addon/core/media_records.h"
#include "media_addon/core/smtc_platform.h"

namespace lumbra::media {

// The platform's TimeSpan: 0 unless finite and above 0; otherwise the value
// rounded to the nearest nanosecond, in 100-ns ticks, truncated. Values of
// 2^63 ticks or more saturate at the largest tick count.
std::int64_t seconds_to_ticks(double seconds);

struct HandlerToken {
  std::string label;  // "button", "position", "shuffle" or "repeat"
  std::int64_t token = 0;
};

class SmtcBackend final : public MediaControlsBackend {
 public:
  // Reads hwnd, and uri_schemes for the thumbnails it accepts. Consumes the
  // caller's reference to the handler.
  static std::expected<BoxedMediaControlsBackend, MediaControlsError> create(
      const PlayerConfig& config, SharedMediaEventHandler handler);
  static std::expected<BoxedMediaControlsBackend, MediaControlsError> create(
      const PlayerConfig& config, SharedMediaEventHandler handler, SmtcPlatform& platform);

  ~SmtcBackend() override = default;
  // Fails with "SMTC state: {}" or "SMTC metadata: {}" inside PublishFailed.
  std::expected<void, MediaControlsError> publish(const MediaState& state) override;
  void shutdown() override;

 private:
  SmtcBackend(SmtcPlatform& platform, ControlsRef controls, DisplayUpdaterRef display_updater,
              TimelineRef timeline, std::vector<std::string> thumbnail_schemes);

  std::expected<void, MediaControlsError> register_handlers(SharedMediaEventHandler handler);
  // Removes every recorded handler in registration order, errors ignored.
  void remove_handlers();
  // Each gives the platform error text of its first failed call, if any.
  std::optional<std::string> publish_state(const MediaState& state, double duration_seconds);
  std::optional<std::string> publish_display(const std::optional<TrackMetadata>& metadata);
  // The stream reference of an accepted thumbnail address, or an empty one.
  StreamReferenceRef make_thumbnail(const std::string& url);

  std::vector<HandlerToken> handler_tokens_;
  std::optional<TrackMetadata> published_metadata_;
  ControlsRef controls_;
  DisplayUpdaterRef display_updater_;
  TimelineRef timeline_;
  double published_duration_ = -1.0;  // forces the first display update
  SmtcPlatform& platform_;
  std::vector<std::string> thumbnail_schemes_;
};

}  // namespace lumbra::media
