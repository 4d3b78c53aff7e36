// One planned forward real FFT of a fixed length with its own buffers, and
// the windows and padding that frame the signal for it.
#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "cadrel/error.h"

struct fftw_plan_s;  // FFTW's opaque plan; only frame_fft.cpp sees FFTW itself

namespace cadrel {

namespace detail {
void* fftw_allocate(std::size_t bytes);
void fftw_release(void* memory);
}  // namespace detail

// Zero-filled storage from fftw_malloc: FFTW's SIMD code paths need its
// alignment, and a plan run through the new-array API must see the same
// alignment as the arrays it was planned on. Move-only.
template <typename T>
class FftwBuffer {
 public:
  FftwBuffer() = default;
  explicit FftwBuffer(std::size_t count)
      : data_(count == 0 ? nullptr : static_cast<T*>(detail::fftw_allocate(count * sizeof(T)))),
        size_(data_ == nullptr ? 0 : count) {
    std::uninitialized_value_construct_n(data_, size_);
  }
  FftwBuffer(FftwBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  FftwBuffer& operator=(FftwBuffer&& other) noexcept {
    if (this != &other) {
      detail::fftw_release(data_);
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  FftwBuffer(const FftwBuffer&) = delete;
  FftwBuffer& operator=(const FftwBuffer&) = delete;
  ~FftwBuffer() { detail::fftw_release(data_); }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> span() const { return {data_, size_}; }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// A forward real-to-complex FFT of length n, unnormalised:
// X[k] = sum over t of x[t] * e^(-2*pi*i*k*t/n), k = 0 .. n/2.
// Used by one thread at a time; the plan is immutable and shared by copies
// of the handle. FFTW keeps its own workspace inside the plan, so no
// scratch buffer is needed beside the two arrays.
struct FrameFft {
  FftwBuffer<double> input;                   // n values: the windowed frame
  FftwBuffer<std::complex<double>> spectrum;  // n/2 + 1 bins
  std::shared_ptr<fftw_plan_s> plan;

  // Plans under the process-wide planning lock; the buffers start at zero.
  static FrameFft create(std::size_t n);

  std::size_t size() const { return input.size(); }
  std::size_t bin_count() const { return spectrum.size(); }

  // input[i] = frame[i] * window[i], then the FFT. The view is valid until the
  // next transform of this FrameFft. Allocates nothing.
  // DspFailure "FFT frame/window length mismatch" when either length is not n.
  Result<std::span<const std::complex<double>>> transform(std::span<const float> frame,
                                                          std::span<const double> window);
};

// w[i] = 0.5 - 0.5*cos(2*pi*i/n), i = 0 .. n-1.
std::vector<double> periodic_hann_window(std::size_t n);
// w[i] = 0.5 - 0.5*cos(2*pi*i/(n-1)) for i = begin .. end-1 (empty when
// end <= begin). A one-point window is 1.
std::vector<double> symmetric_hann_window(std::size_t n, std::size_t begin, std::size_t end);

// The signal mirrored by n samples at each end without repeating the edge
// sample: x[n] .. x[1], x[0] .. x[L-1], x[L-2] .. x[L-1-n]. Absent when the
// signal is too short to mirror (L <= n + 1).
std::optional<std::vector<float>> reflect_pad(std::span<const float> signal, std::size_t n);

}  // namespace cadrel
