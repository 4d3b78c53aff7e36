// The reusable transforms of the track analysis and the two model-input
// spectrograms: four planned FFTs with their windows, the previous-magnitude
// state of the two flux measures and the beat model's mel filterbank. Built
// once (planning and the filterbank are costly) and lent to one computation
// at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "cadrel/analysis/frame_fft.h"

namespace cadrel {

struct MelFilter {
  std::vector<double> weights;  // one per FFT bin from start_bin to the filter's last bin
  std::uint64_t start_bin = 0;
};

// The 128 triangular bands (Slaney mel scale, 30 Hz to 11000 Hz, no area
// normalisation) over the 513 bins of a 1024-point FFT at 22050 Hz, lowest
// band first.
std::vector<MelFilter> beat_mel_filterbank();

struct AnalysisFrontends {
  FrameFft onset_fft;                     // 512 points: onset envelopes
  std::vector<double> onset_window;       // symmetric Hann, 512
  std::vector<double> onset_previous;     // 256 previous magnitudes
  FrameFft spectral_fft;                  // 4096 points: spectral frames
  std::vector<double> spectral_window;    // symmetric Hann, 4096
  std::vector<double> spectral_previous;  // 2048 previous magnitudes
  FrameFft beat_fft;                      // 1024 points: beat-model spectrogram
  std::vector<double> beat_window;        // periodic Hann, 1024
  std::vector<MelFilter> mel_filters;     // 128 bands
  FrameFft vocal_fft;                     // 4096 points: vocal-model spectrogram
  std::vector<double> vocal_window;       // periodic Hann, 4096

  // Builds every field in the order above. Has no failing path.
  static AnalysisFrontends create();
};

}  // namespace cadrel
