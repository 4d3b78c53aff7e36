/*
 * Checks the text that each CadrelError factory yields through message(), and the formatting
 * helpers format_number, format_fixed and format_text, one table of expected strings per test.
 */
#include "cadrel/error.h"

#include <gtest/gtest.h>

#include "cadrel/format.h"

namespace cadrel {
namespace {

TEST(CadrelError, DisplaysEachKindThroughItsTemplate) {
  const struct {
    CadrelError error;
    const char* text;
  } rows[] = {
      {CadrelError::invalid_audio("x"), "invalid audio: x"},
      {CadrelError::invalid_beat_analysis("x"), "invalid beat analysis: x"},
      {CadrelError::unsupported_configuration("x"), "unsupported configuration: x"},
      {CadrelError::invalid_selected_transition("x"), "invalid selected transition: x"},
      {CadrelError::sample_rate_mismatch(44100, 48000),
       "sample rate mismatch: outgoing is 44100 Hz, incoming is 48000 Hz, and resampling is "
       "disabled"},
      {CadrelError::channel_count_mismatch(2, 6),
       "channel count mismatch: outgoing has 2, incoming has 6, and neither is mono"},
      {CadrelError::no_viable_transition("x"), "no viable transition found: x"},
      {CadrelError::dsp_failure("x"), "dsp failure: x"},
  };
  // Most kinds put their own prefix before the detail text, while the two mismatch kinds build the
  // whole sentence from their two numbers.
  for (const auto& row : rows) EXPECT_EQ(row.error.message(), row.text);
}

// format_number prints 0.1f as 0.1, the shortest text that reads back to that float, and writes
// very large and very small values out in full with no exponent. NaN and the infinities get fixed
// words.
TEST(FormatNumber, PrintsShortestRoundTripWithoutExponent) {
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
  for (const auto& row : rows) EXPECT_EQ(row.got, row.want);
}

}  // namespace
}  // namespace cadrel
