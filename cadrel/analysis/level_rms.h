// Root-mean-square levels of consecutive chunks of samples, the measure
// behind the block levels and the fine envelope.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace cadrel {

// sqrt(sum of x^2 / count) of each consecutive chunk of `chunk` samples
// (at least 1), the last chunk possibly short; each sample is widened to 64
// bits before squaring and summed in sample order. Empty for no samples.
std::vector<double> chunk_rms(std::span<const float> samples, std::uint64_t chunk);

}  // namespace cadrel
