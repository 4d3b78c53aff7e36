/*
 * Splits [start, end) into 4096-sample frames one hop apart and skips frames whose RMS marks them
 * as silent. Each remaining frame is transformed, and its log-compressed bin powers between 45 Hz
 * and the upper limit are summed into low, mid and high bands, with the mid bins also giving a
 * spectral flatness. Each such frame appends one point to each of the five series at its centre
 * time, adds to the running totals and adds RMS-weighted energy to a pitch class. The `previous`
 * buffer carries each compressed bin power forward so the next accepted frame can measure flux
 * against it.
 */
#include "cadrel/analysis/spectral_frames.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

#include "cadrel/analysis/analysis_frontends.h"
#include "cadrel/saturating.h"

namespace cadrel {

namespace {

constexpr std::uint64_t kFrameLength = 4096;
// Frames with an RMS below this are skipped, but the loop still advances past them; an RMS of
// 0.001 is silent and 0.003 is not.
constexpr double kSilentFrameRms = 0.0025;

// Nearest integer with halves away from zero, saturated into 32 bits.
std::int32_t nearest_note(double value) {
  const double rounded = std::round(value);
  // std::round passes NaN through, so NaN is caught here before the cast, and out-of-range values
  // are clamped in the next two lines.
  if (std::isnan(rounded)) return 0;
  if (rounded >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(rounded);
}

int pitch_class(double frequency_hz) {
  // MIDI-style numbering with 440 Hz as note 69: 440 Hz gives 69 and class 9, while 261.63 Hz
  // gives 60 and class 0 (C). A negative remainder from a low note is shifted up by 12.
  const std::int32_t note = nearest_note(12.0 * std::log2(frequency_hz / 440.0) + 69.0);
  const int remainder = static_cast<int>(note % 12);
  return remainder < 0 ? remainder + 12 : remainder;
}

}  // namespace

double vocal_score(double low, double mid, double high, double flatness) {
  // The floor keeps an all-zero band balance from dividing by zero.
  const double sum = std::fmax(low + mid + high, 1e-12);
  // With the whole sum in the mid band and flatness 0, z = 5.2 - 2.4 = 2.8 and the score is about
  // 0.943; with everything in the low band, z = -3.2 and the score is about 0.039.
  const double z = 5.2 * (mid / sum) - 2.4 - 0.8 * (low / sum) + 0.6 * flatness;
  return std::fmin(1.0, 1.0 / (1.0 + std::exp(-z)));
}

Result<SpectralSummary> spectral_frame_pass(std::span<const float> samples, double sample_rate,
                                            std::uint64_t start, std::uint64_t end,
                                            AnalysisFrontends& frontends) {
  SpectralSummary summary;
  std::vector<double>& previous = frontends.spectral_previous;
  // The pooled frontends may carry the last frame of an earlier analysis.
  std::fill(previous.begin(), previous.end(), 0.0);

  end = std::min<std::uint64_t>(end, samples.size());
  if (end < start || end - start < kFrameLength) return summary;
  // Hop is 0.65 s of samples but never shorter than a frame, so frames never overlap. At 44100 Hz
  // that is 28665 samples; below about 6302 Hz it is 4096.
  const std::uint64_t hop = std::max(saturating_u64(0.65 * sample_rate), kFrameLength);
  const double upper_hz = std::fmin(0.48 * sample_rate, 5000.0);
  const std::size_t bin_count = std::min<std::size_t>(kFrameLength / 2, previous.size());
  bool first_frame = true;

  // Counts the frame positions the loop visits, so the series never reallocate. A span of exactly
  // 4096 samples gives 1.
  const std::uint64_t candidates = (end - start - kFrameLength) / hop + 1;
  for (auto* series : {&summary.low_series, &summary.mid_series, &summary.high_series,
                       &summary.flux_series, &summary.vocal_series})
    series->reserve(candidates);

  for (std::uint64_t position = start;; position += hop) {
    const std::span<const float> frame = samples.subspan(position, kFrameLength);
    double energy = 0.0;
    for (float sample : frame) energy += static_cast<double>(sample) * sample;
    const double rms = std::sqrt(energy / static_cast<double>(kFrameLength));

    // Written as a negated comparison so that a NaN RMS is handled like a loud frame rather than a
    // silent one.
    if (!(rms < kSilentFrameRms)) {
      auto spectrum = frontends.spectral_fft.transform(frame, frontends.spectral_window);
      if (!spectrum) return std::unexpected(std::move(spectrum.error()));
      const std::span<const std::complex<double>> bins = *spectrum;

      double low = 0.0, mid = 0.0, high = 0.0, total = 0.0, flux = 0.0;
      double log_sum = 0.0, power_sum = 0.0;
      std::uint64_t mid_bins = 0;
      for (std::size_t k = 0; k < bin_count; ++k) {
        const double frequency = static_cast<double>(k) * sample_rate / 4096.0;
        if (!(frequency >= 45.0 && frequency <= upper_hz)) continue;
        const double power = bins[k].real() * bins[k].real() + bins[k].imag() * bins[k].imag();
        const double compressed = std::log1p(power);
        // Flux sums only rises in each bin against the last accepted frame, not the previous
        // position, because silent frames leave `previous` untouched.
        if (!first_frame) flux += std::fmax(0.0, compressed - previous[k]);
        previous[k] = compressed;
        if (frequency < 250.0) {
          low += compressed;
        } else if (frequency <= 4000.0) {
          mid += compressed;
          log_sum += std::log(std::fmax(power, 1e-12));
          power_sum += power;
          ++mid_bins;
        } else {
          high += compressed;
        }
        total += compressed;
        summary.chroma[pitch_class(frequency)] += rms * compressed;
      }

      double flatness = 0.0;
      // Flatness is the geometric mean over the arithmetic mean of the mid-band powers, so it lies
      // in 0..1. Equal powers give 1, and it stays 0 when no bin falls in 250..4000 Hz.
      if (mid_bins >= 1 && power_sum > 0.0) {
        const double count = static_cast<double>(mid_bins);
        flatness = std::exp(log_sum / count) / (power_sum / count);
      }
      const double time =
          static_cast<double>(position + kFrameLength / 2) / sample_rate;  // frame centre
      // Flux is scaled by the frame's total compressed power and clamped to 0..1; the first
      // accepted frame has nothing to compare with and gets 0.
      const double flux_value =
          first_frame ? 0.0 : std::fmin(1.0, std::fmax(0.0, flux / std::fmax(total, 1e-9)));
      summary.low_series.push_back({time, low});
      summary.mid_series.push_back({time, mid});
      summary.high_series.push_back({time, high});
      summary.flux_series.push_back({time, flux_value});
      summary.vocal_series.push_back({time, vocal_score(low, mid, high, flatness)});

      summary.flatness_total += flatness;
      summary.low_total += low;
      summary.mid_total += mid;
      summary.high_total += high;
      // The floor guarantees each accepted frame adds a positive weight, even one with no bin in
      // range.
      summary.weight_total += std::fmax(rms * total, 1e-9);
      if (summary.accepted_frames < std::numeric_limits<std::int32_t>::max())
        ++summary.accepted_frames;
      first_frame = false;
    }
    // `position` never passes end - 4096, so this subtraction cannot wrap. It stops when a further
    // hop would leave less than a full frame.
    if (end - position - kFrameLength < hop) break;  // the next frame would pass the end
  }
  return summary;
}

std::size_t nearest_series_index(std::span<const SpectralPoint> series, std::size_t cursor,
                                 double time) {
  while (cursor + 1 < series.size() &&
         std::fabs(series[cursor + 1].time - time) < std::fabs(series[cursor].time - time))
    ++cursor;
  return cursor;
}

}  // namespace cadrel
