// Float-to-integer conversion for indices, counts and sample positions
// derived from caller-supplied rates and durations: truncation toward zero
// that saturates, so a hostile number can never wrap into a small index.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace cadrel {

// NaN and values at or below 0 give 0; values at or above 2^64 give the
// largest uint64.
inline std::uint64_t saturating_u64(double value) {
  if (!(value > 0)) return 0;
  if (value >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace cadrel
