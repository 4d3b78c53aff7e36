#include "media_addon/core/media_records.h"

#include <cmath>

namespace lumbra::media {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

// An unsigned 128-bit value as two words; MSVC has no 128-bit integer type.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

// a * b for b below 2^32.
Wide multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t low_part = (a & 0xffffffffu) * b;
  const std::uint64_t high_part = (a >> 32) * b;
  Wide out;
  out.low = low_part + (high_part << 32);
  out.high = (high_part >> 32) + (out.low < low_part ? 1 : 0);
  return out;
}

bool bit(const Wide& value, int index) {
  return index >= 64 ? ((value.high >> (index - 64)) & 1) != 0 : ((value.low >> index) & 1) != 0;
}

bool any_bit_below(const Wide& value, int count) {
  if (count <= 0) return false;
  if (count >= 64) {
    const std::uint64_t high_mask =
        count >= 128 ? ~std::uint64_t{0} : (std::uint64_t{1} << (count - 64)) - 1;
    return value.low != 0 || (value.high & high_mask) != 0;
  }
  return (value.low & ((std::uint64_t{1} << count) - 1)) != 0;
}

// The low 64 bits of value >> shift, for shift in 1..127.
std::uint64_t shift_right(const Wide& value, int shift) {
  if (shift >= 64) return value.high >> (shift - 64);
  return (value.low >> shift) | (value.high << (64 - shift));
}

}  // namespace

double Duration::as_seconds() const {
  return static_cast<double>(nanoseconds) / 1e9 + static_cast<double>(seconds);
}

Duration seconds_to_duration(double seconds) {
  // 2^64 is exactly representable, so the comparison is exact.
  if (!std::isfinite(seconds) || seconds <= 0.0 || seconds >= 18446744073709551616.0) return {};

  // seconds = mantissa * 2^exponent with an integral mantissa of at most 53 bits.
  int binary_exponent = 0;
  const double fraction = std::frexp(seconds, &binary_exponent);
  const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  const int exponent = binary_exponent - 53;
  if (exponent >= 0) return {mantissa << exponent, 0};

  // The value has `fraction_bits` bits below the binary point.
  const int fraction_bits = -exponent;
  const std::uint64_t whole = fraction_bits >= 64 ? 0 : mantissa >> fraction_bits;
  const std::uint64_t below_point =
      fraction_bits >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << fraction_bits) - 1);

  // nanoseconds = below_point * 1e9 / 2^fraction_bits, rounded half to even.
  // The product needs up to 83 bits, so it is kept as two 64-bit words.
  const Wide product = multiply(below_point, kNanosPerSecond);
  if (fraction_bits > 84) return {whole, 0};  // far below half a nanosecond
  std::uint64_t quotient = shift_right(product, fraction_bits);
  const bool round_bit = bit(product, fraction_bits - 1);
  const bool sticky = any_bit_below(product, fraction_bits - 1);
  if (round_bit && (sticky || (quotient & 1) != 0)) ++quotient;
  if (quotient >= kNanosPerSecond) return {whole + 1, 0};
  return {whole, static_cast<std::uint32_t>(quotient)};
}

const char* repeat_mode_name(RepeatMode mode) {
  switch (mode) {
    case RepeatMode::one:
      return "one";
    case RepeatMode::queue:
      return "queue";
    case RepeatMode::off:
      break;
  }
  return "off";
}

}  // namespace lumbra::media
