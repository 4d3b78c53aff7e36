// The channel count and sample rate of a rendered transition, shared by both
// render jobs.
#pragma once

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/error.h"
#include "cadrel/planner/output_layout.h"

namespace lumbra::audio {

// The rate: the configured output rate, else the incoming track's (the
// outgoing side is resampled to it unless resampling is off, which makes
// differing rates a SampleRateMismatch). The channels: the common count, or
// the other side's when one side is mono; else ChannelCountMismatch.
cadrel::Result<cadrel::OutputLayout> output_layout(const cadrel::TransitionConfig& config,
                                                   const cadrel::AudioBuffer& outgoing,
                                                   const cadrel::AudioBuffer& incoming);

}  // namespace lumbra::audio
