/*
 * Checks the fade laws of fade_out_gain and fade_in_gain, and the trim envelopes that
 * build_gain_envelopes makes for each transition strategy. Table rows give exact expected gains at
 * chosen positions, and equal power is also checked for constant summed power. The envelope tests
 * read the two automation points on each side and compare decibel trims converted to linear gain.
 */
#include "cadrel/dsp/gain_curve.h"

#include <gtest/gtest.h>

#include <cmath>

namespace cadrel {
namespace {

// The five strategies, looped over so each is checked for unity envelopes and its fade shapes.
constexpr TransitionStrategy kStrategies[] = {
    TransitionStrategy::EqualPowerCrossfade, TransitionStrategy::BeatmatchedCrossfade,
    TransitionStrategy::BassSwap, TransitionStrategy::FilteredBlend, TransitionStrategy::ShortFade};

TEST(FadeGain, FollowsEachLawAtEndsAndMiddle) {
  // Linear gives 1 − t and t. EqualPower gives cos and sin of t·π/2, with 1.5707964 as π/2 in
  // float, so its fade-out at t = 1 is a tiny nonzero value rather than 0. SmoothStep uses h =
  // t²(3 − 2t), which is 0.15625 at 0.25, giving a fade-out of 0.84375. At t = 1.5 the expected
  // fade-in is 1.5² × (3 − 3) = 0.
  const struct {
    FadeShape shape;
    float t, out, in;
  } rows[] = {
      {FadeShape::Linear, 0.0f, 1.0f, 0.0f},
      {FadeShape::Linear, 0.25f, 0.75f, 0.25f},
      {FadeShape::Linear, 1.0f, 0.0f, 1.0f},
      {FadeShape::EqualPower, 0.0f, 1.0f, 0.0f},
      {FadeShape::EqualPower, 0.5f, std::cos(0.5f * 1.5707964f), std::sin(0.5f * 1.5707964f)},
      {FadeShape::EqualPower, 1.0f, std::cos(1.5707964f), 1.0f},
      {FadeShape::SmoothStep, 0.0f, 1.0f, 0.0f},
      {FadeShape::SmoothStep, 0.25f, 0.84375f, 0.15625f},
      {FadeShape::SmoothStep, 0.5f, 0.5f, 0.5f},
      {FadeShape::SmoothStep, 1.0f, 0.0f, 1.0f},
      {FadeShape::SmoothStep, 1.5f, 0.0f, 1.5f * 1.5f * (3.0f - 3.0f)},  // out clamps h
  };
  for (const auto& row : rows) {
    EXPECT_EQ(fade_out_gain(row.shape, row.t), row.out) << int(row.shape) << " " << row.t;
    EXPECT_EQ(fade_in_gain(row.shape, row.t), row.in) << int(row.shape) << " " << row.t;
  }
  // Equal power keeps the summed power at 1 through the fade.
  for (float t : {0.1f, 0.3f, 0.7f}) {
    const float out = fade_out_gain(FadeShape::EqualPower, t);
    const float in = fade_in_gain(FadeShape::EqualPower, t);
    EXPECT_NEAR(out * out + in * in, 1.0f, 1e-6f);
  }
}

TEST(BuildGainEnvelopes, UntrimmedSidesStayAtUnity) {
  for (TransitionStrategy strategy : kStrategies) {
    const GainEnvelopes envelopes = build_gain_envelopes(strategy, 0.0f, 0.0f);
    // Each side is a two-point envelope at positions 0 and 1.
    ASSERT_EQ(envelopes.outgoing.size(), 2u);
    ASSERT_EQ(envelopes.incoming.size(), 2u);
    for (const auto* side : {&envelopes.outgoing, &envelopes.incoming}) {
      EXPECT_EQ((*side)[0].position, 0.0f);
      EXPECT_EQ((*side)[1].position, 1.0f);
      for (const AutomationPoint& point : *side) {
        EXPECT_EQ(point.value, 1.0f);
        EXPECT_EQ(point.shape, CurveShape::SmoothStep);
      }
    }
    // Only FilteredBlend fades the outgoing side with SmoothStep; the incoming fade is EqualPower
    // for each strategy in the list.
    const FadeShape outgoing = strategy == TransitionStrategy::FilteredBlend
                                   ? FadeShape::SmoothStep
                                   : FadeShape::EqualPower;
    EXPECT_EQ(envelopes.outgoing_fade, outgoing) << int(strategy);
    EXPECT_EQ(envelopes.incoming_fade, FadeShape::EqualPower);
  }
}

TEST(BuildGainEnvelopes, TrimsGlideAndSilenceAtMinus120) {
  // The arguments are the outgoing trim, then the incoming trim, in dB. The outgoing trim lands on
  // its end point, 10^(−6/20) ≈ 0.501187, while the envelope starts at unity.
  const GainEnvelopes cut = build_gain_envelopes(TransitionStrategy::BassSwap, -6.0f, 0.0f);
  EXPECT_EQ(cut.outgoing[0].value, 1.0f);
  EXPECT_NEAR(cut.outgoing[1].value, 0.501187f, 1e-6f);
  EXPECT_EQ(cut.incoming[0].value, 1.0f);
  EXPECT_EQ(cut.incoming[1].value, 1.0f);
  // The SmoothStep segment passes through the arithmetic mean of its ends at 0.5.
  EXPECT_NEAR(evaluate_points(cut.outgoing, 0, 0.5f), (1.0f + 0.501187f) / 2, 1e-6f);

  // An incoming trim lands on the start point and rises to unity at the end.
  const GainEnvelopes incoming = build_gain_envelopes(TransitionStrategy::ShortFade, 0.0f, -3.5f);
  EXPECT_EQ(incoming.incoming[0].value, std::pow(10.0f, -3.5f / 20.0f));
  EXPECT_EQ(incoming.incoming[1].value, 1.0f);

  // −120 dB and anything lower, negative infinity included, gives exactly 0, while −119.9 dB still
  // gives a small positive gain.
  for (float silent : {-120.0f, -500.0f, -INFINITY}) {
    const GainEnvelopes both = build_gain_envelopes(TransitionStrategy::ShortFade, silent, silent);
    EXPECT_EQ(both.outgoing[1].value, 0.0f);
    EXPECT_EQ(both.incoming[0].value, 0.0f);
  }
  EXPECT_GT(build_gain_envelopes(TransitionStrategy::ShortFade, -119.9f, 0).outgoing[1].value,
            0.0f);
}

}  // namespace
}  // namespace cadrel
