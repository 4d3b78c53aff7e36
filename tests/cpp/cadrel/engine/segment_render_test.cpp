/*
 * Tests render_source_segment. It cuts a span of a source buffer from a start time and may
 * time-stretch and pitch-shift it through the stretcher held in a StretcherSlot. It then converts
 * the result to the target rate and channel count and reports how much source time it consumed.
 * Ramp sources give each sample a value that encodes its frame and channel, so copied frames can
 * be traced exactly, while sine sources are used where pitch is measured. Each refusal row pins
 * the exact error text for a bad layout, time, span or shift.
 */
#include "cadrel/engine/segment_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/engine/resampler.h"
#include "cadrel/engine/time_stretcher.h"
#include "tests/cpp/support/render_signals.h"

namespace cadrel {
namespace {

using render_test::crossing_frequency;
using render_test::sine;

// Wraps a fresh stretcher in its owning handle and records the layout it was made for.
// render_source_segment compares these fields with the requested channels and rate, as the last
// refusal row shows.
StretcherSlot slot_for(std::uint32_t channels, std::uint32_t rate) {
  StretcherSlot slot;
  slot.stretcher =
      TimeStretcherHandle(time_stretcher_create(channels, float(rate)), &time_stretcher_delete);
  slot.channels = channels;
  slot.configured_channels = channels;
  slot.configured_sample_rate = rate;
  return slot;
}

// A ramp makes every frame tell where it came from.
AudioBuffer ramp(std::uint64_t frames, std::uint32_t rate, std::uint64_t channels = 1) {
  // Each sample is its frame index plus half its channel number, so channel 1 frame 3 holds 3.5.
  std::vector<std::vector<float>> data(channels, std::vector<float>(frames));
  for (std::uint64_t c = 0; c < channels; ++c)
    for (std::uint64_t i = 0; i < frames; ++i) data[c][i] = float(i) + 0.5f * float(c);
  return *AudioBuffer::create(std::move(data), rate);
}

SegmentRenderParams params(double start, double duration, std::uint64_t frames, float ratio,
                           float semitones, std::uint64_t channels, std::uint32_t rate) {
  // The arguments come in a different order from the aggregate: channels is taken sixth but filled
  // in fourth, right after frames.
  return SegmentRenderParams{start, duration, frames, channels, ratio, semitones, rate};
}

// 8192 Hz keeps frame times exact in binary; twice the stretcher's latency
// there is 982 frames.
constexpr std::uint32_t kRate = 8192;
// Seconds for a frame count at kRate, so at(200) is 200 / 8192 s.
constexpr double at(double frames) { return frames / kRate; }

TEST(SegmentRender, UnstretchedSidesAreSlicesOfTheSource) {
  StretcherSlot slot = slot_for(1, kRate);
  const AudioBuffer source = ramp(1000, kRate);
  struct Row {
    double start, duration;
    std::uint64_t frames;
    float ratio, semitones;
    float first;            // value of frame 0
    std::uint64_t nonzero;  // frames copied before the padding
  };
  // Output frame i must equal first + i while i < nonzero, and 0 after that. A 900-frame span from
  // frame 200 finds only 800 frames in the 1000-frame source, and 900 is also below the 982 the
  // stretcher needs. A span from at(900) finds 100 frames. A start of 5 s is frame 40960, past the
  // source, so nothing is copied.
  const Row rows[] = {
      {at(200), at(300), 300, 1.0f, 0.0f, 200.0f, 300},
      // Within 1e-4 of 1: the tempo is left alone.
      {at(200), at(300), 300, 1.00005f, 0.0f, 200.0f, 300},
      // Too short for the stretcher: unchanged in tempo and pitch, cut to length.
      {at(200), at(900), 900, 1.05f, 0.0f, 200.0f, 800},
      {at(200), at(100), 100, 1.0f, 3.0f, 200.0f, 100},
      // Start frame rounded half away from zero: 200.5 is frame 201.
      {at(200.5), at(50), 50, 1.0f, 0.0f, 201.0f, 50},
      // Past the end: silence, yet the whole span counts as consumed.
      {at(900), at(300), 300, 1.0f, 0.0f, 900.0f, 100},
      {5.0, at(300), 300, 1.0f, 0.0f, 0.0f, 0},
      // More frames asked than the span holds: padded.
      {0.0, at(100), 150, 1.0f, 0.0f, 0.0f, 100},
  };
  for (const Row& row : rows) {
    auto segment = render_source_segment(
        slot, source,
        params(row.start, row.duration, row.frames, row.ratio, row.semitones, 1, kRate));
    ASSERT_TRUE(segment) << row.start << " " << segment.error().message();
    const auto& out = segment->buffer.channels[0];
    ASSERT_EQ(out.size(), row.frames);
    for (std::uint64_t i = 0; i < row.frames; ++i)
      ASSERT_EQ(out[i], i < row.nonzero ? row.first + float(i) : 0.0f) << row.start << " @" << i;
    // Compared exactly: in these rows the ratio is 1 or within 1e-4 of it, so the span is not
    // scaled.
    EXPECT_EQ(segment->consumed, row.duration);
  }
}

TEST(SegmentRender, StretchedSideReadsDurationTimesRatio) {
  const std::uint32_t rate = 44100;
  StretcherSlot slot = slot_for(1, rate);
  const AudioBuffer source = *AudioBuffer::create({sine(rate * 4, 440.0, rate)}, rate);
  auto segment = render_source_segment(slot, source, params(0.5, 1.0, rate, 1.05f, 0.0f, 1, rate));
  ASSERT_TRUE(segment);
  // With stretching, consumed is the duration times the float ratio widened to double. The slot's
  // input holds llround(1.05 × 44100) = 46305 frames, while the output keeps the requested 44100.
  // Pitch is read from 4410 to 39690 frames, leaving out the first and last tenth of a second.
  EXPECT_EQ(segment->consumed, 1.0 * double(1.05f));
  ASSERT_EQ(segment->buffer.frame_count(), rate);
  EXPECT_EQ(segment->buffer.sample_rate, rate);
  // Time changes, pitch does not.
  EXPECT_NEAR(crossing_frequency(segment->buffer.channels[0], 4410, 39690, rate), 440.0, 3.0);
  // The slot's vectors hold the interleaved span and the stretched output.
  EXPECT_EQ(slot.input.size(), std::uint64_t(std::llround(1.05 * rate)));
  EXPECT_EQ(slot.output.size(), rate);
}

TEST(SegmentRender, PitchShiftAloneKeepsTheSpan) {
  const std::uint32_t rate = 44100;
  StretcherSlot slot = slot_for(1, rate);
  const AudioBuffer source = *AudioBuffer::create({sine(rate * 2, 440.0, rate)}, rate);
  auto segment = render_source_segment(slot, source, params(0.0, 1.0, rate, 1.0f, 2.0f, 1, rate));
  ASSERT_TRUE(segment);
  // A 2-semitone shift at ratio 1 leaves consumed at 1.0 and raises 440 Hz to about 493.9 Hz.
  EXPECT_EQ(segment->consumed, 1.0);
  EXPECT_NEAR(crossing_frequency(segment->buffer.channels[0], 4410, 39690, rate),
              440.0 * std::pow(2.0, 2.0 / 12.0), 3.0);
}

TEST(SegmentRender, ConvertsTheRateThenMapsTheChannels) {
  StretcherSlot slot = slot_for(2, 48000);
  // 1000 frames at 44.1 kHz are 1089 at 48 kHz, copied into two channels.
  const AudioBuffer source = *AudioBuffer::create({sine(2000, 300.0, 44100)}, 44100);
  // The span 1000 / 44100 s selects exactly 1000 source frames.
  auto segment = render_source_segment(slot, source,
                                       params(0.0, 1000.0 / 44100.0, 1089, 1.0f, 0.0f, 2, 48000));
  ASSERT_TRUE(segment);
  ASSERT_EQ(segment->buffer.channel_count(), 2u);
  ASSERT_EQ(segment->buffer.frame_count(), 1089u);
  EXPECT_EQ(segment->buffer.sample_rate, 48000u);
  EXPECT_EQ(segment->buffer.channels[0], segment->buffer.channels[1]);
  // Matching a separate resample of the 1000-frame slice shows that the span is cut before the
  // rate is converted. Source frames after the span therefore do not affect the result.
  auto slice = resample_buffer(AudioBuffer::segment(source, 0, 1000), 48000);
  EXPECT_EQ(segment->buffer.channels[0], slice->channels[0]);

  // Stereo to mono is the mean of the two.
  StretcherSlot mono_slot = slot_for(1, kRate);
  const AudioBuffer stereo = ramp(10, kRate, 2);
  auto mono =
      render_source_segment(mono_slot, stereo, params(0.0, at(10), 10, 1.0f, 0.0f, 1, kRate));
  ASSERT_TRUE(mono);
  // Frame i averages i from channel 0 and i + 0.5 from channel 1, giving i + 0.25.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(mono->buffer.channels[0][i], float(i) + 0.25f);
}

TEST(SegmentRender, RefusesWhatItCannotRender) {
  const float inf = std::numeric_limits<float>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    std::uint64_t source_channels;
    SegmentRenderParams params;
    const char* message;
  };
  // Each row breaks one rule. For the ratio rows the reported span is duration × ratio, so ratio
  // −1 over 1 s reports −1 s. The pitch rows fail as a dsp failure rather than invalid audio, and
  // NaN semitones is refused like an out-of-range shift.
  const Row rows[] = {
      {3, params(0.0, 0.1, 100, 1.0f, 0.0f, 2, kRate),
       "invalid audio: cannot map 3 channels onto 2"},
      {2, params(0.0, 0.1, 100, 1.0f, 0.0f, 0, kRate),
       "invalid audio: channel count must be non-zero"},
      {1, params(0.0, 0.1, 100, 1.0f, 0.0f, 1, 0),
       "invalid audio: target sample rate must be non-zero"},
      // A start before the track would move the resume time back with it.
      {1, params(-0.5, 0.1, 100, 1.0f, 0.0f, 1, kRate),
       "invalid audio: segment start must be a finite time at or after 0 s, got -0.5"},
      {1, params(nan, 0.1, 100, 1.0f, 0.0f, 1, kRate),
       "invalid audio: segment start must be a finite time at or after 0 s, got NaN"},
      {1, params(0.0, std::numeric_limits<double>::infinity(), 100, 1.0f, 0.0f, 1, kRate),
       "invalid audio: segment span must be finite and not negative, got inf s"},
      {1, params(0.0, 1.0, 1000, inf, 0.0f, 1, kRate),
       "invalid audio: segment span must be finite and not negative, got inf s"},
      {1, params(0.0, 1.0, 1000, -1.0f, 0.0f, 1, kRate),
       "invalid audio: segment span must be finite and not negative, got -1 s"},
      {1, params(0.0, -0.5, 100, 1.0f, 0.0f, 1, kRate),
       "invalid audio: segment span must be finite and not negative, got -0.5 s"},
      {1, params(0.0, 1.0, 1000, 1.0f, 300.0f, 1, kRate),
       "dsp failure: pitch shift of 300 semitones is beyond the stretcher's limit of 48"},
      {1, params(0.0, 1.0, 1000, 1.0f, -1000.0f, 1, kRate),
       "dsp failure: pitch shift of -1000 semitones is beyond the stretcher's limit of 48"},
      {1, params(0.0, 1.0, 1000, 1.0f, std::numeric_limits<float>::quiet_NaN(), 1, kRate),
       "dsp failure: pitch shift of NaN semitones is beyond the stretcher's limit of 48"},
      // The stretcher serves one channel at 8192 Hz, the side asks for 16384.
      {1, params(0.0, 1.0, 2000, 1.05f, 0.0f, 1, 2 * kRate),
       "invalid audio: stretcher configured for 1 channels at 8192 Hz, got 1 at 16384"},
  };
  for (const Row& row : rows) {
    // Each row gets its own slot and a 1000-frame ramp with the row's source channel count.
    StretcherSlot slot = slot_for(1, kRate);
    auto segment = render_source_segment(slot, ramp(1000, kRate, row.source_channels), row.params);
    ASSERT_FALSE(segment) << row.message;
    EXPECT_EQ(segment.error().message(), row.message);
  }
}

TEST(SegmentRender, StretchedEmptySpanIsSilenceWithoutTheStretcher) {
  StretcherSlot slot = slot_for(1, kRate);
  // A ratio so small that the span rounds to no frame at all.
  auto segment = render_source_segment(slot, ramp(1000, kRate),
                                       params(0.0, at(1000), 1000, 1e-6f, 0.0f, 1, kRate));
  ASSERT_TRUE(segment);
  EXPECT_EQ(segment->buffer.channels[0], std::vector<float>(1000, 0.0f));
  EXPECT_TRUE(slot.input.empty());
}

TEST(SegmentRender, WithoutAStretcherOnlyUnchangedSidesRender) {
  StretcherSlot slot;  // as after a stretcher that could not be created
  slot.configured_channels = 1;
  slot.configured_sample_rate = 1000;
  // Ratio 1 needs no stretcher and renders. Ratio 1.05 needs one, and the slot holds none, so it
  // fails with a message naming the slot's configured layout.
  EXPECT_TRUE(
      render_source_segment(slot, ramp(1000, 1000), params(0.0, 0.2, 200, 1.0f, 0.0f, 1, 1000)));
  auto segment =
      render_source_segment(slot, ramp(1000, 1000), params(0.0, 0.2, 200, 1.05f, 0.0f, 1, 1000));
  ASSERT_FALSE(segment);
  EXPECT_EQ(segment.error().message(),
            "dsp failure: time-stretch is not available for 1 channels at 1000 Hz");
}

}  // namespace
}  // namespace cadrel
