/*
 * Builds CadrelError values through one named factory per kind and renders them as text. The text
 * kinds store their message as the detail and leave both numbers at zero. The two mismatch kinds
 * store the outgoing and incoming values in the numbers and leave the detail empty. message()
 * picks a template by kind and either prefixes the detail or formats the two numbers.
 */
#include "cadrel/error.h"

#include "cadrel/format.h"

namespace cadrel {

CadrelError CadrelError::invalid_audio(std::string message) {
  return {Kind::InvalidAudio, std::move(message)};
}
CadrelError CadrelError::invalid_beat_analysis(std::string message) {
  return {Kind::InvalidBeatAnalysis, std::move(message)};
}
CadrelError CadrelError::unsupported_configuration(std::string message) {
  return {Kind::UnsupportedConfiguration, std::move(message)};
}
CadrelError CadrelError::invalid_selected_transition(std::string message) {
  return {Kind::InvalidSelectedTransition, std::move(message)};
}
CadrelError CadrelError::sample_rate_mismatch(std::uint32_t outgoing_hz,
                                              std::uint32_t incoming_hz) {
  // The 32-bit rates widen into the 64-bit number fields. Rates of 48000 and 44100 later read
  // "outgoing is 48000 Hz, incoming is 44100 Hz".
  return {Kind::SampleRateMismatch, {}, outgoing_hz, incoming_hz};
}
CadrelError CadrelError::channel_count_mismatch(std::uint64_t outgoing, std::uint64_t incoming) {
  return {Kind::ChannelCountMismatch, {}, outgoing, incoming};
}
CadrelError CadrelError::no_viable_transition(std::string message) {
  return {Kind::NoViableTransition, std::move(message)};
}
CadrelError CadrelError::dsp_failure(std::string message) {
  return {Kind::DspFailure, std::move(message)};
}

std::string CadrelError::message() const {
  switch (kind_) {
    case Kind::InvalidAudio:
      return "invalid audio: " + detail_;
    case Kind::InvalidBeatAnalysis:
      return "invalid beat analysis: " + detail_;
    case Kind::UnsupportedConfiguration:
      return "unsupported configuration: " + detail_;
    case Kind::InvalidSelectedTransition:
      return "invalid selected transition: " + detail_;
    case Kind::SampleRateMismatch:
      return format_text("sample rate mismatch: outgoing is {} Hz, incoming is {} Hz, and "
                         "resampling is disabled",
                         first_, second_);
    case Kind::ChannelCountMismatch:
      return format_text("channel count mismatch: outgoing has {}, incoming has {}, and neither "
                         "is mono",
                         first_, second_);
    case Kind::NoViableTransition:
      return "no viable transition found: " + detail_;
    case Kind::DspFailure:
      return "dsp failure: " + detail_;
  }
  // Reached only for a kind value outside the enumerators; the bare detail is returned.
  return detail_;
}

}  // namespace cadrel
