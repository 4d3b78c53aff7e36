// Working memory of the region spectral profile: a planned single-precision
// real FFT with its buffers, the analysis window and the magnitude buffers.
// Built once per engine and reused for every frame of every profile.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "cadrel/error.h"

namespace cadrel {

// A planned forward real FFT of fixed length in 32-bit floats. The plan is
// made and destroyed under the process-wide planning lock; running it on the
// caller's buffers takes no lock.
class RealFft32 {
 public:
  static Result<std::shared_ptr<RealFft32>> plan(std::uint64_t length);
  ~RealFft32();
  RealFft32(const RealFft32&) = delete;
  RealFft32& operator=(const RealFft32&) = delete;

  std::uint64_t length() const { return length_; }
  std::uint64_t spectrum_length() const { return length_ / 2 + 1; }

  std::vector<float> make_input() const;
  std::vector<std::complex<float>> make_spectrum() const;
  std::vector<std::complex<float>> make_scratch() const;  // FFTW needs none: empty

  // Unnormalised transform of input (length()) into spectrum (spectrum_length()).
  void process(std::span<float> input, std::span<std::complex<float>> spectrum,
               std::span<std::complex<float>> scratch) const;

 private:
  explicit RealFft32(std::uint64_t length, void* plan) : length_(length), plan_(plan) {}
  std::uint64_t length_;
  void* plan_;  // fftwf_plan, kept opaque so that users need no FFTW header
};

struct SpectrumAnalyzer {
  std::vector<float> window;                  // periodic Hann, fft_size values
  std::vector<float> input;                   // FFT input, fft_size
  std::vector<std::complex<float>> spectrum;  // fft_size/2+1 bins
  std::vector<std::complex<float>> scratch;   // as the plan requires
  std::vector<float> magnitudes;              // fft_size/2+1, zero at creation
  std::vector<float> previous_magnitudes;     // fft_size/2+1, zero at creation
  std::shared_ptr<const RealFft32> fft;       // no other owner
  std::uint64_t fft_size = 0;
  std::uint64_t hop_size = 0;
  std::vector<float> mono;  // mono mixdown, empty at creation

  // fft_size must be a power of two >= 64 and hop_size in 1..=fft_size (the
  // configuration checks guarantee both). Fails only when FFTW cannot plan.
  static Result<SpectrumAnalyzer> create(std::uint64_t fft_size, std::uint64_t hop_size);

  SpectrumAnalyzer() = default;
  SpectrumAnalyzer(SpectrumAnalyzer&&) = default;
  SpectrumAnalyzer& operator=(SpectrumAnalyzer&&) = default;
  // Drops the plan reference first, then the buffers.
  ~SpectrumAnalyzer();
};

}  // namespace cadrel
