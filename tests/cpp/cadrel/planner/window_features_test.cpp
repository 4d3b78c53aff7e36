/*
 * Tests compute_window_features, which reduces the ProfileFrames whose times fall in an inclusive
 * window to a level in dB, three band shares, a centroid, an onset density and a level slope. Each
 * test builds frames by hand or with frames_at and checks one of these outputs, while expect_empty
 * pins the fixed result for a window with no usable frame. The last argument is the flux threshold
 * in standard deviations above the mean.
 */
#include "cadrel/planner/window_features.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cadrel {
namespace {

// The result expected when no frame counts: a level of -120 dB, even thirds for the three bands
// and zero for the rest, all compared exactly.
void expect_empty(const WindowFeatures& features) {
  EXPECT_EQ(features.level_db, -120.0f);
  EXPECT_EQ(features.low_share, 1.0f / 3.0f);
  EXPECT_EQ(features.mid_share, 1.0f / 3.0f);
  EXPECT_EQ(features.high_share, 1.0f / 3.0f);
  EXPECT_EQ(features.centroid, 0.0f);
  EXPECT_EQ(features.onset_density, 0.0f);
  EXPECT_EQ(features.level_slope, 0.0f);
}

std::vector<ProfileFrame> frames_at(std::initializer_list<double> times) {
  std::vector<ProfileFrame> frames;
  // Frame fields in order are time, rms, the low, mid and high band values, the centroid and the
  // flux; these frames have rms 0.5 and no flux.
  for (const double time : times) frames.push_back({time, 0.5f, 1.0f, 2.0f, 1.0f, 1000.0f, 0.0f});
  return frames;
}

TEST(WindowFeatures, NoFrameInTheWindowGivesTheEmptyValue) {
  const std::vector<ProfileFrame> frames = frames_at({1.0, 2.0, 3.0});
  expect_empty(compute_window_features({}, 0.0, 10.0, 1.5));
  expect_empty(compute_window_features(frames, 3.0, 1.0, 1.5));  // reversed
  expect_empty(compute_window_features(frames, 1.1, 1.9, 1.5));  // between frames
  expect_empty(compute_window_features(frames, 3.5, 9.0, 1.5));  // after the last
  // A NaN bound on either side also gives the empty result instead of spreading NaN into the
  // features.
  expect_empty(compute_window_features(frames, NAN, 9.0, 1.5));
  expect_empty(compute_window_features(frames, 0.0, NAN, 1.5));
}

TEST(WindowFeatures, WindowBoundsAreInclusive) {
  std::vector<ProfileFrame> frames = frames_at({1.0, 2.0, 3.0, 4.0});
  frames[0].rms = 0.0f;  // outside the window: would lower the level
  frames[3].rms = 0.0f;
  const WindowFeatures inside = compute_window_features(frames, 2.0, 3.0, 1.5);
  // Only the frames at 2.0 and 3.0 count, both with rms 0.5, so the level is 20·log10(0.5), about
  // -6.02 dB.
  EXPECT_FLOAT_EQ(inside.level_db, 20.0f * std::log10(0.5f));
  // Two equal levels give a flat fit.
  EXPECT_FLOAT_EQ(inside.level_slope, 0.0f);
}

TEST(WindowFeatures, SharesCentroidAndLevel) {
  const std::vector<ProfileFrame> frames = {
      {0.0, 0.3f, 6.0f, 2.0f, 0.0f, 100.0f, 0.0f},
      {0.5, 0.4f, 2.0f, 2.0f, 4.0f, 3000.0f, 0.0f},
  };
  const WindowFeatures features = compute_window_features(frames, 0.0, 0.5, 1.5);
  // Frame rms values combine as a root mean square: sqrt((0.09 + 0.16) / 2) is about 0.354, or
  // about -9.03 dB.
  EXPECT_FLOAT_EQ(features.level_db, 20.0f * std::log10(std::sqrt((0.09f + 0.16f) / 2.0f)));
  // Band values are summed across frames: low 6 + 2 = 8, mid 2 + 2 = 4, high 0 + 4 = 4, out of a
  // total of 16.
  EXPECT_FLOAT_EQ(features.low_share, 0.5f);
  EXPECT_FLOAT_EQ(features.mid_share, 0.25f);
  EXPECT_FLOAT_EQ(features.high_share, 0.25f);
  // Each frame's centroid is weighted by its band total, 8 for both frames, so the result is 1550.
  EXPECT_FLOAT_EQ(features.centroid, (8.0f * 100.0f + 8.0f * 3000.0f) / 16.0f);
}

TEST(WindowFeatures, SilentFramesKeepEvenSharesAndTheSilenceLevel) {
  // Frames built by default, with only their times set, act as silence and must give exactly the
  // empty result.
  std::vector<ProfileFrame> frames(8);
  for (std::size_t index = 0; index < frames.size(); ++index) frames[index].time = 0.1 * index;
  const WindowFeatures features = compute_window_features(frames, 0.0, 1.0, 1.5);
  expect_empty(features);
}

TEST(WindowFeatures, OnsetDensityCountsFluxOutliers) {
  // Flux 0, 0, 0, 10: mean 2.5, deviation sqrt(75/4) = 4.33; at 1.5 deviations
  // only the last frame is above 8.995.
  std::vector<ProfileFrame> frames = frames_at({0.0, 0.1, 0.2, 0.3});
  frames[3].flux = 10.0f;
  // One outlier among the four frames in the window gives 0.25, so the density is a share of
  // frames rather than a count per second of the one-second window.
  EXPECT_FLOAT_EQ(compute_window_features(frames, 0.0, 1.0, 1.5).onset_density, 0.25f);
  // A threshold above the outlier counts nothing.
  EXPECT_FLOAT_EQ(compute_window_features(frames, 0.0, 1.0, 1.8f).onset_density, 0.0f);
  // Equal flux everywhere has no outlier; a single frame has no density.
  for (ProfileFrame& frame : frames) frame.flux = 3.0f;
  // Equal flux has zero deviation, so even a zero threshold finds no frame strictly above the mean
  // of 3.
  EXPECT_EQ(compute_window_features(frames, 0.0, 1.0, 0.0f).onset_density, 0.0f);
  frames[0].flux = 50.0f;
  // The window 0..0.05 holds only the frame at time 0, so its flux of 50 has nothing to stand out
  // from.
  EXPECT_EQ(compute_window_features(frames, 0.0, 0.05, 0.0f).onset_density, 0.0f);
}

TEST(WindowFeatures, LevelSlopeIsTheLeastSquaresFit) {
  // rms rising 6 dB per second, sampled every 0.25 s.
  std::vector<ProfileFrame> frames;
  for (int index = 0; index < 9; ++index) {
    const double time = 10.0 + 0.25 * index;
    // Frame i sits at 10 + 0.25i s with rms 10^((-30 + 1.5i)/20), a level of -30 dB rising 1.5 dB
    // per step.
    frames.push_back({time, std::pow(10.0f, (-30.0f + 6.0f * 0.25f * index) / 20.0f), 1.0f, 1.0f,
                      1.0f, 500.0f, 0.0f});
  }
  // The fit is in dB per second; the tolerance covers float rounding of the rms values.
  EXPECT_NEAR(compute_window_features(frames, 10.0, 12.0, 1.5).level_slope, 6.0f, 1e-4f);
  // Levels below -90 dB count as -90: a fall into silence is a fall of 60 dB.
  std::vector<ProfileFrame> fade = {{0.0, 0.001f, 1.0f, 1.0f, 1.0f, 500.0f, 0.0f},
                                    {1.0, 0.0f, 1.0f, 1.0f, 1.0f, 500.0f, 0.0f}};
  // An rms of 0.001 is -60 dB and zero rms is held at -90 dB, so the slope over one second is -30.
  EXPECT_NEAR(compute_window_features(fade, 0.0, 1.0, 1.5).level_slope, -30.0f, 1e-4f);
}

}  // namespace
}  // namespace cadrel
