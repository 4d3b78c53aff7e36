/*
 * Checks the two-way mapping for transition strategies. Every snake_case data name parses to its
 * enumerator, and each row fixes that enumerator's display name and number. Any text that is not
 * exactly a data name is refused with an error quoting that text.
 */
#include "cadrel/engine/transition_strategy.h"

#include <gtest/gtest.h>

namespace cadrel {
namespace {

TEST(TransitionStrategy, ParsesEachDataNameAndShowsItsDisplayName) {
  const struct {
    const char* data_name;
    TransitionStrategy strategy;
    const char* display_name;
  } rows[] = {
      {"equal_power_crossfade", TransitionStrategy::EqualPowerCrossfade, "equal-power crossfade"},
      {"beatmatched_crossfade", TransitionStrategy::BeatmatchedCrossfade, "beatmatched crossfade"},
      {"bass_swap", TransitionStrategy::BassSwap, "bass swap"},
      {"filtered_blend", TransitionStrategy::FilteredBlend, "filtered blend"},
      {"short_fade", TransitionStrategy::ShortFade, "short fade"},
  };
  for (const auto& row : rows) {
    auto parsed = parse_transition_strategy(row.data_name);
    ASSERT_TRUE(parsed) << row.data_name;
    EXPECT_EQ(*parsed, row.strategy);
    EXPECT_EQ(strategy_display_name(row.strategy), row.display_name);
    // &row - rows is the row's index, so the table order pins the numbering from
    // EqualPowerCrossfade = 0 to ShortFade = 4.
    EXPECT_EQ(static_cast<int>(row.strategy), &row - rows);
  }
}

TEST(TransitionStrategy, RefusesAnythingButAnExactDataName) {
  using namespace std::string_view_literals;
  // The sv literal "bass_swap\0" keeps its NUL as a tenth character, so parsing must compare the
  // whole view rather than stop at a terminator.
  for (std::string_view text : {"Bass_Swap"sv, " bass_swap"sv, "bass_swap "sv, "bass swap"sv, ""sv,
                                "bass"sv, "bass_swap\0"sv, "short fade"sv}) {
    auto parsed = parse_transition_strategy(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), "unknown transition strategy '" + std::string(text) + "'");
  }
}

}  // namespace
}  // namespace cadrel
