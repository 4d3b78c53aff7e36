// Numbers and texts of every message the library and both addons build. One
// formatter, so that every message prints a number the same way:
//   - a float or double in the shortest decimal form that reads back to the
//     same value of its width, never with an exponent, without a fractional
//     part when whole (1, not 1.0); NaN prints "NaN", infinities "inf"/"-inf";
//   - integers in plain decimal;
//   - format_fixed prints exactly `decimals` decimals (exact binary value
//     rounded half to even), for templates with a precision.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace lumbra::text {

std::string format_number(double value);
std::string format_number(float value);
std::string format_number(std::int64_t value);
std::string format_number(std::uint64_t value);
std::string format_fixed(double value, int decimals);

namespace detail {
inline std::string to_text(std::string_view text) { return std::string(text); }
inline std::string to_text(const std::string& text) { return text; }
inline std::string to_text(const char* text) { return text; }
inline std::string to_text(double value) { return format_number(value); }
inline std::string to_text(float value) { return format_number(value); }
template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, char>)
std::string to_text(T value) {
  if constexpr (std::is_signed_v<T>)
    return format_number(static_cast<std::int64_t>(value));
  else
    return format_number(static_cast<std::uint64_t>(value));
}
void append_until_placeholder(std::string& out, std::string_view& pattern);
}  // namespace detail

// Fills each "{}" of the pattern with the next argument, in order. Extra
// placeholders stay as they are; extra arguments are ignored.
template <typename... Args>
std::string format_text(std::string_view pattern, const Args&... args) {
  std::string out;
  out.reserve(pattern.size() + 16 * sizeof...(Args));
  auto fill = [&](const auto& arg) {
    detail::append_until_placeholder(out, pattern);
    if (pattern.starts_with("{}")) {
      out += detail::to_text(arg);
      pattern.remove_prefix(2);
    }
  };
  (fill(args), ...);
  out += pattern;
  return out;
}

}  // namespace lumbra::text
