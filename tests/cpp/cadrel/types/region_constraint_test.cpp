/*
 * Tests validate_region_constraint, which checks the optional start and end TimeWindows of a
 * RegionConstraint and reports the first problem as an UnsupportedConfiguration error whose text
 * names the given side label, and describe_region_constraint, which appends one readable text per
 * present window. A window must be finite and must not end before it begins, and the start window
 * is checked fully before the end window.
 */
#include "cadrel/types/region_constraint.h"

#include <gtest/gtest.h>

#include <limits>

namespace cadrel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct ConstraintCase {
  const char* what;
  RegionConstraint constraint;
  // Side name placed at the start of each message and description, such as outgoing or incoming.
  const char* label;
  const char* message;  // nullptr: valid
};

// Within one window finiteness is checked before order, so inf..=10 is reported as not finite.
// Equal bounds pass. In the start-before-end row the end window's infinite start goes unreported
// because the reversed start window fails first.
const ConstraintCase kConstraints[] = {
    {"none", {}, "outgoing", nullptr},
    {"equal bounds", {TimeWindow{5.0, 5.0}, TimeWindow{6.0, 7.0}}, "outgoing", nullptr},
    {"reversed start",
     {TimeWindow{12.0, 10.0}, std::nullopt},
     "outgoing",
     "outgoing start window ends before it begins: 12..=10"},
    {"infinite and reversed",
     {TimeWindow{kInf, 10.0}, std::nullopt},
     "incoming",
     "incoming start window must be finite, got inf..=10"},
    {"NaN end",
     {std::nullopt, TimeWindow{1.5, kNaN}},
     "incoming",
     "incoming end window must be finite, got 1.5..=NaN"},
    {"start before end",
     {TimeWindow{3.0, 2.0}, TimeWindow{-kInf, 0.0}},
     "incoming",
     "incoming start window ends before it begins: 3..=2"},
    {"reversed end",
     {TimeWindow{0.0, 2.0}, TimeWindow{8.25, 8.125}},
     "outgoing",
     "outgoing end window ends before it begins: 8.25..=8.125"},
};

TEST(ValidateRegionConstraint, ChecksStartThenEnd) {
  for (const ConstraintCase& row : kConstraints) {
    SCOPED_TRACE(row.what);
    auto checked = validate_region_constraint(row.constraint, row.label);
    if (row.message == nullptr) {
      EXPECT_TRUE(checked);
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().kind(), CadrelError::Kind::UnsupportedConfiguration);
    // Every failure uses the same kind and prefix; the rest of the text names side, window and
    // bounds.
    EXPECT_EQ(checked.error().message(), std::string("unsupported configuration: ") + row.message);
  }
}

TEST(DescribeRegionConstraint, AppendsOneTextPerPresentWindow) {
  std::vector<std::string> texts{"earlier"};
  describe_region_constraint(texts, "incoming", RegionConstraint{std::nullopt, TimeWindow{3, 7.5}});
  // Bounds print with two decimals as start..=end followed by s, and texts are appended after what
  // the vector already held.
  EXPECT_EQ(texts, (std::vector<std::string>{"earlier", "incoming end in 3.00..=7.50s"}));
  texts.clear();
  describe_region_constraint(texts, "outgoing",
                             RegionConstraint{TimeWindow{0.126, 90.0}, TimeWindow{100, 100.005}});
  // 0.126 rounds to 0.13 and 100.005 prints as 100.00, so printed bounds can look equal; the start
  // text comes before the end text.
  EXPECT_EQ(texts, (std::vector<std::string>{"outgoing start in 0.13..=90.00s",
                                             "outgoing end in 100.00..=100.00s"}));
  texts.clear();
  describe_region_constraint(texts, "outgoing", RegionConstraint{});
  // A constraint without windows appends nothing.
  EXPECT_TRUE(texts.empty());
}

}  // namespace
}  // namespace cadrel
