// Float-to-integer conversion for indices, counts and sample positions
// derived from caller-supplied rates and durations: truncation toward zero
// that saturates, so a hostile number can never wrap into a small index.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// NaN gives 0; values beyond the range give its nearer end.
inline std::int64_t saturating_i64(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// A container's length as a signed count, for lag and frame arithmetic that
// may go below zero.
inline std::int64_t signed_length(std::size_t length) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(length, std::numeric_limits<std::int64_t>::max()));
}

}  // namespace cadrel
