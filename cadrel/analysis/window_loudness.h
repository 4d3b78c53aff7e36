// Loudness of a time window of a track, for level-matching a transition.
#pragma once

#include <cstdint>
#include <span>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/error.h"

namespace cadrel {

struct WindowLoudness {
  float loudness = -70.0f;  // LUFS when gated, dBFS when the RMS fallback; >= -70, never NaN
};

// EBU R 128 integrated loudness of [start, start + duration) seconds, or the
// RMS level when the gated measurement gives no usable figure. Fails only
// with DspFailure when the loudness meter does.
// `output_channels` is the channel count the window will be played on: a mono
// track played on two or more channels is heard on every one of them, so it
// is measured as dual mono (3 dB above a single channel), level with a stereo
// track that carries the same signal on both channels.
Result<WindowLoudness> measure_window_loudness(const AudioBuffer& buffer, double start,
                                               double duration, std::uint64_t output_channels);

// Sum over the channels of each channel's squared RMS (f32; an empty slice
// adds 0).
float window_rms(std::span<const std::span<const float>> channels);

}  // namespace cadrel
