#include "cadrel/planner/level_trim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/analysis/window_loudness.h"
#include "tests/cpp/cadrel/planner/planner_fixtures.h"

namespace cadrel {
namespace {

using testing::scaled_from;

constexpr std::uint32_t kRate = 16000;

// Six seconds of a 1 kHz tone `db` below full scale.
AudioBuffer tone(float db, double seconds = 6.0) { return testing::tone(db, seconds, kRate); }

// The loudness of the window trims() measures.
float loudness(const AudioBuffer& audio) {
  return measure_window_loudness(audio, 1.0, 4.0, 1).value().loudness;
}

// Both windows from 1 s for 4 s, heard on one channel.
Result<LevelTrims> trims(const AudioBuffer& outgoing, const AudioBuffer& incoming,
                         const TransitionConfig& config = {}) {
  return measure_level_trims({outgoing, 1.0, 4.0}, {incoming, 1.0, 4.0}, 1, config);
}

void expect_trims(const Result<LevelTrims>& result, float outgoing_db, float incoming_db) {
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->outgoing_gain_db, outgoing_db);
  EXPECT_EQ(result->incoming_gain_db, incoming_db);
}

TEST(LevelTrim, NoTrimWithinTheTolerance) {
  const AudioBuffer outgoing = tone(6.0f);
  const AudioBuffer incoming = tone(6.5f);
  ASSERT_NEAR(loudness(outgoing) - loudness(incoming), 0.5f, 0.05f);
  expect_trims(trims(outgoing, incoming), 0.0f, 0.0f);
  // A wider tolerance leaves a larger difference alone too.
  TransitionConfig wide;
  wide.loudness_tolerance_db = 4.0f;
  expect_trims(trims(outgoing, tone(9.0f), wide), 0.0f, 0.0f);
}

TEST(LevelTrim, TheLouderSideIsTurnedDownByTheDifference) {
  const AudioBuffer loud = tone(6.0f);
  const AudioBuffer quiet = tone(9.0f);
  const float difference = loudness(loud) - loudness(quiet);
  ASSERT_NEAR(difference, 3.0f, 0.05f);
  expect_trims(trims(loud, quiet), -difference, 0.0f);
  expect_trims(trims(quiet, loud), 0.0f, -difference);
}

TEST(LevelTrim, TheWindowsAreWhatIsMeasured) {
  // Full scale for the first 3 s, 12 dB lower after, against a steady tone
  // 12 dB down: windows from 3.5 s read the lower part only.
  const AudioBuffer stepped = scaled_from(tone(0.0f, 8.0), 3.0, 0.25f);
  const AudioBuffer quiet = tone(12.0f, 8.0);
  const TransitionConfig config;
  expect_trims(measure_level_trims({stepped, 0.0, 2.5}, {quiet, 0.0, 2.5}, 1, config), -6.0f,
               0.0f);  // 12 dB louder, capped
  expect_trims(measure_level_trims({stepped, 3.5, 4.0}, {quiet, 0.0, 4.0}, 1, config), 0.0f, 0.0f);
}

TEST(LevelTrim, TheTrimIsCapped) {
  const AudioBuffer loud = tone(6.0f);
  const AudioBuffer quiet = tone(16.0f);
  ASSERT_NEAR(loudness(loud) - loudness(quiet), 10.0f, 0.05f);
  expect_trims(trims(loud, quiet), -6.0f, 0.0f);  // the default cap
  TransitionConfig config;
  config.max_loudness_trim_db = 4.5f;
  expect_trims(trims(quiet, loud, config), 0.0f, -4.5f);
}

TEST(LevelTrim, NoTrimWithoutLoudnessMatching) {
  TransitionConfig config;
  config.match_loudness = false;
  expect_trims(trims(tone(6.0f), tone(16.0f), config), 0.0f, 0.0f);
}

TEST(LevelTrim, NoTrimForANonFiniteDifference) {
  // Silence with one infinite sample: the meter finds no block above its
  // gate, and the RMS level it falls back on is infinite. The difference
  // against a finite level is infinite, against another such window NaN.
  std::vector<std::vector<float>> channels{std::vector<float>(6 * kRate, 0.0f)};
  channels[0][2 * kRate] = std::numeric_limits<float>::infinity();
  const AudioBuffer infinite = AudioBuffer::create(std::move(channels), kRate).value();
  ASSERT_EQ(loudness(infinite), std::numeric_limits<float>::infinity());
  const AudioBuffer quiet = tone(16.0f);
  struct Case {
    const char* name;
    const AudioBuffer& outgoing;
    const AudioBuffer& incoming;
  };
  const Case cases[] = {{"infinite against finite", infinite, quiet},
                        {"finite against infinite", quiet, infinite},
                        {"both infinite", infinite, infinite}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    expect_trims(trims(row.outgoing, row.incoming), 0.0f, 0.0f);
  }
}

TEST(LevelTrim, ASilentWindowReadsTheFloor) {
  // Silence reads -70 (a finite level), so the sounding side is turned down
  // by the cap.
  const AudioBuffer silence = AudioBuffer::silence(1, 6 * kRate, kRate).value();
  expect_trims(trims(tone(6.0f), silence), -6.0f, 0.0f);
}

TEST(LevelTrim, TheMetersFailureIsPassedThrough) {
  // The meter refuses rates below 16 Hz.
  const AudioBuffer slow = AudioBuffer::create({std::vector<float>(100, 0.5f)}, 1).value();
  const AudioBuffer fine = tone(6.0f);
  for (const bool outgoing_fails : {true, false}) {
    SCOPED_TRACE(outgoing_fails ? "outgoing" : "incoming");
    const Result<LevelTrims> result = outgoing_fails ? trims(slow, fine) : trims(fine, slow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CadrelError::Kind::DspFailure);
    EXPECT_EQ(result.error().message(), "dsp failure: loudness meter: InitFailed");
  }
}

}  // namespace
}  // namespace cadrel
