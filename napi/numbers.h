// Number conversions of the binding layer that need no host call.
#pragma once

#include <cstdint>

namespace lumbra::napi {

// A JavaScript number as an unsigned 32-bit integer: truncated toward zero
// and saturated, NaN and negatives giving 0. The host's own conversion wraps
// modulo 2^32 instead, which would turn -1 or 2^32 + 44100 into a plausible
// but wrong number.
constexpr std::uint32_t saturating_u32(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

}  // namespace lumbra::napi
