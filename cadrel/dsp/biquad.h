// Second-order filter sections: coefficient design after the RBJ
// Audio-EQ-Cookbook and the transposed direct form II step, in 32-bit floats.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>

#include "cadrel/dsp/filter_lane.h"

namespace cadrel {

// Why a coefficient set cannot be designed; messages show the member name.
enum class FilterDesignError : std::uint8_t {
  OutsideNyquist,     // the cutoff is not below half the sample rate
  NegativeQ,          // a negative quality factor
  NegativeFrequency,  // a sample rate or cutoff not above 0 (or NaN)
};

std::string_view filter_design_error_name(FilterDesignError error);

// Normalised by a0, which is not stored.
struct BiquadCoefficients {
  float a1 = 0.0f;
  float a2 = 0.0f;
  float b0 = 1.0f;
  float b1 = 0.0f;
  float b2 = 0.0f;
};

// The cookbook's LPF, HPF, lowShelf, highShelf and peakingEQ (gain_db is read
// by the last three only), with alpha given through Q.
std::expected<BiquadCoefficients, FilterDesignError> design_biquad(FilterKind kind,
                                                                   float sample_rate,
                                                                   float cutoff_hz, float q,
                                                                   float gain_db);

// Filter memory of one channel, carried from block to block.
struct BiquadState {
  float s1 = 0.0f;
  float s2 = 0.0f;
};

// One sample through the section (transposed direct form II).
inline float biquad_step(const BiquadCoefficients& k, BiquadState& state, float x) {
  const float y = k.b0 * x + state.s1;
  state.s1 = k.b1 * x - k.a1 * y + state.s2;
  state.s2 = k.b2 * x - k.a2 * y;
  return y;
}

}  // namespace cadrel
