#include "text/format.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace lumbra::text {
namespace {

template <typename Float>
std::string shortest(Float value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // The longest fixed form of a double is a sign, 309 integer digits, a point
  // and 767 fraction digits; shortest round-trip output stays far below it
  // except for tiny subnormals, which still fit in 1100 characters.
  char buffer[1100];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc{}) return "NaN";
  return std::string(buffer, end);
}

}  // namespace

std::string format_number(double value) { return shortest(value); }
std::string format_number(float value) { return shortest(value); }

std::string format_number(std::int64_t value) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string format_number(std::uint64_t value) {
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

std::string format_fixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[1200];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::fixed, decimals);
  if (error != std::errc{}) return "NaN";
  return std::string(buffer, end);
}

namespace detail {
void append_until_placeholder(std::string& out, std::string_view& pattern) {
  std::size_t at = pattern.find("{}");
  if (at == std::string_view::npos) at = pattern.size();
  out.append(pattern.substr(0, at));
  pattern.remove_prefix(at);
}
}  // namespace detail

}  // namespace lumbra::text
