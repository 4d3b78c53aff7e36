/*
 * Converts between strategies and their names through one fixed table. Parsing scans it for an
 * exact data name, and the display lookup scans it for the strategy's readable name.
 */
#include "cadrel/engine/transition_strategy.h"

#include <array>
#include <utility>

#include "cadrel/format.h"

namespace cadrel {
namespace {

struct StrategyNames {
  TransitionStrategy strategy;
  std::string_view data_name;
  std::string_view display_name;
};

// Both lookups scan this table linearly. A strategy without a row here cannot be parsed and
// displays as "unknown".
constexpr std::array<StrategyNames, 5> kStrategies = {{
    {TransitionStrategy::EqualPowerCrossfade, "equal_power_crossfade", "equal-power crossfade"},
    {TransitionStrategy::BeatmatchedCrossfade, "beatmatched_crossfade", "beatmatched crossfade"},
    {TransitionStrategy::BassSwap, "bass_swap", "bass swap"},
    {TransitionStrategy::FilteredBlend, "filtered_blend", "filtered blend"},
    {TransitionStrategy::ShortFade, "short_fade", "short fade"},
}};

}  // namespace

std::expected<TransitionStrategy, std::string> parse_transition_strategy(std::string_view text) {
  for (const StrategyNames& names : kStrategies)
    if (text == names.data_name) return names.strategy;
  return std::unexpected(format_text("unknown transition strategy '{}'", text));
}

std::string_view strategy_display_name(TransitionStrategy strategy) {
  for (const StrategyNames& names : kStrategies)
    if (names.strategy == strategy) return names.display_name;
  // Reached only for a value with no row, such as one cast from a number above 4.
  return "unknown";
}

}  // namespace cadrel
