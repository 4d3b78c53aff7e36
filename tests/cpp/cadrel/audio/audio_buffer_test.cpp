/*
 * Tests the AudioBuffer factories (create, from_interleaved, silence) and the segment copy. A
 * failing factory returns an error of kind InvalidAudio whose message names the first check that
 * failed. The rows pin the check order: channels present, then a non-zero rate, then equal
 * lengths; for interleaved input the channel count is checked before divisibility, and
 * divisibility before the rate. A buffer with zero frames is valid, and segment always returns the
 * length asked for, zero-filled where it runs past the source.
 */
#include "cadrel/audio/audio_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace cadrel {
namespace {

using Channels = std::vector<std::vector<float>>;

// One row of bad input together with the exact error message it must produce.
struct Malformed {
  Channels channels;
  std::uint32_t rate;
  const char* message;
};

TEST(AudioBufferCreate, ReportsTheFirstFailingCheck) {
  // Each row fails the named check and, where later checks would also fail, proves the order: the
  // second row has unequal channel lengths and rate 0, yet the rate is reported.
  const Malformed rows[] = {
      {{}, 0, "invalid audio: buffer needs at least one channel"},
      {{{0.f}, {}}, 0, "invalid audio: sample rate must be non-zero"},
      {{{0.f}, {}}, 44100, "invalid audio: channels differ in length"},
  };
  for (const Malformed& row : rows) {
    auto buffer = AudioBuffer::create(row.channels, row.rate);
    ASSERT_FALSE(buffer);
    EXPECT_EQ(buffer.error().kind(), CadrelError::Kind::InvalidAudio);
    EXPECT_EQ(buffer.error().message(), row.message);
  }
}

// Equal data pointers show create moved the caller's vectors into the buffer rather than copying
// their samples.
TEST(AudioBufferCreate, TakesTheVectorsWithoutCopy) {
  std::vector<float> samples{1.f, 2.f, 3.f};
  const float* data = samples.data();
  Channels channels;
  channels.push_back(std::move(samples));
  auto buffer = AudioBuffer::create(std::move(channels), 48000);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->channels[0].data(), data);
  EXPECT_EQ(buffer->frame_count(), 3u);
}

TEST(AudioBufferCreate, AcceptsZeroFrames) {
  auto buffer = AudioBuffer::create({{}, {}}, 44100);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->channel_count(), 2u);
  EXPECT_EQ(buffer->frame_count(), 0u);
}

// Interleaved sample i goes to channel i % channels at frame i / channels, so {0..5} over 2
// channels gives {0,2,4} and {1,3,5}; empty input still yields the requested channel count.
TEST(AudioBufferFromInterleaved, DistributesFrameByFrame) {
  const float samples[] = {0, 1, 2, 3, 4, 5};
  auto buffer = AudioBuffer::from_interleaved(samples, 2, 44100);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->channels[0], (std::vector<float>{0, 2, 4}));
  EXPECT_EQ(buffer->channels[1], (std::vector<float>{1, 3, 5}));

  auto empty = AudioBuffer::from_interleaved({}, 3, 44100);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->channel_count(), 3u);
  EXPECT_EQ(empty->frame_count(), 0u);
}

// Ten samples over 0 channels report the zero count, not divisibility; over 3 channels the message
// quotes both the length and the count.
TEST(AudioBufferFromInterleaved, ChecksChannelCountBeforeDivisibility) {
  const std::vector<float> ten(10, 0.f);
  auto zero = AudioBuffer::from_interleaved(ten, 0, 44100);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message(), "invalid audio: channel count must be non-zero");
  auto uneven = AudioBuffer::from_interleaved(ten, 3, 44100);
  ASSERT_FALSE(uneven);
  EXPECT_EQ(uneven.error().message(),
            "invalid audio: interleaved length 10 is not divisible by 3 channels");
  // An empty interleaved input divides evenly by 2, so only the rate check is left to fail.
  auto no_rate = AudioBuffer::from_interleaved({}, 2, 0);
  ASSERT_FALSE(no_rate);
  EXPECT_EQ(no_rate.error().message(), "invalid audio: sample rate must be non-zero");
}

// silence builds zero-filled channels and reuses create's checks, so it gives the same messages
// for 0 channels and rate 0.
TEST(AudioBufferSilence, MakesZerosOrFailsLikeCreate) {
  auto buffer = AudioBuffer::silence(2, 5, 48000);
  ASSERT_TRUE(buffer);
  EXPECT_EQ(buffer->channels[1], std::vector<float>(5, 0.f));
  EXPECT_EQ(AudioBuffer::silence(0, 5, 48000).error().message(),
            "invalid audio: buffer needs at least one channel");
  EXPECT_EQ(AudioBuffer::silence(1, 5, 0).error().message(),
            "invalid audio: sample rate must be non-zero");
}

TEST(AudioBufferSegment, CopiesTheOverlapAndZeroFillsTheRest) {
  std::vector<float> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = static_cast<float>(i + 1);
  auto buffer = AudioBuffer::create({ramp, ramp}, 44100);
  ASSERT_TRUE(buffer);

  AudioBuffer tail = AudioBuffer::segment(*buffer, 90, 20);
  ASSERT_EQ(tail.channel_count(), 2u);
  EXPECT_EQ(tail.sample_rate, 44100u);
  for (const auto& channel : tail.channels) {
    ASSERT_EQ(channel.size(), 20u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(channel[i], static_cast<float>(91 + i));
    for (int i = 10; i < 20; ++i) EXPECT_EQ(channel[i], 0.f);
  }
  // A start past the end overlaps nothing, so every channel is 20 zeros.
  AudioBuffer past = AudioBuffer::segment(*buffer, 200, 20);
  for (const auto& channel : past.channels) EXPECT_EQ(channel, std::vector<float>(20, 0.f));
}

}  // namespace
}  // namespace cadrel
