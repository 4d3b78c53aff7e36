/*
 * Checks the region profile that spectral_profile builds from an engine's analyzer and config. The
 * channels are mixed into one signal and cut into 2048-sample frames every 512 samples inside the
 * requested seconds. Each frame reports rms, low, mid and high band sums, a centroid and a flux.
 * The fixture wraps channel vectors in an AudioBuffer at 44100 Hz and passes the fixture's engine,
 * so a test can read the analyzer state left by the last call. The profile also carries
 * beats_per_bar, derived from the grid's downbeats, and bars_per_phrase, taken from the config.
 */
#include "cadrel/analysis/region_spectral_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <random>

#include "cadrel/engine/transition_engine.h"

namespace cadrel {
namespace {

constexpr std::uint32_t kRate = 44100;

std::vector<float> sine(double hz, double peak, std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = static_cast<float>(peak * std::sin(2.0 * std::numbers::pi * hz * i / kRate));
  return samples;
}

class RegionSpectralProfile : public ::testing::Test {
 protected:
  // The default grid has no downbeats and a 120 bpm tempo, so beats_per_bar takes the same
  // fallback of 4 as the rows with too few downbeats.
  SpectralProfile profile(const std::vector<std::vector<float>>& channels, double start,
                          double duration, const BeatGrid& grid = {{}, {}, 120.0f}) {
    const AudioBuffer buffer = *AudioBuffer::create(channels, kRate);
    return spectral_profile(engine_.analyzer, buffer, grid, start, duration, engine_.config);
  }
  // Converts a sample offset and count to seconds so that frame counts can be stated in samples;
  // for example, 300 and 2048 become about 0.0068 s and 0.0464 s.
  SpectralProfile samples(const std::vector<float>& mono, std::uint64_t first,
                          std::uint64_t count) {
    return profile({mono}, static_cast<double>(first) / kRate, static_cast<double>(count) / kRate);
  }
  // Built from default_transition_config(false). Tests change engine_.config in place, which lasts
  // only for that test because gtest builds a new fixture for each test.
  TransitionEngine engine_ = *create_engine(default_transition_config(false));
};

TEST_F(RegionSpectralProfile, FramesFollowTheRegionLength) {
  const auto tone = sine(440.0, 0.5, 10000);
  // 2047 samples is one short of a 2048-sample frame, so no frame fits.
  EXPECT_TRUE(samples(tone, 0, 2047).frames.empty());
  const SpectralProfile one = samples(tone, 300, 2048);
  ASSERT_EQ(one.frames.size(), 1u);
  // A frame's time is its centre: the start at sample 300 plus half of 2048.
  EXPECT_DOUBLE_EQ(one.frames[0].time, (300.0 + 1024.0) / kRate);
  const SpectralProfile two = samples(tone, 300, 2560);
  ASSERT_EQ(two.frames.size(), 2u);
  // The second frame starts one 512-sample hop later, so its centre is at 300 + 512 + 1024.
  EXPECT_DOUBLE_EQ(two.frames[1].time, (300.0 + 512.0 + 1024.0) / kRate);
  EXPECT_EQ(samples(tone, 0, 2559).frames.size(), 1u);
  // (10000 - 2048) / 512 = 15 whole hops after the first frame, so 16 frames.
  EXPECT_EQ(samples(tone, 0, 10000).frames.size(), (10000u - 2048u) / 512u + 1u);
  // Past the end, and cut at the end.
  EXPECT_TRUE(profile({tone}, 1.0, 5.0).frames.empty());
  EXPECT_EQ(profile({tone}, 0.0, 100.0).frames.size(), (10000u - 2048u) / 512u + 1u);
  // A start 4 s before the buffer is moved to 0 and keeps its 0.1 s length: 4410 samples, which
  // gives (4410 - 2048) / 512 + 1 = 5 frames.
  EXPECT_EQ(profile({tone}, -4.0, 0.1).frames.size(), samples(tone, 0, 4410).frames.size());
  // A negative duration gives no frames.
  EXPECT_TRUE(profile({tone}, 0.0, -1.0).frames.empty());
}

TEST_F(RegionSpectralProfile, SilenceGivesZeroFrames) {
  const std::vector<float> silence(8192);
  const SpectralProfile result = profile({silence, silence}, 0.0, 1.0);
  ASSERT_FALSE(result.frames.empty());
  for (const ProfileFrame& frame : result.frames) {
    // Every field is exactly 0 for an all-zero spectrum, the centroid and flux included.
    EXPECT_EQ(frame.rms, 0.0f);
    EXPECT_EQ(frame.low, 0.0f);
    EXPECT_EQ(frame.mid, 0.0f);
    EXPECT_EQ(frame.high, 0.0f);
    EXPECT_EQ(frame.centroid, 0.0f);
    EXPECT_EQ(frame.flux, 0.0f);
  }
}

TEST_F(RegionSpectralProfile, OppositeChannelsMixToSilence) {
  auto left = sine(1000.0, 0.8, 8192);
  auto right = left;
  // Negating one channel makes the mix cancel exactly, which shows that frames come from the
  // combined signal and not from each channel.
  for (float& x : right) x = -x;
  for (const ProfileFrame& frame : profile({left, right}, 0.0, 1.0).frames) {
    EXPECT_EQ(frame.rms, 0.0f);
    EXPECT_EQ(frame.low + frame.mid + frame.high, 0.0f);
  }
}

TEST_F(RegionSpectralProfile, SinesLandInTheirBands) {
  const struct {
    double hz;
    int band;  // 0 low, 1 mid, 2 high
  } rows[] = {{60.0, 0}, {120.0, 0}, {500.0, 1}, {1000.0, 1}, {5000.0, 2}, {12000.0, 2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hz);
    const auto tone = sine(row.hz, 0.5, 4096);
    const SpectralProfile result = samples(tone, 0, 4096);
    // 4096 samples give (4096 - 2048) / 512 + 1 = 5 frames. Frame 2 is the middle one.
    ASSERT_EQ(result.frames.size(), 5u);
    const ProfileFrame& frame = result.frames[2];
    const float bands[] = {frame.low, frame.mid, frame.high};
    const float total = bands[0] + bands[1] + bands[2];
    EXPECT_GT(bands[row.band], 0.9f * total);
    EXPECT_NEAR(frame.centroid, row.hz, row.hz * 0.1);
    // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(frame.rms, 0.5f / std::numbers::sqrt2_v<float>, 0.01f);
  }
}

TEST_F(RegionSpectralProfile, BandEdgesSplitAtBinsNineAndNinetyThree) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  std::vector<float> mono(2048);
  for (float& x : mono) x = noise(random);
  const SpectralProfile result = samples(mono, 0, 2048);
  ASSERT_EQ(result.frames.size(), 1u);
  // The last frame's magnitudes are the analyzer's previous magnitudes now.
  const std::vector<float>& m = engine_.analyzer.previous_magnitudes;
  auto sum = [&](std::size_t from, std::size_t to) {
    float total = 0.0f;
    for (std::size_t k = from; k < to; ++k) total += m[k];
    return total;
  };
  const ProfileFrame& frame = result.frames[0];
  // A 2048-point frame has 2048 / 2 + 1 = 1025 bins of 44100 / 2048 ≈ 21.5 Hz each. So low covers
  // bins 0..8 (below about 194 Hz), mid covers bins 9..92 (up to about 2000 Hz) and high covers
  // the rest.
  EXPECT_EQ(frame.low, sum(0, 9));
  EXPECT_EQ(frame.mid, sum(9, 93));
  EXPECT_EQ(frame.high, sum(93, 1025));
  // With no earlier frame, the flux is the mean magnitude.
  EXPECT_EQ(frame.flux, sum(0, 1025) / 1025.0f);
}

TEST_F(RegionSpectralProfile, FluxFollowsChangeAndResetsBetweenCalls) {
  std::vector<float> steady = sine(1000.0, 0.5, 8192);
  const SpectralProfile first = samples(steady, 0, 8192);
  ASSERT_GE(first.frames.size(), 3u);
  // The first frame is measured against zero previous magnitudes, so its flux is large. By frame 2
  // the steady tone barely changes from frame to frame.
  EXPECT_GT(first.frames[0].flux, 10.0f * first.frames[2].flux);
  // A second call starts from zero previous magnitudes again.
  const SpectralProfile again = samples(steady, 0, 8192);
  // Equal flux on a repeat call with the same engine shows that the previous magnitudes start from
  // zero on every call.
  EXPECT_EQ(again.frames[0].flux, first.frames[0].flux);
  EXPECT_EQ(again.frames[2].flux, first.frames[2].flux);
}

// Beats per bar is the typical gap between downbeats divided by the beat period 60 / bpm. At 120
// bpm a 2 s gap is 4 beats and a 1.5 s gap is 3.
TEST_F(RegionSpectralProfile, EstimatesBeatsPerBarFromDownbeats) {
  auto grid = [](std::vector<double> downbeats, float bpm) {
    return BeatGrid{{}, std::move(downbeats), bpm};
  };
  const struct {
    BeatGrid grid;
    std::uint32_t beats_per_bar;
  } rows[] = {
      {grid({0, 2, 4, 6}, 120.0f), 4},      {grid({0, 1.5, 3, 4.5}, 120.0f), 3},
      {grid({0, 1.5}, 120.0f), 4},           // two downbeats only
      {grid({0, 20, 40}, 120.0f), 4},        // 40 beats a bar
      {grid({0, 0.1, 0.2}, 120.0f), 4},      // rounds to 0
      {grid({0, 2, 4, 7, 9.5}, 120.0f), 5},  // upper middle of 2, 2, 2.5, 3
      {grid({0, 3.5, 5, 7, 9}, 120.0f), 4},  // median of 1.5, 2, 2, 3.5
      {grid({0, 2, 4}, 0.0f), 4},            // no beat period
      {grid({0, 2, 4}, std::nanf("")), 4},  {grid({0, 8, 16}, 120.0f), 16},
  };
  const std::vector<float> silence(4096);
  for (const auto& row : rows) {
    // The rows show that the upper median of the sorted gaps is used. Fewer than two gaps, a zero
    // or NaN tempo, and a result of 0 or of 40 all fall back to 4, while 16 is accepted.
    EXPECT_EQ(profile({silence}, 0.0, 0.1, row.grid).beats_per_bar, row.beats_per_bar);
  }
}

TEST_F(RegionSpectralProfile, BarsPerPhraseComesFromTheConfiguration) {
  const std::vector<float> silence(4096);
  EXPECT_EQ(profile({silence}, 0.0, 0.1).bars_per_phrase, 4u);
  engine_.config.bars_per_phrase = 8;
  EXPECT_EQ(profile({silence}, 0.0, 0.1).bars_per_phrase, 8u);
  engine_.config.bars_per_phrase = 0;
  // A configured 0 is raised to 1 bar per phrase.
  EXPECT_EQ(profile({silence}, 0.0, 0.1).bars_per_phrase, 1u);
}

}  // namespace
}  // namespace cadrel
