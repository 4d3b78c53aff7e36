#include "media_addon/core/media_controls_backend.h"

namespace lumbra::media {

MediaControls& MediaControls::operator=(MediaControls&& other) noexcept {
  if (this != &other) {
    reset();
    backend_ = std::move(other.backend_);
  }
  return *this;
}

MediaControls::~MediaControls() { reset(); }

std::expected<void, MediaControlsError> MediaControls::publish(const MediaState& state) {
  return backend_->publish(state);
}

void MediaControls::reset() {
  // Taken out first, so a re-entrant drop finds nothing to shut down twice.
  BoxedMediaControlsBackend backend = std::move(backend_);
  if (backend) backend->shutdown();
}

}  // namespace lumbra::media
