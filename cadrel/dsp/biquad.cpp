/*
 * Designs normalised biquad coefficients from the cookbook formulas and names design errors for
 * messages. design_biquad checks the rate and cutoff, then Q. It computes the shared terms cos w0,
 * sin w0, alpha and the shelf/peak amplitude, fills the six raw coefficients for the chosen kind
 * and divides five of them by a0.
 */
#include "cadrel/dsp/biquad.h"

#include <cmath>

namespace cadrel {
namespace {

constexpr float kPi = 3.14159265f;

}  // namespace

std::string_view filter_design_error_name(FilterDesignError error) {
  switch (error) {
    case FilterDesignError::OutsideNyquist:
      return "OutsideNyquist";
    case FilterDesignError::NegativeQ:
      return "NegativeQ";
    case FilterDesignError::NegativeFrequency:
      return "NegativeFrequency";
  }
  // Reached only for a value outside the enumerators, which is reported as NegativeFrequency.
  return "NegativeFrequency";
}

std::expected<BiquadCoefficients, FilterDesignError> design_biquad(FilterKind kind,
                                                                   float sample_rate,
                                                                   float cutoff_hz, float q,
                                                                   float gain_db) {
  // Negated comparisons make a NaN rate or cutoff fail here as well.
  if (!(sample_rate > 0.0f) || !(cutoff_hz > 0.0f))
    return std::unexpected(FilterDesignError::NegativeFrequency);
  // w0 / pi, taken before the multiplication so that exactly half the rate
  // is caught despite the rounding of pi.
  const float share_of_nyquist = cutoff_hz / (sample_rate / 2.0f);
  // Example: 24000 Hz at a 48000 Hz rate gives exactly 1 and is refused. The rate check comes
  // first, so a zero rate never reaches this division.
  if (share_of_nyquist >= 1.0f) return std::unexpected(FilterDesignError::OutsideNyquist);
  const float w0 = kPi * cutoff_hz / (sample_rate / 2.0f);
  // Q is checked only after the frequencies, so a cutoff above Nyquist with a negative Q reports
  // OutsideNyquist.
  if (q < 0.0f) return std::unexpected(FilterDesignError::NegativeQ);

  const float c = std::cos(w0);
  const float s = std::sin(w0);
  const float alpha = s / (2.0f * q);
  // Amplitude from the dB gain: 10^(gain/40) is the square root of the linear gain, so +12 dB
  // gives about 2. Only the shelves and the peaking filter read it.
  const float a = std::pow(10.0f, gain_db / 40.0f);
  const float root_a_alpha = 2.0f * std::sqrt(a) * alpha;

  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a0 = 1.0f, a1 = 0.0f, a2 = 0.0f;
  switch (kind) {
    case FilterKind::LowPass:
      b0 = (1.0f - c) / 2.0f;
      b1 = 1.0f - c;
      b2 = (1.0f - c) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    case FilterKind::HighPass:
      b0 = (1.0f + c) / 2.0f;
      b1 = -(1.0f + c);
      b2 = (1.0f + c) / 2.0f;
      a0 = 1.0f + alpha;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha;
      break;
    case FilterKind::LowShelf:
      b0 = a * ((a + 1.0f) - (a - 1.0f) * c + root_a_alpha);
      b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * c);
      b2 = a * ((a + 1.0f) - (a - 1.0f) * c - root_a_alpha);
      a0 = (a + 1.0f) + (a - 1.0f) * c + root_a_alpha;
      a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * c);
      a2 = (a + 1.0f) + (a - 1.0f) * c - root_a_alpha;
      break;
    case FilterKind::HighShelf:
      b0 = a * ((a + 1.0f) + (a - 1.0f) * c + root_a_alpha);
      b1 = -2.0f * a * ((a - 1.0f) + (a + 1.0f) * c);
      b2 = a * ((a + 1.0f) + (a - 1.0f) * c - root_a_alpha);
      a0 = (a + 1.0f) - (a - 1.0f) * c + root_a_alpha;
      a1 = 2.0f * ((a - 1.0f) - (a + 1.0f) * c);
      a2 = (a + 1.0f) - (a - 1.0f) * c - root_a_alpha;
      break;
    case FilterKind::Peaking:
      b0 = 1.0f + alpha * a;
      b1 = -2.0f * c;
      b2 = 1.0f - alpha * a;
      a0 = 1.0f + alpha / a;
      a1 = -2.0f * c;
      a2 = 1.0f - alpha / a;
      break;
  }
  // Example: a low-pass at a quarter of the rate with q = 0.5 has c near 0, s = 1 and alpha = 1.
  // So a0 = 2, and the stored b0, b1 and b2 are about 0.25, 0.5 and 0.25, with a1 and a2 near 0.
  return BiquadCoefficients{a1 / a0, a2 / a0, b0 / a0, b1 / a0, b2 / a0};
}

}  // namespace cadrel
