/*
 * Builds MediaControlsError values through three factories that pair a Kind with its detail text.
 * message() renders the error by putting the kind's fixed label before the detail.
 */
#include "media_addon/core/media_controls_error.h"

namespace lumbra::media {

MediaControlsError MediaControlsError::unavailable(std::string detail) {
  return {Kind::Unavailable, std::move(detail)};
}

MediaControlsError MediaControlsError::publish_failed(std::string detail) {
  return {Kind::PublishFailed, std::move(detail)};
}

MediaControlsError MediaControlsError::invalid_configuration(std::string detail) {
  return {Kind::InvalidConfiguration, std::move(detail)};
}

std::string MediaControlsError::message() const {
  switch (kind_) {
    case Kind::Unavailable:
      return "media controls unavailable: " + detail_;
    case Kind::PublishFailed:
      return "failed to publish state: " + detail_;
    case Kind::InvalidConfiguration:
      // InvalidConfiguration breaks to the shared return after the switch, so any Kind value
      // outside the three named ones also gets the invalid-configuration text.
      break;
  }
  return "invalid configuration: " + detail_;
}

}  // namespace lumbra::media
