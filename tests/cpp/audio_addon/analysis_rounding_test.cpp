/*
 * Tests round_to_four_decimals, which by these rows scales by 10000 in double, rounds halves away
 * from zero and scales back, and round_track_analysis, which applies it to the doubles of a
 * TrackAnalysis. The rows pin the edge cases: products that land just under a half because of
 * binary storage, negative zero, NaN, the infinities, and values whose product would overflow,
 * which come back unchanged. The last test sets every rounded field to one raw value and checks
 * that the count and the text field are left alone.
 */
#include "audio_addon/analysis_rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumbra::audio {
namespace {

TEST(RoundToFourDecimals, RoundsTheDoubleProductHalvesAwayFromZero) {
  // 0.00015 times 10000 lands just under 1.5 in double, so it rounds down to 0.0001; 12.34565
  // behaves the same way.
  const struct {
    double value;
    double rounded;
  } rows[] = {
      {0.46875, 0.4688},      {-0.00005, -0.0001},  // halves away from zero
      {0.00015, 0.0001},      {12.34565, 12.3456},  // products just below a half
      {120.123449, 120.1234}, {-70, -70},          {0, 0},
      {1e300, 1e300},  // the product is whole already
  };
  for (const auto& row : rows)
    EXPECT_EQ(round_to_four_decimals(row.value), row.rounded) << row.value;
}

TEST(RoundToFourDecimals, KeepsSignsAndNonFiniteValues) {
  // -0.00004 rounds to zero with its sign bit kept. EXPECT_EQ cannot tell -0.0 from 0.0, so
  // signbit checks the sign.
  const double negative_zero = round_to_four_decimals(-0.00004);
  EXPECT_EQ(negative_zero, 0.0);
  EXPECT_TRUE(std::signbit(negative_zero));
  EXPECT_TRUE(std::isnan(round_to_four_decimals(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(round_to_four_decimals(INFINITY), INFINITY);
  EXPECT_EQ(round_to_four_decimals(-INFINITY), -INFINITY);
}

TEST(RoundToFourDecimals, LeavesValuesWhoseProductWouldOverflow) {
  const double largest = std::numeric_limits<double>::max();
  // 1e308 times 10000 exceeds the largest double, so the value is returned as it was.
  EXPECT_EQ(round_to_four_decimals(1e308), 1e308);
  EXPECT_EQ(round_to_four_decimals(-largest), -largest);
}

TEST(RoundTrackAnalysis, RoundsEveryShownNumberButNotTheBeatsPerBar) {
  // 0.46875 is exact in binary and its product 4687.5 is a true half, so it rounds away from zero
  // to 0.4688.
  constexpr double kRaw = 0.46875;
  constexpr double kRounded = 0.4688;
  cadrel::TrackAnalysis a;
  for (double* field : {&a.duration,           &a.bpm,
                        &a.beat_interval,      &a.first_beat,
                        &a.beat_confidence,    &a.key_confidence,
                        &a.audible_start_time, &a.pickup_time,
                        &a.pickup_confidence,  &a.mix_in_time,
                        &a.mix_in_confidence,  &a.intro_end_time,
                        &a.outro_start_time,   &a.content_end_time,
                        &a.mix_out_time,       &a.loudness_lufs,
                        &a.peak_dbfs,          &a.dynamic_range_db,
                        &a.vocal_probability,  &a.instrumental_probability,
                        &a.meter.confidence})
    *field = kRaw;
  a.beats = a.downbeats = a.phrase_boundaries = a.chroma = a.vocal_activity_mask = {kRaw, kRaw};
  a.phrases = {{kRaw, kRaw, "intro", kRaw}};
  a.energy_curve = a.low_energy_curve = a.mid_energy_curve = a.high_energy_curve = {{kRaw, kRaw}};
  a.mix_in_candidates = a.mix_out_candidates = {{kRaw, kRaw, "pickup"}};
  // These positional initialisers follow the field order of the structs; the checks below name the
  // fields.
  a.transition_feature_frames = {{kRaw, kRaw, kRaw, kRaw, kRaw, kRaw, kRaw, kRaw, kRaw}};
  a.structural_boundary_candidates = {
      {kRaw, kRaw, kRaw, "detected-change", kRaw, kRaw, kRaw, kRaw, kRaw, kRaw, kRaw}};
  a.meter.beats_per_bar = 4;

  round_track_analysis(a);

  for (double field : {a.duration,           a.bpm,
                       a.beat_interval,      a.first_beat,
                       a.beat_confidence,    a.key_confidence,
                       a.audible_start_time, a.pickup_time,
                       a.pickup_confidence,  a.mix_in_time,
                       a.mix_in_confidence,  a.intro_end_time,
                       a.outro_start_time,   a.content_end_time,
                       a.mix_out_time,       a.loudness_lufs,
                       a.peak_dbfs,          a.dynamic_range_db,
                       a.vocal_probability,  a.instrumental_probability,
                       a.meter.confidence})
    EXPECT_EQ(field, kRounded);
  for (const auto* list :
       {&a.beats, &a.downbeats, &a.phrase_boundaries, &a.chroma, &a.vocal_activity_mask})
    for (double value : *list) EXPECT_EQ(value, kRounded);
  const auto& phrase = a.phrases[0];
  EXPECT_EQ(phrase.start, kRounded);
  EXPECT_EQ(phrase.end, kRounded);
  EXPECT_EQ(phrase.confidence, kRounded);
  for (const auto* curve :
       {&a.energy_curve, &a.low_energy_curve, &a.mid_energy_curve, &a.high_energy_curve}) {
    EXPECT_EQ((*curve)[0].time, kRounded);
    EXPECT_EQ((*curve)[0].energy, kRounded);
  }
  for (const auto* candidates : {&a.mix_in_candidates, &a.mix_out_candidates}) {
    EXPECT_EQ((*candidates)[0].time, kRounded);
    EXPECT_EQ((*candidates)[0].score, kRounded);
  }
  const auto& f = a.transition_feature_frames[0];
  for (double value : {f.time, f.energy, f.low, f.mid, f.high, f.vocal, f.novelty,
                       f.transient_density, f.stability})
    EXPECT_EQ(value, kRounded);
  const auto& b = a.structural_boundary_candidates[0];
  for (double value :
       {b.time, b.observed_time, b.confidence, b.novelty_peak, b.energy_delta, b.low_delta,
        b.vocal_delta, b.stability_before, b.stability_after, b.downbeat_distance})
    EXPECT_EQ(value, kRounded);
  // beats_per_bar is a count, and it must stay 4 after rounding.
  EXPECT_EQ(a.meter.beats_per_bar, 4u);
  EXPECT_EQ(b.source, "detected-change");
}

}  // namespace
}  // namespace lumbra::audio
