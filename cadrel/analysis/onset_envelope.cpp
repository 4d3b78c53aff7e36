#include "cadrel/analysis/onset_envelope.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cadrel/saturating.h"

namespace cadrel {

namespace {

constexpr std::size_t kLastBin = kOnsetFrameLength / 2;  // Nyquist, skipped like bin 0

// The low band ends near 150 Hz but always keeps bin 1.
std::uint64_t low_band_bins(double sample_rate) {
  const std::uint64_t bins =
      saturating_u64(std::floor(150.0 * static_cast<double>(kOnsetFrameLength) / sample_rate));
  return std::min<std::uint64_t>(kOnsetFrameLength / 2, std::max<std::uint64_t>(2, bins));
}

// out[k] = 1 + |bins[k]| for k = 0 .. 255, |X| as sqrt(re * re + im * im).
// A windowed frame of 32-bit samples keeps re^2 + im^2 far from overflow and
// underflow, so the plain root serves for |X| at a fraction of the cost of
// hypot, which guards against both. With SSE2 two bins at a time: the same
// IEEE operations in the same order, so the same values.
void one_plus_magnitudes(const std::complex<double>* bins, std::array<double, kLastBin>& out) {
#if defined(__SSE2__)
  const __m128d one = _mm_set1_pd(1.0);
  for (std::size_t k = 0; k < kLastBin; k += 2) {
    const __m128d first = _mm_loadu_pd(reinterpret_cast<const double*>(bins + k));
    const __m128d second = _mm_loadu_pd(reinterpret_cast<const double*>(bins + k + 1));
    const __m128d first_squares = _mm_mul_pd(first, first);
    const __m128d second_squares = _mm_mul_pd(second, second);
    const __m128d power = _mm_add_pd(_mm_unpacklo_pd(first_squares, second_squares),
                                     _mm_unpackhi_pd(first_squares, second_squares));
    _mm_storeu_pd(out.data() + k, _mm_add_pd(one, _mm_sqrt_pd(power)));
  }
#else
  for (std::size_t k = 0; k < kLastBin; ++k) {
    const double re = bins[k].real();
    const double im = bins[k].imag();
    out[k] = 1.0 + std::sqrt(re * re + im * im);
  }
#endif
}

// rise when rise > 0, else +0 (NaN included), by masking its bits: a branch
// on the sign of a rise is taken at random on music and mispredicts often.
double positive_part(double rise) {
  const std::uint64_t keep = std::uint64_t{0} - static_cast<std::uint64_t>(rise > 0.0);
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(rise) & keep);
}

}  // namespace

Result<OnsetEnvelopes> compute_onset_envelopes(std::span<const float> samples, double sample_rate,
                                               AnalysisFrontends& frontends) {
  OnsetEnvelopes envelopes;
  envelopes.frame_rate = sample_rate * 0.0078125;
  const std::uint64_t analysed = std::min<std::uint64_t>(
      samples.size(), saturating_u64(std::floor(kOnsetAnalysedSeconds * sample_rate)));
  if (analysed < kOnsetFrameLength) return envelopes;

  const std::uint64_t frames = (analysed - kOnsetFrameLength) / kOnsetHop + 1;
  const std::uint64_t low_bins = low_band_bins(sample_rate);

  std::vector<double>& previous = frontends.onset_previous;
  previous.assign(kLastBin, 0.0);
  envelopes.full_band.resize(frames);
  envelopes.low_band.resize(frames);
  const std::size_t low_end = static_cast<std::size_t>(std::min<std::uint64_t>(low_bins, kLastBin));

  // The frame's log magnitudes log(1 + |X[k]|), bins 1 .. 255 (bin 0 unused).
  std::array<double, kLastBin> log_magnitude{};
  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    auto spectrum = frontends.onset_fft.transform(
        samples.subspan(frame * kOnsetHop, kOnsetFrameLength), frontends.onset_window);
    if (!spectrum) return std::unexpected(std::move(spectrum.error()));
    const std::complex<double>* bins = spectrum->data();
    // Three passes over the bins rather than one: the magnitudes, then the
    // logarithms back to back with nothing between the calls to hold them
    // up, then the sums without a branch per bin.
    one_plus_magnitudes(bins, log_magnitude);
    for (std::size_t k = 1; k < kLastBin; ++k) {
      // log(1) is exactly +0: silent bins skip the call.
      const double value = log_magnitude[k];
      log_magnitude[k] = value == 1.0 ? 0.0 : std::log(value);
    }
    // Only rises count, and a NaN rise (from non-finite input) counts as none
    // instead of poisoning the sums. Adding +0 for the rest leaves a sum of
    // non-negative terms bit for bit as skipping it would.
    double full = 0.0;
    double low = 0.0;
    for (std::size_t k = 1; k < low_end; ++k) {
      const double rise = log_magnitude[k] - previous[k];
      const double counted = positive_part(rise);
      full += counted;
      low += counted;
    }
    for (std::size_t k = std::max<std::size_t>(1, low_end); k < kLastBin; ++k) {
      const double rise = log_magnitude[k] - previous[k];
      full += positive_part(rise);
    }
    std::copy(log_magnitude.begin() + 1, log_magnitude.end(), previous.begin() + 1);
    envelopes.full_band[frame] = full;
    envelopes.low_band[frame] = low;
  }

  normalize_onset_envelope(envelopes.full_band, envelopes.frame_rate);
  normalize_onset_envelope(envelopes.low_band, envelopes.frame_rate);
  return envelopes;
}

void normalize_onset_envelope(std::span<double> envelope, double frame_rate) {
  const std::uint64_t count = envelope.size();
  if (count == 0) return;
  const std::uint64_t reach =
      std::max<std::uint64_t>(2, saturating_u64(std::floor(0.35 * frame_rate)));

  // Every local mean reads the values as they were before this pass.
  std::vector<double> prefix(count + 1, 0.0);
  for (std::uint64_t j = 0; j < count; ++j) prefix[j + 1] = prefix[j] + envelope[j];

  double largest = 0.0;
  for (std::uint64_t j = 0; j < count; ++j) {
    const std::uint64_t lo = j > reach ? j - reach : 0;
    const std::uint64_t hi = std::min(count, j + std::min(reach, count) + 1);
    const double mean =
        (prefix[hi] - prefix[lo]) / static_cast<double>(std::max<std::uint64_t>(1, hi - lo));
    const double value = envelope[j] - 1.08 * mean;
    envelope[j] = value > 0.0 ? value : 0.0;
    largest = std::max(largest, envelope[j]);
  }
  if (largest > 0.0)
    for (double& value : envelope) value = std::sqrt(value / largest);
}

}  // namespace cadrel
