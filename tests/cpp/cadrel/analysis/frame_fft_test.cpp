/*
 * Checks FrameFft, which multiplies a float frame by a double window sample by sample and returns
 * the n/2 + 1 non-negative-frequency bins of an unnormalised DFT; it also checks the Hann window
 * builders and reflect_pad. A FrameFft is made once per length with create, then transform is
 * called on it any number of times. A frame or window of the wrong length, or a length with no
 * plan, gives a DspFailure error instead of a spectrum. A spectrum points into the instance's own
 * buffer, so a result that must outlive the next transform is copied first.
 */
#include "cadrel/analysis/frame_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <thread>
#include <vector>

namespace cadrel {
namespace {

// Fixed seeds make each frame reproducible, so two calls with the same seed give identical input.
std::vector<float> random_frame(std::size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
  std::vector<float> frame(n);
  for (float& x : frame) x = uniform(generator);
  return frame;
}

TEST(FrameFft, RejectsAFrameOrWindowOfTheWrongLength) {
  FrameFft fft = FrameFft::create(512);
  const std::vector<double> window(512, 1.0);
  const std::vector<double> short_window(511, 1.0);
  const std::vector<float> frame(512, 0.0f);
  const std::vector<float> short_frame(511, 0.0f);
  // Both lengths are checked against the planned 512: a frame and window of matching but wrong
  // length (511 each) still fail, with the same kind and message as a single mismatch.
  for (auto result : {fft.transform(short_frame, window), fft.transform(frame, short_window),
                      fft.transform(short_frame, short_window)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CadrelError::Kind::DspFailure);
    EXPECT_EQ(result.error().message(), "dsp failure: FFT frame/window length mismatch");
  }
}

TEST(FrameFft, ALengthWithoutAPlanFailsItsTransforms) {
  // create itself does not fail for length 0; the missing plan only shows when transform is
  // called, even with an empty frame and window of that length.
  FrameFft fft = FrameFft::create(0);
  auto result = fft.transform({}, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "dsp failure: FFT: no plan for this length");
}

TEST(FrameFft, ConstantFrameFallsIntoBinZero) {
  for (std::size_t n : {512u, 1024u, 4096u}) {
    FrameFft fft = FrameFft::create(n);
    // n real samples give n/2 + 1 bins, from DC to Nyquist: 512 gives 257.
    ASSERT_EQ(fft.bin_count(), n / 2 + 1);
    const std::vector<float> ones(n, 1.0f);
    const std::vector<double> window(n, 1.0);
    auto spectrum = fft.transform(ones, window);
    ASSERT_TRUE(spectrum);
    ASSERT_EQ(spectrum->size(), n / 2 + 1);
    // With no normalisation, bin 0 is the plain sum of n unit samples times a unit window: 1024
    // for n = 1024.
    EXPECT_DOUBLE_EQ((*spectrum)[0].real(), static_cast<double>(n));
    for (std::size_t k = 1; k < spectrum->size(); ++k)
      EXPECT_NEAR(std::abs((*spectrum)[k]), 0.0, 1e-9);
  }
}

// A sine that fits a whole number of periods lands in one bin, unnormalised,
// with the phase of e^(-2*pi*i*k*t/n): sin gives -i*n/2.
TEST(FrameFft, SineOfAWholeNumberOfPeriodsLandsInItsBin) {
  const std::size_t n = 1024;
  const std::size_t bin = 37;
  std::vector<float> frame(n);
  for (std::size_t t = 0; t < n; ++t)
    frame[t] = static_cast<float>(std::sin(2 * std::numbers::pi * bin * t / n));
  FrameFft fft = FrameFft::create(n);
  auto spectrum = fft.transform(frame, std::vector<double>(n, 1.0));
  ASSERT_TRUE(spectrum);
  // sin = (e^(iθ) − e^(−iθ)) / 2i, so the forward sum at bin 37 of 1024 is n / 2i = −512i; the
  // 1e-3 tolerance absorbs the float rounding of the frame.
  EXPECT_NEAR((*spectrum)[bin].real(), 0.0, 1e-3);
  EXPECT_NEAR((*spectrum)[bin].imag(), -static_cast<double>(n) / 2, 1e-3);
  for (std::size_t k = 0; k < spectrum->size(); ++k) {
    if (k == bin) continue;
    EXPECT_NEAR(std::abs((*spectrum)[k]), 0.0, 1e-3) << k;
  }
}

// The window is applied sample by sample before the transform, and the
// transform agrees with a direct DFT; energy is conserved (Parseval).
TEST(FrameFft, MatchesADirectDftOfTheWindowedFrame) {
  const std::size_t n = 512;
  const std::vector<float> frame = random_frame(n, 7);
  const std::vector<double> window = symmetric_hann_window(n, 0, n);
  FrameFft fft = FrameFft::create(n);
  auto spectrum = fft.transform(frame, window);
  ASSERT_TRUE(spectrum);

  double time_energy = 0;
  for (std::size_t t = 0; t < n; ++t) {
    const double x = static_cast<double>(frame[t]) * window[t];
    time_energy += x * x;
  }
  double spectral_energy = 0;
  for (std::size_t k = 0; k <= n / 2; ++k) {
    // In the one-sided sum, bins 1 to n/2 − 1 also stand for their mirror bins, hence weight 2; DC
    // and Nyquist have no mirror. Dividing by n then matches the unnormalised transform.
    const double weight = (k == 0 || k == n / 2) ? 1.0 : 2.0;
    spectral_energy += weight * std::norm((*spectrum)[k]);
  }
  EXPECT_NEAR(spectral_energy / n, time_energy, 1e-9 * time_energy);

  // DC, a low bin, a middle bin, the bin just below Nyquist (255) and Nyquist (256) itself.
  for (std::size_t k : {0u, 1u, 100u, 255u, 256u}) {
    std::complex<double> direct = 0;
    for (std::size_t t = 0; t < n; ++t)
      direct += static_cast<double>(frame[t]) * window[t] *
                std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * t) / n);
    EXPECT_NEAR((*spectrum)[k].real(), direct.real(), 1e-9) << k;
    EXPECT_NEAR((*spectrum)[k].imag(), direct.imag(), 1e-9) << k;
  }
}

