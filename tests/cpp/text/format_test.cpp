/*
 * Checks the number and text formatters against a table of calls and the exact strings they must
 * print, covering whole values, fractions, large and tiny magnitudes, non-finite values, integers,
 * fixed decimals and placeholder filling.
 */
#include "text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace lumbra::text {
namespace {

TEST(FormatNumber, PrintsShortestRoundTripWithoutExponent) {
  // Each row holds an already formatted result, so every call runs while the array is built,
  // before any comparison.
  const struct {
    std::string got;
    const char* want;
  } rows[] = {
      {format_number(1.0), "1"},
      {format_number(0.1f), "0.1"},
      {format_number(0.1), "0.1"},
      {format_number(999.5), "999.5"},
      {format_number(1e21), "1000000000000000000000"},
      {format_number(1.5e-7), "0.00000015"},
      {format_number(std::numeric_limits<double>::quiet_NaN()), "NaN"},
      {format_number(std::numeric_limits<double>::infinity()), "inf"},
      {format_number(-std::numeric_limits<float>::infinity()), "-inf"},
      {format_number(std::int64_t{-42}), "-42"},
      {format_fixed(0.25, 1), "0.2"},  // ties to even on the stored value
      {format_fixed(0.35, 1), "0.3"},  // 0.35 is stored just below the half
      {format_text("{} of {} at {}", 3, std::uint64_t{4}, 1.5), "3 of 4 at 1.5"},
  };
  // EXPECT_EQ compares the string's contents with the expected text and keeps going after a
  // mismatch, so every failing row is reported.
  for (const auto& row : rows) EXPECT_EQ(row.got, row.want);
}

}  // namespace
}  // namespace lumbra::text
