/*
 * Tests gain curves and mixing. fade_out_curve and fade_in_curve refill GainCurveBuffers::curve
 * with one gain per frame for a shape, apply_gain_automation multiplies that curve in place by an
 * envelope read per frame and sizes scratch to the frame count, and mix_with_gain_curve adds a
 * segment into an output scaled by the curve. apply_peak_ceiling scales all channels by one factor
 * so the peak meets a dBFS ceiling and returns that gain in dB. A curve is therefore built first,
 * then automated, then mixed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/dsp/fades.h"
#include "cadrel/dsp/mixer.h"

namespace cadrel {
namespace {

using Channels = std::vector<std::vector<float>>;

// Frame i of 101 sits at progress i/100; the equal-power fade-out is 1 at the start, 0.7071 at
// frame 50, and at the end the cosine of the float nearest π/2, which is a tiny negative number
// rather than 0. The fade-in hits 0 and 1 exactly.
TEST(FadeCurves, EqualPowerRunsFromFullToAlmostZero) {
  GainCurveBuffers buffers;
  fade_out_curve(buffers, 101, FadeShape::EqualPower);
  ASSERT_EQ(buffers.curve.size(), 101u);
  EXPECT_EQ(buffers.curve.front(), 1.0f);
  EXPECT_NEAR(buffers.curve.back(), -4.371139e-8f, 1e-13f);  // cos of the 32-bit pi/2
  EXPECT_NEAR(buffers.curve[50], 0.70710677f, 1e-6f);

  fade_in_curve(buffers, 101, FadeShape::EqualPower);
  ASSERT_EQ(buffers.curve.size(), 101u);
  EXPECT_EQ(buffers.curve.front(), 0.0f);
  EXPECT_EQ(buffers.curve.back(), 1.0f);
  EXPECT_NEAR(buffers.curve[50], 0.70710677f, 1e-6f);
}

TEST(FadeCurves, SmoothStepIsHalfAtTheMiddleAndSingleFrameSitsAtTheEnd) {
  GainCurveBuffers buffers;
  // Over 9 frames frame 4 is progress 0.5, where SmoothStep gives exactly 0.5.
  fade_out_curve(buffers, 9, FadeShape::SmoothStep);
  EXPECT_EQ(buffers.curve[4], 0.5f);
  EXPECT_EQ(buffers.curve.front(), 1.0f);
  EXPECT_EQ(buffers.curve.back(), 0.0f);

  // One frame is at progress 1: the fade-out has ended, the fade-in arrived.
  fade_out_curve(buffers, 1, FadeShape::Linear);
  EXPECT_EQ(buffers.curve, std::vector<float>{0.0f});
  fade_in_curve(buffers, 1, FadeShape::EqualPower);
  EXPECT_EQ(buffers.curve, std::vector<float>{1.0f});

  // The curve is refilled, not appended to.
  buffers.curve.assign(500, 3.0f);
  // Three linear frames sit at progress 0, 0.5 and 1.
  fade_in_curve(buffers, 3, FadeShape::Linear);
  EXPECT_EQ(buffers.curve, (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

TEST(GainAutomation, ScalesTheCurveByTheEnvelope) {
  GainCurveBuffers buffers;
  // -6 dB trim: 1.0 gliding to about 0.501 along SmoothStep.
  const float trim = std::pow(10.0f, -6.0f / 20.0f);
  const std::vector<AutomationPoint> envelope = {{0.0f, 1.0f, CurveShape::SmoothStep},
                                                 {1.0f, trim, CurveShape::SmoothStep}};
  buffers.curve.assign(101, 1.0f);
  // Frame 50 reads the envelope at 0.5, where SmoothStep weighs both ends equally: 1 + 0.5·(0.501
  // − 1) ≈ 0.7506; the last frame reads trim exactly.
  ASSERT_TRUE(apply_gain_automation(buffers, envelope, 101));
  EXPECT_EQ(buffers.curve.front(), 1.0f);
  EXPECT_NEAR(buffers.curve[50], 0.7506f, 1e-4f);
  EXPECT_FLOAT_EQ(buffers.curve.back(), trim);
  // scratch grows to the frame count as working space, apart from the curve.
  EXPECT_EQ(buffers.scratch.size(), 101u);

  // A constant envelope is one factor; at 1.0 nothing changes.
  buffers.curve.assign(5, 0.5f);
  const std::vector<AutomationPoint> unity = {{0.0f, 1.0f, CurveShape::SmoothStep},
                                              {1.0f, 1.0f, CurveShape::SmoothStep}};
  ASSERT_TRUE(apply_gain_automation(buffers, unity, 5));
  EXPECT_EQ(buffers.curve, std::vector<float>(5, 0.5f));
  const std::vector<AutomationPoint> half = {{0.0f, 0.5f, CurveShape::Linear},
                                             {1.0f, 0.5f, CurveShape::Linear}};
  // The constant 0.5 envelope multiplies the existing 0.5 curve, giving 0.25 on every frame.
  ASSERT_TRUE(apply_gain_automation(buffers, half, 5));
  EXPECT_EQ(buffers.curve, std::vector<float>(5, 0.25f));

  // A single frame reads the envelope at position 0.
  buffers.curve.assign(1, 1.0f);
  ASSERT_TRUE(apply_gain_automation(buffers, envelope, 1));
  EXPECT_EQ(buffers.curve, std::vector<float>{1.0f});
}

// An empty envelope is refused with a DspFailure message, and the curve is left as it was.
TEST(GainAutomation, EnvelopeWithoutPointsFails) {
  GainCurveBuffers buffers;
  buffers.curve.assign(4, 1.0f);
  auto applied = apply_gain_automation(buffers, {}, 4);
  ASSERT_FALSE(applied);
  EXPECT_EQ(applied.error().message(), "dsp failure: gain envelope has no points");
  EXPECT_EQ(buffers.curve, std::vector<float>(4, 1.0f));
}

// output[c][i] += segment[c][i] · gain[i] for each frame the gain curve covers: frame 1 gives 1 +
// 0.5·0.5 = 1.25 and −1·0.5 = −0.5; frame 3 has no gain entry and is unchanged.
TEST(MixWithGainCurve, AddsEachSampleTimesItsFramesGain) {
  Channels output = {{1.0f, 1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  const Channels segment = {{0.5f, 0.5f, 0.5f, 0.5f}, {-1.0f, -1.0f, -1.0f, -1.0f}};
  const std::vector<float> gain = {1.0f, 0.5f, 0.0f};  // shorter: the last frame is left alone
  mix_with_gain_curve(output, segment, gain);
  EXPECT_EQ(output, (Channels{{1.5f, 1.25f, 1.0f, 1.0f}, {-1.0f, -0.5f, 0.0f, 0.0f}}));
}

TEST(PeakCeiling, ScalesTheWholeOutputByOneGain) {
  const float limit = std::pow(10.0f, -0.5f / 20.0f);
  Channels loud = {{0.6f, -1.2f, 0.3f}, {0.0f, 0.9f, std::numeric_limits<float>::quiet_NaN()}};
  auto gain = apply_peak_ceiling(loud, -0.5f, true);
  ASSERT_TRUE(gain);
  EXPECT_NEAR(*gain, -2.0836f, 1e-3f);
  EXPECT_NEAR(loud[0][1], -limit, 1e-6f);
  EXPECT_NEAR(loud[0][0] / 0.6f, 0.7867f, 1e-4f);
  EXPECT_NEAR(loud[1][1] / 0.9f, 0.7867f, 1e-4f);
  EXPECT_TRUE(std::isnan(loud[1][2]));  // a NaN sample is not the peak

  // A peak of 0.9 is already under the limit, so the gain is 0 dB and no sample changes.
  Channels quiet = {{0.9f, -0.2f}};
  auto unchanged = apply_peak_ceiling(quiet, -0.5f, true);
  ASSERT_TRUE(unchanged);
  EXPECT_EQ(*unchanged, 0.0f);
  EXPECT_EQ(quiet, (Channels{{0.9f, -0.2f}}));

  // With the ceiling disabled, even a 3.0 sample is left alone and 0 dB is returned.
  Channels off = {{3.0f}};
  EXPECT_EQ(apply_peak_ceiling(off, -0.5f, false).value(), 0.0f);
  EXPECT_EQ(off, Channels{{3.0f}});

  // An all-zero output, including an empty channel, has nothing to scale and returns 0 dB.
  Channels silent = {{0.0f, 0.0f}, {}};
  EXPECT_EQ(apply_peak_ceiling(silent, -0.5f, true).value(), 0.0f);
}

// Over several ceilings and peaks, up to 1e30 and down to just below full scale, the scaled peak
// never exceeds the limit by more than one float step, and reaches it within one step whenever it
// started above it.
TEST(PeakCeiling, PeakEndsAtTheLimitToOneFloatStep) {
  for (float ceiling : {-0.5f, -3.0f, -12.7f, 0.0f}) {
    for (float peak : {1.2f, 7.77f, 1.0e30f, 0.99999f}) {
      Channels channels = {{peak * 0.25f, -peak, peak * 0.5f}};
      auto gain = apply_peak_ceiling(channels, ceiling, true);
      ASSERT_TRUE(gain);
      const float limit = std::pow(10.0f, ceiling / 20.0f);
      float after = 0.0f;
      for (float sample : channels[0]) after = std::max(after, std::fabs(sample));
      EXPECT_LE(after, std::nextafter(limit, 2.0f * limit)) << ceiling << " " << peak;
      if (peak > limit) {
        EXPECT_GE(after, std::nextafter(limit, 0.0f)) << ceiling << " " << peak;
      }
      EXPECT_TRUE(std::isfinite(*gain));
    }
  }
}

TEST(PeakCeiling, TinyGainsReportMinus120AndAnInfinitePeakFails) {
  // A peak of 3e38 needs a factor far below −120 dB; the report is held at −120 while the samples
  // are still scaled to the limit.
  Channels huge = {{3.0e38f, 1.0f}};
  auto gain = apply_peak_ceiling(huge, -0.5f, true);
  ASSERT_TRUE(gain);
  EXPECT_EQ(*gain, -120.0f);
  EXPECT_GT(huge[0][0], 0.9f);  // scaled to the limit, not silenced

  // An infinity would set the gain to 0 and turn itself into NaN.
  Channels endless = {{0.5f, std::numeric_limits<float>::infinity()}};
  // An infinite peak is refused with DspFailure and no sample is touched.
  auto failed = apply_peak_ceiling(endless, -0.5f, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), CadrelError::Kind::DspFailure);
  EXPECT_EQ(endless[0][0], 0.5f);

  // A ceiling at or below -120 dBFS means silence.
  Channels muted = {{0.5f, -0.25f}};
  // A −120 dBFS ceiling zeroes every sample, keeping each sign so −0.25 becomes −0.0, and reports
  // −120.
  EXPECT_EQ(apply_peak_ceiling(muted, -120.0f, true).value(), -120.0f);
  EXPECT_EQ(muted, (Channels{{0.0f, -0.0f}}));
}

}  // namespace
}  // namespace cadrel
