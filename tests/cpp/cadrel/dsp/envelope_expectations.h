// Reading and comparing envelopes in the dsp tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <vector>

#include "cadrel/dsp/automation.h"

namespace cadrel::testing {

// The value of a normalised envelope at t, locating the segment by bisection.
inline float value_at(const std::vector<AutomationPoint>& points, float t) {
  return evaluate_points(points, find_segment(points, t), t);
}

// Exact positions, values and shapes, point by point.
inline void expect_points(const std::vector<AutomationPoint>& got,
                          const std::vector<AutomationPoint>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].position, want[i].position) << i;
    EXPECT_EQ(got[i].value, want[i].value) << i;
    EXPECT_EQ(got[i].shape, want[i].shape) << i;
  }
}

inline void expect_points(const std::vector<AutomationPoint>& got,
                          std::initializer_list<AutomationPoint> want) {
  expect_points(got, std::vector<AutomationPoint>(want));
}

}  // namespace cadrel::testing
