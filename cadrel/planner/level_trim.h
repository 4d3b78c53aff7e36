// The loudness trim of a transition: both windows are measured as they will
// be heard on the output channels, and only the louder side is turned down,
// never by more than the configured cap. The planner and a caller's chosen
// transition are trimmed by this one rule.
#pragma once

#include <cstdint>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/error.h"

namespace cadrel {

struct TrimWindow {
  const AudioBuffer& audio;
  double start;  // seconds into the track
  double span;   // seconds of source the transition consumes
};

struct LevelTrims {
  float outgoing_gain_db = 0.0f;  // 0 or negative
  float incoming_gain_db = 0.0f;  // 0 or negative
};

Result<LevelTrims> measure_level_trims(const TrimWindow& outgoing, const TrimWindow& incoming,
                                       std::uint64_t output_channels,
                                       const TransitionConfig& config);

}  // namespace cadrel
