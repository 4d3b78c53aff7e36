// The error of the media controls: a kind and the text shown inside the
// kind's display template.
#pragma once

#include <cstdint>
#include <string>

namespace lumbra::media {

class MediaControlsError {
 public:
  enum class Kind : std::uint32_t {
    Unavailable = 0,           // "media controls unavailable: {}"
    PublishFailed = 1,         // "failed to publish state: {}"
    InvalidConfiguration = 2,  // "invalid configuration: {}"
  };

  static MediaControlsError unavailable(std::string detail);
  static MediaControlsError publish_failed(std::string detail);
  static MediaControlsError invalid_configuration(std::string detail);

  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The display text: the kind's template with the detail filled in.
  std::string message() const;

 private:
  MediaControlsError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

}  // namespace lumbra::media
