/*
 * Checks that every CadrelError factory yields a message made of a fixed kind prefix and its text.
 * The two mismatch kinds instead fill their numbers into a longer sentence.
 */
#include "cadrel/error.h"

#include <gtest/gtest.h>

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
  // message() returns the whole text with its prefix, so each row is compared against the full
  // string.
  for (const auto& row : rows) EXPECT_EQ(row.error.message(), row.text);
}

}  // namespace
}  // namespace cadrel
