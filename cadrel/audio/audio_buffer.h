// Planar 32-bit float audio with its sample rate, well formed by construction.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cadrel/error.h"

namespace cadrel {

struct AudioBuffer {
  std::vector<std::vector<float>> channels;  // planar; at least one, all the same length
  std::uint32_t sample_rate = 0;             // Hz, never 0 once created

  // Takes the vectors without a copy. Checks, first failure wins (InvalidAudio):
  // no channel, a zero rate, a channel whose length differs from the first's.
  static Result<AudioBuffer> create(std::vector<std::vector<float>> channels,
                                    std::uint32_t sample_rate);
  // Sample k*n + c goes to channel c at frame k.
  static Result<AudioBuffer> from_interleaved(std::span<const float> samples,
                                              std::uint64_t channel_count,
                                              std::uint32_t sample_rate);
  static Result<AudioBuffer> silence(std::uint64_t channel_count, std::uint64_t frames,
                                     std::uint32_t sample_rate);
  // Exactly `count` frames per channel from `start`, zero past the source's end.
  static AudioBuffer segment(const AudioBuffer& buffer, std::uint64_t start, std::uint64_t count);

  std::uint64_t frame_count() const { return channels.empty() ? 0 : channels.front().size(); }
  std::uint64_t channel_count() const { return channels.size(); }
  double duration_seconds() const {
    return sample_rate == 0 ? 0.0 : static_cast<double>(frame_count()) / sample_rate;
  }
};

}  // namespace cadrel
