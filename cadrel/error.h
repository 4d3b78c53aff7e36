// The library's single error value and the Result alias every fallible
// operation of cadrel returns. Nothing in cadrel throws.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace cadrel {

class CadrelError {
 public:
  // The numeric values are part of the error's identity and never change.
  enum class Kind : std::uint32_t {
    InvalidAudio = 0,
    InvalidBeatAnalysis = 1,
    UnsupportedConfiguration = 2,
    InvalidSelectedTransition = 3,
    SampleRateMismatch = 4,
    ChannelCountMismatch = 5,
    NoViableTransition = 6,
    DspFailure = 7,
  };

  static CadrelError invalid_audio(std::string message);
  static CadrelError invalid_beat_analysis(std::string message);
  static CadrelError unsupported_configuration(std::string message);
  static CadrelError invalid_selected_transition(std::string message);
  static CadrelError sample_rate_mismatch(std::uint32_t outgoing_hz, std::uint32_t incoming_hz);
  static CadrelError channel_count_mismatch(std::uint64_t outgoing, std::uint64_t incoming);
  static CadrelError no_viable_transition(std::string message);
  static CadrelError dsp_failure(std::string message);

  Kind kind() const { return kind_; }
  // The text payload of the message kinds; empty for the two numeric kinds.
  const std::string& detail() const { return detail_; }
  // The display text: the kind's template with its payload filled in.
  std::string message() const;

 private:
  CadrelError(Kind kind, std::string detail, std::uint64_t first = 0, std::uint64_t second = 0)
      : kind_(kind), detail_(std::move(detail)), first_(first), second_(second) {}

  Kind kind_;
  std::string detail_;
  std::uint64_t first_;   // outgoing rate or channel count
  std::uint64_t second_;  // incoming rate or channel count
};

template <typename T>
using Result = std::expected<T, CadrelError>;

// A Result<void> that succeeded.
inline Result<void> ok() { return {}; }

}  // namespace cadrel
