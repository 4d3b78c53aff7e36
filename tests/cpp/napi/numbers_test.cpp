#include "napi/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumbra::napi {
namespace {

TEST(SaturatingU32, TruncatesTowardZeroAndSaturates) {
  const struct {
    double value;
    std::uint32_t expected;
  } rows[] = {
      {44100, 44100},
      {44100.9, 44100},
      {0.999, 0},
      {-0.5, 0},
      {-1, 0},  // the host would wrap this to 4294967295
      {-1e300, 0},
      {std::nan(""), 0},
      {-INFINITY, 0},
      {4294967295.0, 4294967295u},
      {4294967296.0 + 44100, 4294967295u},  // the host would wrap this to 44100
      {1e12, 4294967295u},
      {INFINITY, 4294967295u},
      {std::numeric_limits<double>::denorm_min(), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(saturating_u32(row.value), row.expected) << row.value;
}

}  // namespace
}  // namespace lumbra::napi
