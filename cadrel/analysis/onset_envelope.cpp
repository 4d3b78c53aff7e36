#include "cadrel/analysis/onset_envelope.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "cadrel/analysis/saturating.h"

namespace cadrel {

namespace {

// The low band ends near 150 Hz but always keeps bin 1.
std::uint64_t low_band_bins(double sample_rate) {
  const std::uint64_t bins =
      saturating_u64(std::floor(150.0 * static_cast<double>(kOnsetFrameLength) / sample_rate));
  return std::min<std::uint64_t>(kOnsetFrameLength / 2, std::max<std::uint64_t>(2, bins));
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
  constexpr std::size_t kLastBin = kOnsetFrameLength / 2;  // Nyquist, skipped like bin 0

  std::vector<double>& previous = frontends.onset_previous;
  previous.assign(kLastBin, 0.0);
  envelopes.full_band.resize(frames);
  envelopes.low_band.resize(frames);

  for (std::uint64_t frame = 0; frame < frames; ++frame) {
    auto spectrum = frontends.onset_fft.transform(
        samples.subspan(frame * kOnsetHop, kOnsetFrameLength), frontends.onset_window);
    if (!spectrum) return std::unexpected(std::move(spectrum.error()));
    const std::complex<double>* bins = spectrum->data();
    double full = 0.0;
    double low = 0.0;
    for (std::size_t k = 1; k < kLastBin; ++k) {
      // A windowed frame of 32-bit samples keeps re^2 + im^2 far from
      // overflow and underflow, so the plain root serves for |X| at a
      // fraction of the cost of hypot, which guards against both.
      const double re = bins[k].real();
      const double im = bins[k].imag();
      const double log_magnitude = std::log(1.0 + std::sqrt(re * re + im * im));
      const double rise = log_magnitude - previous[k];
      previous[k] = log_magnitude;
      // Written as a comparison so that a NaN rise (from non-finite input)
      // counts as no rise instead of poisoning the sums.
      if (rise > 0.0) {
        full += rise;
        if (k < low_bins) low += rise;
      }
    }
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
