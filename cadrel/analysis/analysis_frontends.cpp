/*
 * Builds the analysis's reusable transforms once: four FFT plans with their Hann windows, zeroed
 * previous-magnitude buffers for the two flux measures, and the beat model's mel filterbank.
 * mel_to_hz turns evenly spaced mel edges into Hz, and beat_mel_filterbank maps each triangular
 * band onto FFT bins. create fills every field.
 */
#include "cadrel/analysis/analysis_frontends.h"

#include <algorithm>
#include <cmath>

namespace cadrel {

namespace {

// The FFT length and rate only convert between bin and Hz (bin k sits at k * 22050 / 1024, about
// 21.5 Hz per bin). Bins past kMelLastBin, the last of the 513, are clipped.
constexpr std::size_t kMelBands = 128;
constexpr double kMelFftLength = 1024.0;
constexpr double kMelSampleRate = 22050.0;
constexpr std::int64_t kMelLastBin = 512;

// Slaney's mel scale: linear below 1000 Hz (200/3 Hz per mel), logarithmic
// above (ln(6.4)/27 per mel). The constants are the 64-bit values of those
// expressions.
double mel_to_hz(double mel) {
  constexpr double kLinearHzPerMel = 66.66666666666667;
  constexpr double kBreakMel = 14.999999999999998;
  constexpr double kLogStep = 0.06875177742094912;
  // The two branches meet at kBreakMel: 15 mels give 1000 Hz either way, so the scale is
  // continuous. For example, 0.45 mels gives 30 Hz on the linear branch.
  if (mel < kBreakMel) return mel * kLinearHzPerMel;
  return 1000.0 * std::exp((mel - kBreakMel) * kLogStep);
}

}  // namespace

std::vector<MelFilter> beat_mel_filterbank() {
  // 130 edges evenly spaced in mel from 30 Hz to 11000 Hz.
  constexpr double kFirstMel = 0.44999999999999996;
  constexpr double kMelSpan = 49.42757499150438;
  // Band j uses edges j, j + 1 and j + 2 as its low, centre and high, so neighbouring bands share
  // edges and their triangles overlap by half. Spacing by kMelSpan / 129 puts the last edge at
  // kFirstMel + kMelSpan.
  std::vector<double> edges(kMelBands + 2);
  for (std::size_t i = 0; i < edges.size(); ++i)
    edges[i] = mel_to_hz(kFirstMel + (static_cast<double>(i) * kMelSpan) / 129.0);

  std::vector<MelFilter> filters(kMelBands);
  for (std::size_t j = 0; j < kMelBands; ++j) {
    const double lo = edges[j];
    const double centre = edges[j + 1];
    const double hi = edges[j + 2];
    // Rounding outward covers the whole triangle; the extra bins at each end get weight 0 from the
    // max below. For example, lo = 30 Hz gives 30 * 1024 / 22050 = 1.39, so the filter starts at
    // bin 1.
    const std::int64_t first = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(std::floor(lo * kMelFftLength / kMelSampleRate)));
    const std::int64_t last = std::min<std::int64_t>(
        kMelLastBin, static_cast<std::int64_t>(std::ceil(hi * kMelFftLength / kMelSampleRate)));
    MelFilter& filter = filters[j];
    filter.start_bin = static_cast<std::uint64_t>(first);
    for (std::int64_t k = first; k <= last; ++k) {
      const double f = static_cast<double>(k) * kMelSampleRate / kMelFftLength;
      // A zero-width side yields 0 instead of dividing by zero. The weight peaks at 1 on the
      // centre frequency and is not scaled by band width.
      const double rise = centre > lo ? (f - lo) / (centre - lo) : 0.0;
      const double fall = hi > centre ? (hi - f) / (hi - centre) : 0.0;
      filter.weights.push_back(std::max(0.0, std::min(rise, fall)));
    }
  }
  return filters;
}

AnalysisFrontends AnalysisFrontends::create() {
  // The onset and spectral fields use symmetric windows, and the two model spectrograms use
  // periodic ones. Each previous-magnitude buffer holds half its FFT's length and starts at zero.
  AnalysisFrontends frontends;
  frontends.onset_fft = FrameFft::create(512);
  frontends.onset_window = symmetric_hann_window(512, 0, 512);
  frontends.onset_previous.assign(256, 0.0);
  frontends.spectral_fft = FrameFft::create(4096);
  frontends.spectral_window = symmetric_hann_window(4096, 0, 4096);
  frontends.spectral_previous.assign(2048, 0.0);
  frontends.beat_fft = FrameFft::create(1024);
  frontends.beat_window = periodic_hann_window(1024);
  frontends.mel_filters = beat_mel_filterbank();
  frontends.vocal_fft = FrameFft::create(4096);
  frontends.vocal_window = periodic_hann_window(4096);
  return frontends;
}

}  // namespace cadrel
