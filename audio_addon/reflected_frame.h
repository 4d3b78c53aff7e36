// Frames of a signal mirrored at both ends, as the two model-input
// spectrograms read them, without building the padded signal whole.
#pragma once

#include <cstdint>
#include <span>

namespace lumbra::audio {

// The edge_frame.size() samples that start `first` samples into the signal
// padded with `pad` mirrored samples at each end (the mirror does not repeat
// the edge sample). A frame inside the signal is read in place; one that
// reaches past either end is gathered into `edge_frame`. The caller
// guarantees samples.size() > pad + 1, so one reflection always lands
// inside, and that the frame ends within the padded signal.
inline std::span<const float> reflected_frame(std::span<const float> samples, std::uint64_t first,
                                              std::uint64_t pad, std::span<float> edge_frame) {
  const std::uint64_t length = edge_frame.size();
  const std::uint64_t size = samples.size();
  if (first >= pad && first - pad + length <= size) return samples.subspan(first - pad, length);
  for (std::uint64_t i = 0; i < length; ++i) {
    const std::uint64_t padded = first + i;
    std::uint64_t index = 0;
    if (padded < pad) {
      index = pad - padded;
    } else {
      index = padded - pad;
      if (index >= size) index = 2 * (size - 1) - index;
    }
    edge_frame[i] = samples[index];
  }
  return edge_frame;
}

}  // namespace lumbra::audio
