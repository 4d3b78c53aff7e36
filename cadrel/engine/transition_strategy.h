// The five ways to blend two tracks: a data name that callers use and a
// display name that results show.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace cadrel {

enum class TransitionStrategy : std::uint8_t {
  EqualPowerCrossfade = 0,
  BeatmatchedCrossfade = 1,
  BassSwap = 2,
  FilteredBlend = 3,
  ShortFade = 4,
};

// Exact, case-sensitive match of a data name ("bass_swap"); anything else
// gives the text "unknown transition strategy '<text>'".
std::expected<TransitionStrategy, std::string> parse_transition_strategy(std::string_view text);

// "bass swap" and the like; a static text.
std::string_view strategy_display_name(TransitionStrategy strategy);

}  // namespace cadrel
