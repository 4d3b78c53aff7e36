/*
 * Tests the saturating conversions: saturating_i64 and saturating_u64 turn a double into an
 * integer by truncating toward zero, give 0 for NaN and clamp values past the type's range to its
 * nearest limit, while signed_length turns a size_t into an int64 capped at the int64 maximum. One
 * table drives both double conversions side by side.
 */
#include "cadrel/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace cadrel {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr auto kI64Max = std::numeric_limits<std::int64_t>::max();
constexpr auto kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr auto kU64Max = std::numeric_limits<std::uint64_t>::max();

TEST(Saturating, TruncatesTowardZeroAndSaturates) {
  // 2^53 + 1 has no double and rounds to 2^53; 2^63 is one past the int64 maximum yet fits a
  // uint64; 2^64 and beyond clamp both ways; negatives, -0.0 and NaN give 0 as uint64.
  const struct {
    double value;
    std::int64_t as_i64;
    std::uint64_t as_u64;
  } rows[] = {
      {2.9, 2, 2},
      {-2.9, -2, 0},
      {-0.0, 0, 0},
      {kNaN, 0, 0},
      {9007199254740993.0, 9007199254740992, 9007199254740992},
      {9223372036854775808.0, kI64Max, std::uint64_t{1} << 63},
      {-9223372036854775808.0, kI64Min, 0},
      {18446744073709551616.0, kI64Max, kU64Max},
      {1e300, kI64Max, kU64Max},
      {-1e300, kI64Min, 0},
      {kInf, kI64Max, kU64Max},
      {-kInf, kI64Min, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(saturating_i64(row.value), row.as_i64) << row.value;
    EXPECT_EQ(saturating_u64(row.value), row.as_u64) << row.value;
  }
}

TEST(Saturating, SignedLengthCapsAtTheLargestSignedCount) {
  EXPECT_EQ(signed_length(0), 0);
  EXPECT_EQ(signed_length(512), 512);
  EXPECT_EQ(signed_length(static_cast<std::size_t>(kI64Max)), kI64Max);
  // A size_t above the int64 range is capped rather than wrapped to a negative count.
  EXPECT_EQ(signed_length(std::numeric_limits<std::size_t>::max()), kI64Max);
}

}  // namespace
}  // namespace cadrel