// The windowed frame the plan reads is exactly sample times window, for odd
// and even lengths and a frame that starts at any sample of its signal.
TEST(FrameFft, WindowedInputIsTheExactProduct) {
  for (std::size_t n : {7u, 512u}) {
    const std::vector<float> signal = random_frame(n + 1, 3);
    // The frame starts one sample into its signal, so the result must not depend on where the
    // frame sits in memory.
    const std::span<const float> frame = std::span<const float>(signal).subspan(1, n);
    const std::vector<double> window = symmetric_hann_window(n, 0, n);
    FrameFft fft = FrameFft::create(n);
    ASSERT_TRUE(fft.transform(frame, window));
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(fft.input[i], static_cast<double>(frame[i]) * window[i]) << n << " " << i;
  }
}

TEST(FrameFft, ReusesItsOwnBuffersAndForgetsThePreviousFrame) {
  const std::size_t n = 1024;
  FrameFft fft = FrameFft::create(n);
  const std::vector<double> window = periodic_hann_window(n);
  const std::vector<float> first = random_frame(n, 1);
  const std::vector<float> second = random_frame(n, 2);
  auto a = fft.transform(first, window);
  ASSERT_TRUE(a);
  // Copied because a views the instance's output buffer, which the next transform overwrites.
  const std::vector<std::complex<double>> first_spectrum(a->begin(), a->end());
  auto b = fft.transform(second, window);
  ASSERT_TRUE(b);
  // Equal data pointers show both results view the same output buffer.
  EXPECT_EQ(a->data(), b->data());
  auto again = fft.transform(first, window);
  ASSERT_TRUE(again);
  // Bitwise equality shows nothing from the second frame carries into the third transform.
  EXPECT_TRUE(std::equal(again->begin(), again->end(), first_spectrum.begin()));
}

// Transforms of separate FrameFfts run on separate threads at once and give
// the same spectrum as on one thread.
TEST(FrameFft, SeparateTransformsRunConcurrently) {
  const std::size_t n = 4096;
  const std::vector<float> frame = random_frame(n, 3);
  const std::vector<double> window = periodic_hann_window(n);
  FrameFft reference_fft = FrameFft::create(n);
  auto reference = reference_fft.transform(frame, window);
  ASSERT_TRUE(reference);
  const std::vector<std::complex<double>> expected(reference->begin(), reference->end());

  // Each thread writes only its own element, and the elements are read only after join; int rather
  // than bool keeps the elements separate, since vector<bool> packs them into shared bits.
  std::vector<int> matches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // Each thread owns its FrameFft; the frame, window and expected spectrum are shared
      // read-only.
      FrameFft fft = FrameFft::create(n);
      int good = 1;
      for (int round = 0; round < 20; ++round) {
        auto spectrum = fft.transform(frame, window);
        if (!spectrum || !std::equal(spectrum->begin(), spectrum->end(), expected.begin()))
          good = 0;
      }
      matches[t] = good;
    });
  for (auto& thread : threads) thread.join();
  for (int good : matches) EXPECT_EQ(good, 1);
}

