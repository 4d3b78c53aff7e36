/*
 * Builds well-formed planar buffers. create validates the channel vectors and takes them by move;
 * from_interleaved and silence build channel vectors and pass them through create, so every buffer
 * they return has passed the same checks. segment copies a window of an existing buffer without
 * going through create, padding with zeros.
 */
#include "cadrel/audio/audio_buffer.h"

#include <algorithm>

#include "cadrel/format.h"

namespace cadrel {

Result<AudioBuffer> AudioBuffer::create(std::vector<std::vector<float>> channels,
                                        std::uint32_t sample_rate) {
  if (channels.empty())
    return std::unexpected(CadrelError::invalid_audio("buffer needs at least one channel"));
  if (sample_rate == 0)
    return std::unexpected(CadrelError::invalid_audio("sample rate must be non-zero"));
  // The first channel sets the length that every other channel must match; zero-length channels
  // are allowed.
  const std::size_t frames = channels.front().size();
  for (const auto& channel : channels)
    if (channel.size() != frames)
      return std::unexpected(CadrelError::invalid_audio("channels differ in length"));
  return AudioBuffer{std::move(channels), sample_rate};
}

Result<AudioBuffer> AudioBuffer::from_interleaved(std::span<const float> samples,
                                                  std::uint64_t channel_count,
                                                  std::uint32_t sample_rate) {
  if (channel_count == 0)
    return std::unexpected(CadrelError::invalid_audio("channel count must be non-zero"));
  const std::uint64_t length = samples.size();
  // Example: 6 samples with 2 channels give 3 frames, while 7 samples with 2 channels fail with
  // both numbers in the message.
  if (length % channel_count != 0)
    return std::unexpected(CadrelError::invalid_audio(format_text(
        "interleaved length {} is not divisible by {} channels", length, channel_count)));
  const std::uint64_t frames = length / channel_count;
  std::vector<std::vector<float>> channels(channel_count);
  for (std::uint64_t c = 0; c < channel_count; ++c) {
    auto& channel = channels[c];
    channel.resize(frames);
    // For samples L0 R0 L1 R1 and 2 channels, channel 0 gets L0 L1 and channel 1 gets R0 R1.
    for (std::uint64_t k = 0; k < frames; ++k) channel[k] = samples[k * channel_count + c];
  }
  // The channels are equal in length by construction, so create can fail here only on a zero
  // sample rate.
  return create(std::move(channels), sample_rate);
}

Result<AudioBuffer> AudioBuffer::silence(std::uint64_t channel_count, std::uint64_t frames,
                                         std::uint32_t sample_rate) {
  // The checks come before the allocation, so an absurd request with a bad
  // channel count or rate fails without touching memory.
  if (channel_count == 0)
    return std::unexpected(CadrelError::invalid_audio("buffer needs at least one channel"));
  if (sample_rate == 0)
    return std::unexpected(CadrelError::invalid_audio("sample rate must be non-zero"));
  std::vector<std::vector<float>> channels(channel_count, std::vector<float>(frames, 0.0f));
  return create(std::move(channels), sample_rate);
}

AudioBuffer AudioBuffer::segment(const AudioBuffer& buffer, std::uint64_t start,
                                 std::uint64_t count) {
  // The result keeps the source's rate and channel count and is not rechecked by create.
  AudioBuffer out{{}, buffer.sample_rate};
  out.channels.reserve(buffer.channels.size());
  for (const auto& source : buffer.channels) {
    std::vector<float> channel(count, 0.0f);
    // A start at or past the source's end leaves the whole channel as zeros. Otherwise at most the
    // remaining frames are copied, and the rest of the channel stays zero.
    if (start < source.size()) {
      const std::uint64_t copied = std::min<std::uint64_t>(count, source.size() - start);
      std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(start), copied, channel.begin());
    }
    out.channels.push_back(std::move(channel));
  }
  return out;
}

}  // namespace cadrel
