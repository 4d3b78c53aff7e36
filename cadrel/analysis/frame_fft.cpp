#include "cadrel/analysis/frame_fft.h"

#include <fftw3.h>

#include <cmath>
#include <limits>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "cadrel/fft_planning.h"
#include "cadrel/format.h"

namespace cadrel {

namespace detail {
void* fftw_allocate(std::size_t bytes) { return fftw_malloc(bytes); }
void fftw_release(void* memory) {
  if (memory != nullptr) fftw_free(memory);
}
}  // namespace detail

namespace {

// Destroying a plan touches the planner's shared state as planning does.
void destroy_plan(fftw_plan_s* plan) {
  std::lock_guard lock(fft_planning_mutex());
  fftw_destroy_plan(plan);
}

// 2*pi as the windows' formulas spell it.
constexpr double kTwoPi = 6.283185307179586;

double hann_value(std::size_t i, double denominator) {
  return 0.5 - std::cos((static_cast<double>(i) * kTwoPi) / denominator) * 0.5;
}

}  // namespace

FrameFft FrameFft::create(std::size_t n) {
  FrameFft fft;
  // FFTW takes lengths as int; a longer one gets no buffers and no plan, and
  // its transforms report the failure.
  if (n > static_cast<std::size_t>(std::numeric_limits<int>::max())) return fft;
  fft.input = FftwBuffer<double>(n);
  fft.spectrum = FftwBuffer<std::complex<double>>(n / 2 + 1);
  if (n == 0 || fft.input.size() != n || fft.spectrum.size() != n / 2 + 1) return fft;
  // FFTW_ESTIMATE leaves the arrays untouched and picks the same algorithm on
  // every run, so results do not depend on timing measurements.
  fftw_plan plan = nullptr;
  {
    std::lock_guard lock(fft_planning_mutex());
    plan =
        fftw_plan_dft_r2c_1d(static_cast<int>(n), fft.input.data(),
                             reinterpret_cast<fftw_complex*>(fft.spectrum.data()), FFTW_ESTIMATE);
  }
  if (plan != nullptr) fft.plan = std::shared_ptr<fftw_plan_s>(plan, destroy_plan);
  return fft;
}

Result<std::span<const std::complex<double>>> FrameFft::transform(std::span<const float> frame,
                                                                  std::span<const double> window) {
  const std::size_t n = input.size();
  if (window.size() != n || frame.size() != n)
    return std::unexpected(CadrelError::dsp_failure("FFT frame/window length mismatch"));
  if (!plan)
    return std::unexpected(
        CadrelError::dsp_failure(format_text("FFT: {}", "no plan for this length")));
  double* values = input.data();
  std::size_t i = 0;
#if defined(__SSE2__)
  // Two samples at a time: the conversion to double is exact and the product
  // is the same IEEE multiplication as the scalar one.
  for (; i + 2 <= n; i += 2) {
    const __m128 pair =
        _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame.data() + i)));
    const __m128d wide = _mm_cvtps_pd(pair);
    _mm_storeu_pd(values + i, _mm_mul_pd(wide, _mm_loadu_pd(window.data() + i)));
  }
#endif
  for (; i < n; ++i) values[i] = static_cast<double>(frame[i]) * window[i];
  // The new-array form runs a shared plan on this FrameFft's own arrays, which
  // is safe from any thread.
  fftw_execute_dft_r2c(plan.get(), values, reinterpret_cast<fftw_complex*>(spectrum.data()));
  return spectrum.span();
}

std::vector<double> periodic_hann_window(std::size_t n) {
  std::vector<double> window(n);
  for (std::size_t i = 0; i < n; ++i) window[i] = hann_value(i, static_cast<double>(n));
  return window;
}

std::vector<double> symmetric_hann_window(std::size_t n, std::size_t begin, std::size_t end) {
  std::vector<double> window;
  if (end <= begin) return window;
  window.resize(end - begin);
  // A one-point window would divide by zero; its value is the window's peak.
  if (n <= 1) {
    std::fill(window.begin(), window.end(), 1.0);
    return window;
  }
  const double denominator = static_cast<double>(n - 1);
  for (std::size_t i = begin; i < end; ++i) window[i - begin] = hann_value(i, denominator);
  return window;
}

std::optional<std::vector<float>> reflect_pad(std::span<const float> signal, std::size_t n) {
  const std::size_t length = signal.size();
  if (length <= n || length - n <= 1) return std::nullopt;  // L <= n + 1, without overflow
  std::vector<float> padded;
  padded.reserve(length + 2 * n);
  for (std::size_t i = n; i >= 1; --i) padded.push_back(signal[i]);
  padded.insert(padded.end(), signal.begin(), signal.end());
  for (std::size_t i = 1; i <= n; ++i) padded.push_back(signal[length - 1 - i]);
  return padded;
}

}  // namespace cadrel