TEST(HannWindows, MatchTheirDefinitions) {
  const auto periodic = periodic_hann_window(4);
  // Periodic Hann of length 4 is 0.5 − 0.5 cos(2πi/4): 0, 0.5, 1, 0.5.
  const std::vector<double> expected_periodic = {0.0, 0.5, 1.0, 0.5};
  ASSERT_EQ(periodic.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(periodic[i], expected_periodic[i], 1e-15);

  const auto symmetric = symmetric_hann_window(4, 0, 4);
  // Symmetric Hann divides by n − 1 instead: 0.5 − 0.5 cos(2πi/3) gives 0, 0.75, 0.75, 0.
  const std::vector<double> expected_symmetric = {0.0, 0.75, 0.75, 0.0};
  ASSERT_EQ(symmetric.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(symmetric[i], expected_symmetric[i], 1e-15);

  // The last two arguments select samples begin to end − 1 of the length-n symmetric window: 1..3
  // gives the middle pair, and begin equal to end gives none.
  const auto middle = symmetric_hann_window(4, 1, 3);
  ASSERT_EQ(middle.size(), 2u);
  EXPECT_NEAR(middle[0], 0.75, 1e-15);
  EXPECT_NEAR(middle[1], 0.75, 1e-15);

  EXPECT_TRUE(symmetric_hann_window(4, 3, 3).empty());
  // A one-sample window is 1.0, not 0.
  EXPECT_EQ(symmetric_hann_window(1, 0, 1), std::vector<double>{1.0});

  // The long windows peak at their centre and are symmetric where they should be.
  const auto long_symmetric = symmetric_hann_window(512, 0, 512);
  for (std::size_t i = 0; i < 512; ++i)
    EXPECT_NEAR(long_symmetric[i], long_symmetric[511 - i], 1e-12);
  const auto long_periodic = periodic_hann_window(4096);
  // The centre sample n/2 of a periodic window is exactly 1, since cos(π) = −1.
  EXPECT_EQ(long_periodic[2048], 1.0);
  // Periodic symmetry pairs i with n − i, leaving sample 0 unpaired, whereas the symmetric window
  // pairs i with n − 1 − i.
  for (std::size_t i = 1; i < 4096; ++i)
    EXPECT_NEAR(long_periodic[i], long_periodic[4096 - i], 1e-12);
}

TEST(ReflectPad, MirrorsEachEndWithoutRepeatingTheEdge) {
  const std::vector<float> signal = {1, 2, 3, 4, 5};
  const struct {
    std::size_t n;
    std::optional<std::vector<float>> want;
  } rows[] = {
      {0, std::vector<float>{1, 2, 3, 4, 5}},
      {1, std::vector<float>{2, 1, 2, 3, 4, 5, 4}},
      {2, std::vector<float>{3, 2, 1, 2, 3, 4, 5, 4, 3}},
      {3, std::vector<float>{4, 3, 2, 1, 2, 3, 4, 5, 4, 3, 2}},
      {4, std::nullopt},  // L = 5 <= n + 1
      {5, std::nullopt},
      {static_cast<std::size_t>(-1), std::nullopt},  // no overflow in L <= n + 1
  };
  // n samples are mirrored at each end without repeating the edge: n = 2 on 1..5 prepends 3, 2 and
  // appends 4, 3. Padding needs L > n + 1, and the n = SIZE_MAX row expects nullopt, so the check
  // must not let n + 1 wrap to 0.
  for (const auto& row : rows) EXPECT_EQ(reflect_pad(signal, row.n), row.want) << row.n;
  // Empty and one-sample signals fail even at n = 0, since L ≤ n + 1 holds for both (0 ≤ 1, 1 ≤
  // 1).
  EXPECT_EQ(reflect_pad({}, 0), std::nullopt);
  EXPECT_EQ(reflect_pad(std::vector<float>{7}, 0), std::nullopt);
}

}  // namespace
}  // namespace cadrel
