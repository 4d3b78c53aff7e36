// The backend behind SystemMediaControls, reached only through this table of
// operations so that the JavaScript class holds no platform type.
#pragma once

#include <expected>
#include <memory>

#include "media_addon/core/media_controls_error.h"
#include "media_addon/core/media_records.h"

namespace lumbra::media {

class MediaControlsBackend {
 public:
  // Releases only what the backend holds; shutdown() is a separate step.
  virtual ~MediaControlsBackend() = default;
  virtual std::expected<void, MediaControlsError> publish(const MediaState& state) = 0;
  // Removes the event handlers and disables the controls; never fails.
  virtual void shutdown() = 0;
};

using BoxedMediaControlsBackend = std::unique_ptr<MediaControlsBackend>;

// The owning handle of one backend: dropping it shuts the backend down
// before destroying it. A handle whose backend is gone does nothing.
class MediaControls {
 public:
  MediaControls() = default;
  explicit MediaControls(BoxedMediaControlsBackend backend) : backend_(std::move(backend)) {}
  MediaControls(MediaControls&& other) noexcept = default;
  MediaControls& operator=(MediaControls&& other) noexcept;
  ~MediaControls();

  bool has_backend() const { return backend_ != nullptr; }
  // Only valid while has_backend().
  std::expected<void, MediaControlsError> publish(const MediaState& state);
  // Takes the backend out, shuts it down and destroys it.
  void reset();

 private:
  BoxedMediaControlsBackend backend_;
};

}  // namespace lumbra::media
