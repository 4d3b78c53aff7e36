/*
 * Checks design_biquad against the expected gains of each FilterKind at DC, at the cutoff and at
 * Nyquist, checks its refusals of a bad rate, cutoff or Q together with their error names, and
 * checks that running biquad_step over a sine settles to the gain its coefficients predict.
 * magnitude evaluates the section's transfer function on the unit circle, with the leading
 * denominator coefficient taken as 1.
 */
#include "cadrel/dsp/biquad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace cadrel {
namespace {

// Q of 1/sqrt(2): the low-pass and high-pass rows expect a gain of exactly this value at the
// cutoff, i.e. −3 dB.
constexpr float kQ = 0.70710677f;
constexpr float kRate = 44100.0f;

// |H| of the section at `hz`, from its coefficients.
double magnitude(const BiquadCoefficients& k, double hz, double rate) {
  // z1 is e^(−jω) with ω = 2π·hz/rate: 1 at DC and −1 at rate/2, so the three rows' frequencies
  // reduce to simple sums of the coefficients.
  const std::complex<double> z1 = std::polar(1.0, -2.0 * M_PI * hz / rate);
  const std::complex<double> z2 = z1 * z1;
  return std::abs((double(k.b0) + double(k.b1) * z1 + double(k.b2) * z2) /
                  (1.0 + double(k.a1) * z1 + double(k.a2) * z2));
}

// Shelves reach their full 6 dB (about 1.995) on their own side and half of it in dB at the
// cutoff, sqrt(1.995) ≈ 1.41; the peaking filter reaches the full gain only at its centre.
TEST(DesignBiquad, MatchesTheCookbookResponses) {
  const double six_db = std::pow(10.0, 6.0 / 20.0);
  struct Row {
    FilterKind kind;
    float gain_db;
    double at_dc, at_cutoff, at_nyquist;
  };
  const Row rows[] = {
      {FilterKind::LowPass, 0.0f, 1.0, kQ, 0.0},
      {FilterKind::HighPass, 0.0f, 0.0, kQ, 1.0},
      {FilterKind::LowShelf, 6.0f, six_db, std::sqrt(six_db), 1.0},
      {FilterKind::HighShelf, 6.0f, 1.0, std::sqrt(six_db), six_db},
      {FilterKind::Peaking, 6.0f, 1.0, six_db, 1.0},
  };
  for (const Row& row : rows) {
    auto k = design_biquad(row.kind, kRate, 1000.0f, kQ, row.gain_db);
    ASSERT_TRUE(k);
    EXPECT_NEAR(magnitude(*k, 0.0, kRate), row.at_dc, 1e-3) << int(row.kind);
    EXPECT_NEAR(magnitude(*k, 1000.0, kRate), row.at_cutoff, 1e-3) << int(row.kind);
    EXPECT_NEAR(magnitude(*k, kRate / 2, kRate), row.at_nyquist, 1e-3) << int(row.kind);
  }
}

// A zero, negative or NaN cutoff and a zero rate all report NegativeFrequency; with rate 0 the
// cutoff of 1000 also lies above Nyquist, so the frequency check comes first. A cutoff at or above
// rate/2 (22050 Hz here) is OutsideNyquist.
TEST(DesignBiquad, RefusesWhatCannotBeDesigned) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Row {
    float rate, cutoff, q;
    FilterDesignError error;
    const char* name;
  };
  const Row rows[] = {
      {0.0f, 1000.0f, kQ, FilterDesignError::NegativeFrequency, "NegativeFrequency"},
      {kRate, 0.0f, kQ, FilterDesignError::NegativeFrequency, "NegativeFrequency"},
      {kRate, -5.0f, kQ, FilterDesignError::NegativeFrequency, "NegativeFrequency"},
      {kRate, nan, kQ, FilterDesignError::NegativeFrequency, "NegativeFrequency"},
      {kRate, 22050.0f, kQ, FilterDesignError::OutsideNyquist, "OutsideNyquist"},
      {kRate, 30000.0f, kQ, FilterDesignError::OutsideNyquist, "OutsideNyquist"},
      {kRate, 1000.0f, -1.0f, FilterDesignError::NegativeQ, "NegativeQ"},
  };
  for (const Row& row : rows) {
    auto k = design_biquad(FilterKind::LowPass, row.rate, row.cutoff, row.q, 0.0f);
    ASSERT_FALSE(k) << row.rate << " " << row.cutoff << " " << row.q;
    EXPECT_EQ(k.error(), row.error);
    EXPECT_EQ(filter_design_error_name(k.error()), row.name);
  }
}

// For each tone a fresh state filters one second; only the second half is measured so the start-up
// transient is excluded, and the peak must match |H| within 2e-3.
TEST(BiquadStep, SettlesToTheDesignedGainOnASine) {
  auto k = design_biquad(FilterKind::LowPass, kRate, 1000.0f, kQ, 0.0f);
  ASSERT_TRUE(k);
  for (double hz : {100.0, 1000.0, 5000.0}) {
    BiquadState state;
    double peak = 0.0;
    for (int i = 0; i < 44100; ++i) {
      const float y = biquad_step(*k, state, std::sin(2.0 * M_PI * hz * i / kRate));
      if (i > 22050) peak = std::max(peak, std::fabs(double(y)));
    }
    EXPECT_NEAR(peak, magnitude(*k, hz, kRate), 2e-3) << hz;
  }
}

}  // namespace
}  // namespace cadrel
