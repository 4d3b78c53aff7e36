/*
 * Wraps an FFTW single-precision real-to-complex plan of fixed length and builds the buffers a
 * region spectrum analysis needs around it. Planning and plan destruction hold the shared planning
 * mutex, and `process` runs the finished plan on caller-provided buffers without locking.
 * `SpectrumAnalyzer::create` plans first, so a planning failure leaves no half-built analyzer, and
 * then sizes the window, input, spectrum and magnitude buffers from that plan.
 */
#include "cadrel/analysis/spectrum_analyzer.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

#include "cadrel/fft_planning.h"
#include "cadrel/format.h"

namespace cadrel {

Result<std::shared_ptr<RealFft32>> RealFft32::plan(std::uint64_t length) {
  // FFTW's planner takes the length as an int, so lengths beyond INT32_MAX are refused before the
  // cast below.
  if (length < 2 || length > static_cast<std::uint64_t>(INT32_MAX))
    return std::unexpected(
        CadrelError::dsp_failure(format_text("fft plan: unsupported length {}", length)));
  // Planning on scratch arrays with FFTW_UNALIGNED lets the plan run on any
  // caller-owned vectors afterwards.
  std::vector<float> input(length);
  // A real transform of length N has N/2+1 complex bins: 4096 gives 2049.
  std::vector<std::complex<float>> spectrum(length / 2 + 1);
  fftwf_plan plan = nullptr;
  {
    // Planning writes FFTW's shared planner state; running a finished plan
    // does not, so only plan creation and destruction take this lock.
    std::lock_guard lock(fft_planning_mutex());
    plan = fftwf_plan_dft_r2c_1d(static_cast<int>(length), input.data(),
                                 reinterpret_cast<fftwf_complex*>(spectrum.data()),
                                 FFTW_ESTIMATE | FFTW_UNALIGNED);
  }
  if (plan == nullptr)
    return std::unexpected(
        CadrelError::dsp_failure(format_text("fft plan: fftwf refused length {}", length)));
  // Built with `new` because the constructor is private and not reachable from make_shared.
  return std::shared_ptr<RealFft32>(new RealFft32(length, plan));
}

RealFft32::~RealFft32() {
  // Destruction holds the same lock as creation, since both touch FFTW's shared planner state.
  std::lock_guard lock(fft_planning_mutex());
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

std::vector<float> RealFft32::make_input() const { return std::vector<float>(length_); }

std::vector<std::complex<float>> RealFft32::make_spectrum() const {
  return std::vector<std::complex<float>>(spectrum_length());
}

// Empty because the FFTW plan needs no extra working memory.
std::vector<std::complex<float>> RealFft32::make_scratch() const { return {}; }

void RealFft32::process(std::span<float> input, std::span<std::complex<float>> spectrum,
                        std::span<std::complex<float>>) const {
  // std::complex<float> is layout-compatible with fftwf_complex.
  fftwf_execute_dft_r2c(static_cast<fftwf_plan>(plan_), input.data(),
                        reinterpret_cast<fftwf_complex*>(spectrum.data()));
}

Result<SpectrumAnalyzer> SpectrumAnalyzer::create(std::uint64_t fft_size, std::uint64_t hop_size) {
  auto fft = RealFft32::plan(fft_size);
  if (!fft) return std::unexpected(std::move(fft.error()));
  SpectrumAnalyzer analyzer;
  analyzer.window.resize(fft_size);
  const float size = static_cast<float>(fft_size);
  for (std::uint64_t i = 0; i < fft_size; ++i)
    analyzer.window[i] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / size);
  analyzer.input = (*fft)->make_input();
  analyzer.spectrum = (*fft)->make_spectrum();
  analyzer.scratch = (*fft)->make_scratch();
  // Both magnitude buffers start at zero, matching the spectrum length of the plan.
  analyzer.magnitudes.assign((*fft)->spectrum_length(), 0.0f);
  analyzer.previous_magnitudes.assign((*fft)->spectrum_length(), 0.0f);
  analyzer.fft = std::move(*fft);
  analyzer.fft_size = fft_size;
  analyzer.hop_size = hop_size;
  return analyzer;
}

SpectrumAnalyzer::~SpectrumAnalyzer() {
  // Releases the plan reference before the buffers, so the plan's destructor, which takes the
  // planning lock, runs first.
  fft.reset();
  window = {};
  input = {};
  spectrum = {};
  scratch = {};
  magnitudes = {};
  previous_magnitudes = {};
}

}  // namespace cadrel
