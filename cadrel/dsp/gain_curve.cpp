/*
 * Computes each side's fade gain and the two-point trim envelopes a transition starts from: the
 * outgoing side moves from unity to its trim factor and the incoming side from its trim factor to
 * unity, both with SmoothStep points.
 */
#include "cadrel/dsp/gain_curve.h"

#include <cmath>

namespace cadrel {
namespace {

constexpr float kHalfPi = 1.5707964f;

// Levels at or below -120 dB are silence.
float trim_factor(float gain_db) {
  if (gain_db <= -120.0f) return 0.0f;
  // A -6 dB trim gives 10^(-0.3), about 0.501.
  return std::pow(10.0f, gain_db / 20.0f);
}

}  // namespace

float fade_out_gain(FadeShape shape, float t) {
  switch (shape) {
    case FadeShape::Linear:
      return 1.0f - t;
    case FadeShape::EqualPower:
      return std::cos(t * kHalfPi);
    case FadeShape::SmoothStep: {
      float h = 1.0f - t;
      // Clamping h holds the fade-out at 1 for t below 0 and at 0 for t above 1; the fade-in law
      // below applies no clamp.
      h = h > 0.0f ? (h < 1.0f ? h : 1.0f) : 0.0f;
      return h * h * (3.0f - 2.0f * h);
    }
  }
  // Values outside the enum fall back to the linear law.
  return 1.0f - t;
}

float fade_in_gain(FadeShape shape, float t) {
  switch (shape) {
    case FadeShape::Linear:
      return t;
    case FadeShape::EqualPower:
      return std::sin(t * kHalfPi);
    case FadeShape::SmoothStep:
      return t * t * (3.0f - 2.0f * t);
  }
  return t;
}

GainEnvelopes build_gain_envelopes(TransitionStrategy strategy, float outgoing_gain_db,
                                   float incoming_gain_db) {
  GainEnvelopes envelopes;
  envelopes.outgoing = {{0.0f, 1.0f, CurveShape::SmoothStep},
                        {1.0f, trim_factor(outgoing_gain_db), CurveShape::SmoothStep}};
  envelopes.incoming = {{0.0f, trim_factor(incoming_gain_db), CurveShape::SmoothStep},
                        {1.0f, 1.0f, CurveShape::SmoothStep}};
  envelopes.outgoing_fade =
      strategy == TransitionStrategy::FilteredBlend ? FadeShape::SmoothStep : FadeShape::EqualPower;
  envelopes.incoming_fade = FadeShape::EqualPower;
  return envelopes;
}

}  // namespace cadrel
