#include "cadrel/analysis/level_rms.h"

#include <algorithm>
#include <cmath>

namespace cadrel {

namespace {

double rms_of(const float* x, std::uint64_t count) {
  double sum = 0.0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const double value = x[i];
    sum += value * value;
  }
  return std::sqrt(sum / static_cast<double>(count));
}

}  // namespace

std::vector<double> chunk_rms(std::span<const float> samples, std::uint64_t chunk) {
  const std::uint64_t n = samples.size();
  if (n == 0) return {};
  chunk = std::max<std::uint64_t>(1, chunk);
  const std::uint64_t count = (n - 1) / chunk + 1;  // ceil(n / chunk) without overflow
  const std::uint64_t full = n / chunk;
  std::vector<double> levels(count);
  const float* x = samples.data();
  std::uint64_t c = 0;
  // Four chunks are summed side by side: each sum still runs in sample order,
  // so the levels are exactly those of one chunk at a time, but the four
  // addition chains overlap in the processor.
  for (; c + 4 <= full; c += 4) {
    const float* p0 = x + c * chunk;
    const float* p1 = p0 + chunk;
    const float* p2 = p1 + chunk;
    const float* p3 = p2 + chunk;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (std::uint64_t i = 0; i < chunk; ++i) {
      const double a = p0[i], b = p1[i], d = p2[i], e = p3[i];
      s0 += a * a;
      s1 += b * b;
      s2 += d * d;
      s3 += e * e;
    }
    const double length = static_cast<double>(chunk);
    levels[c] = std::sqrt(s0 / length);
    levels[c + 1] = std::sqrt(s1 / length);
    levels[c + 2] = std::sqrt(s2 / length);
    levels[c + 3] = std::sqrt(s3 / length);
  }
  for (; c < count; ++c) {
    const std::uint64_t begin = c * chunk;
    levels[c] = rms_of(x + begin, std::min(n - begin, chunk));
  }
  return levels;
}

}  // namespace cadrel
