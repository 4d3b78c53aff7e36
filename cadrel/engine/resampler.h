// Sample-rate conversion of whole planar buffers. libsoxr does the
// converting; this adapter adds what the renderer relies on and the library
// does not promise: an output of exactly ceil(n x out / in) frames for n input
// frames, aligned with the input (delay removed, the tail flushed).
#pragma once

#include <cstdint>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/error.h"

namespace cadrel {

// ceil(frames x output_rate / input_rate) without overflowing the product;
// saturates at the largest 64-bit count. An input rate of 0 gives 0.
std::uint64_t resampled_frame_count(std::uint64_t frames, std::uint32_t input_rate,
                                    std::uint32_t output_rate);

// The buffer at `output_rate`, same channels. Errors: an output rate of 0
// (InvalidAudio "target sample rate must be non-zero"); the converter refusing
// its construction ("resampler construction: {}") or failing ("resampler: {}"),
// both DspFailure. An empty buffer gives empty channels at the new rate; an
// equal rate gives a copy.
Result<AudioBuffer> resample_buffer(const AudioBuffer& buffer, std::uint32_t output_rate);

}  // namespace cadrel
