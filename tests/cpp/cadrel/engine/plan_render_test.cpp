/*
 * Drives render_plan end to end with small synthetic plans and checks the rendered audio sample by
 * sample or by level. Inputs are constant buffers and sines built by helpers. plain_plan gives a
 * unity-gain, equal-power plan that each test then edits. The tests cover plan validation
 * messages, fade laws and trim envelopes in the mix, filter lanes, the output ceiling, resume
 * times from each side's tempo ratio, reuse of the engine's stretcher, and errors from either
 * side. Several tests render more than once on one engine to check what carries over between
 * renders.
 */
#include "cadrel/engine/plan_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "cadrel/dsp/filter_lane.h"
#include "cadrel/dsp/gain_curve.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/engine/transition_strategy.h"
#include "tests/cpp/support/render_signals.h"

namespace cadrel {
namespace {

using render_test::sine;

// A power of two, so durations built as frames / kRate map back to whole frame counts.
constexpr std::uint32_t kRate = 8192;  // frame times exact in binary

TransitionEngine make_engine() {
  // Unwraps the result of create_engine built with the default config and moves the engine out.
  return std::move(*create_engine(default_transition_config(false)));
}

// A buffer in which every sample of every channel equals level.
AudioBuffer dc(float level, std::uint64_t frames, std::uint64_t channels = 2,
               std::uint32_t rate = kRate) {
  return *AudioBuffer::create(
      std::vector<std::vector<float>>(channels, std::vector<float>(frames, level)), rate);
}

// Unity gains, equal-power fades, no lanes, no tempo change.
TransitionPlan plain_plan(double duration, std::uint64_t channels = 2, std::uint32_t rate = kRate) {
  TransitionPlan plan;
  plan.outgoing_gain = {{0.0f, 1.0f, CurveShape::SmoothStep}, {1.0f, 1.0f, CurveShape::SmoothStep}};
  plan.incoming_gain = plan.outgoing_gain;
  plan.outgoing_fade = FadeShape::EqualPower;
  plan.incoming_fade = FadeShape::EqualPower;
  plan.duration = duration;
  plan.channels = channels;
  plan.sample_rate = rate;
  plan.beats = 16;
  plan.strategy = TransitionStrategy::EqualPowerCrossfade;
  return plan;
}

TEST(RenderPlan, RefusesPlansWithoutSomethingToRender) {
  struct Row {
    double duration;
    std::uint64_t channels;
    std::uint32_t rate;
    const char* message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // A rate of 0 gets the no-duration message, not the layout one, and infinity gets its own
  // finiteness message. 0.4 / kRate is 0.4 of a frame, which counts as nothing to render.
  const Row rows[] = {
      {0.0, 2, kRate, "unsupported configuration: transition plan has no duration to render"},
      {-1.0, 2, kRate, "unsupported configuration: transition plan has no duration to render"},
      {std::nan(""), 2, kRate,
       "unsupported configuration: transition plan has no duration to render"},
      // Under half a frame at its rate.
      {0.4 / kRate, 2, kRate,
       "unsupported configuration: transition plan has no duration to render"},
      {1.0, 2, 0, "unsupported configuration: transition plan has no duration to render"},
      {inf, 2, kRate, "unsupported configuration: transition plan duration must be finite"},
      {1.0, 0, kRate,
       "unsupported configuration: transition plan must name a channel count and sample rate"},
  };
  TransitionEngine engine = make_engine();
  for (const Row& row : rows) {
    auto rendered = render_plan(engine, dc(0.1f, 100), dc(0.1f, 100),
                                plain_plan(row.duration, row.channels, row.rate));
    ASSERT_FALSE(rendered) << row.duration;
    EXPECT_EQ(rendered.error().message(), row.message);
  }
}

TEST(RenderPlan, CrossfadesTwoConstantSidesWithTheFadeLaws) {
  TransitionEngine engine = make_engine();
  const std::uint64_t frames = 1025;  // odd: a true middle frame
  // Positions run i / (frames − 1), so frame 512 of 1025 sits at exactly t = 0.5.
  const TransitionPlan plan = plain_plan(frames / double(kRate));
  auto rendered = render_plan(engine, dc(0.5f, 4000), dc(0.0f, 4000), plan);
  ASSERT_TRUE(rendered);
  const AudioBuffer& out = rendered->buffer;
  ASSERT_EQ(out.frame_count(), frames);
  ASSERT_EQ(out.channel_count(), 2u);
  EXPECT_EQ(out.sample_rate, kRate);
  EXPECT_EQ(rendered->ceiling_gain_db, 0.0f);
  for (const auto& channel : out.channels) {
    EXPECT_EQ(channel.front(), 0.5f);
    // At the middle the output is 0.5 × cos(π/4) ≈ 0.3536; the last frame keeps the float cos(π/2)
    // ≈ −4.37e−8 rather than 0.
    EXPECT_NEAR(channel[512], 0.5f * 0.70710677f, 1e-6f);
    EXPECT_NEAR(channel.back(), 0.5f * -4.371139e-8f, 1e-12f);
  }

  // Both sides at 0.5: the incoming fade-in adds sin to the outgoing cos.
  auto both = render_plan(engine, dc(0.5f, 4000), dc(0.5f, 4000), plan);
  ASSERT_TRUE(both);
  EXPECT_EQ(both->buffer.channels[0].front(), 0.5f);
  // 0.5 × (cos + sin) at t = 0.5 is 0.5 × 2 × 0.7071 = 0.7071, and at the end 0.5 × (≈0 + 1) gives
  // 0.5.
  EXPECT_NEAR(both->buffer.channels[0][512], 0.70710677f, 1e-6f);
  EXPECT_NEAR(both->buffer.channels[0].back(), 0.5f, 1e-6f);
}

TEST(RenderPlan, UnstretchedSineComesOutSampleForSampleUnderItsFade) {
  TransitionEngine engine = make_engine();
  const std::uint64_t frames = 2048;
  TransitionPlan plan = plain_plan(frames / double(kRate), 1);
  // Reading begins 1000 frames into the outgoing buffer, so output frame i carries tone[1000 + i].
  plan.outgoing_start = 1000.0 / kRate;
  const std::vector<float> tone = sine(4000, 300.0, kRate);
  const AudioBuffer outgoing = *AudioBuffer::create({tone}, kRate);
  auto rendered = render_plan(engine, outgoing, dc(0.0f, 4000, 1), plan);
  ASSERT_TRUE(rendered);
  const float step = 1.0f / float(frames - 1);
  for (std::uint64_t i = 0; i < frames; ++i) {
    const float fade = std::cos(std::min(1.0f, float(i) * step) * 1.5707964f);
    // Exact equality: with ratio and pitch unchanged, the samples must pass straight through,
    // scaled only by the fade and added to the silent incoming side.
    ASSERT_EQ(rendered->buffer.channels[0][i], 0.0f + tone[1000 + i] * fade) << i;
  }
}

TEST(RenderPlan, FilteredBlendTrimAndLanesShapeTheSides) {
  TransitionEngine engine = make_engine();
  const std::uint64_t frames = 1025;
  TransitionPlan plan = plain_plan(frames / double(kRate));
  plan.outgoing_fade = FadeShape::SmoothStep;
  const float trim = std::pow(10.0f, -6.0f / 20.0f);
  // The trim sits only on the outgoing end point, so the envelope glides from 1 down to about
  // 0.5012.
  plan.outgoing_gain = {{0.0f, 1.0f, CurveShape::SmoothStep}, {1.0f, trim, CurveShape::SmoothStep}};
  auto rendered = render_plan(engine, dc(0.5f, 4000), dc(0.0f, 4000), plan);
  ASSERT_TRUE(rendered);
  // SmoothStep fade 0.5 times the trim envelope's 0.7506 at the middle.
  EXPECT_NEAR(rendered->buffer.channels[0][512], 0.5f * 0.5f * 0.7506f, 1e-4f);

  // A high-pass lane on the incoming side removes its DC.
  TransitionPlan filtered = plain_plan(1.0);
  FilterLane high_pass;
  // A single cutoff point holds 200 Hz for the whole second.
  high_pass.cutoff = {{0.0f, 200.0f, CurveShape::Linear}};
  high_pass.q = 0.70710677f;
  high_pass.kind = FilterKind::HighPass;
  filtered.incoming_lanes.push_back(high_pass);
  // The 9000-frame inputs cover the 8192 frames of a one-second plan, and by the last frame the
  // filtered DC has settled near 0.
  auto cut = render_plan(engine, dc(0.0f, 9000), dc(0.5f, 9000), filtered);
  ASSERT_TRUE(cut);
  EXPECT_NEAR(cut->buffer.channels[1].back(), 0.0f, 1e-3f);
}

TEST(RenderPlan, BassSwapCutsTheOutgoingBassAfterTheMiddle) {
  TransitionEngine engine = make_engine();
  const std::uint32_t rate = 44100;
  const AudioBuffer bass = *AudioBuffer::create({sine(rate * 3, 60.0, rate)}, rate);
  const AudioBuffer silent = dc(0.0f, rate * 3, 1, rate);
  TransitionPlan plain = plain_plan(2.0, 1, rate);
  TransitionPlan swapped = plain;
  // The outgoing bass-swap lane is built from the engine's own config.
  swapped.outgoing_lanes = build_filter_lanes(TransitionStrategy::BassSwap, engine.config).outgoing;
  auto reference = render_plan(engine, bass, silent, plain);
  auto filtered = render_plan(engine, bass, silent, swapped);
  ASSERT_TRUE(reference && filtered);
  // RMS over a fractional range of the buffer; for example, 0.1 to 0.4 of the 88200 output frames
  // is frames 8820 to 35280. Dividing by the unfiltered reference over the same frames cancels the
  // fade gains.
  auto level = [](const AudioBuffer& buffer, double from, double to) {
    const auto& x = buffer.channels[0];
    double sum = 0.0;
    const auto a = std::uint64_t(from * x.size()), b = std::uint64_t(to * x.size());
    for (std::uint64_t i = a; i < b; ++i) sum += double(x[i]) * x[i];
    return std::sqrt(sum / double(b - a));
  };
  // Before the swap the 20 Hz high-pass leaves 60 Hz nearly whole; after it
  // the 180 Hz high-pass keeps about (60 / 180)^2 of it.
  const double before = level(filtered->buffer, 0.1, 0.4) / level(reference->buffer, 0.1, 0.4);
  const double after = level(filtered->buffer, 0.6, 0.9) / level(reference->buffer, 0.6, 0.9);
  EXPECT_NEAR(before, 1.0, 0.06);
  EXPECT_NEAR(after, 0.11, 0.03);
}

TEST(RenderPlan, CeilingScalesALoudMix) {
  TransitionEngine engine = make_engine();
  // A constant gain envelope of 1.7 on both DC sides peaks the mix at
  // 1.7 x 0.5 x (cos + sin) = about 1.2 in the middle.
  TransitionPlan plan = plain_plan(1025 / double(kRate));
  // A one-point envelope holds 1.7 for the whole transition.
  plan.outgoing_gain = {{0.0f, 1.7f, CurveShape::Linear}};
  plan.incoming_gain = plan.outgoing_gain;
  auto rendered = render_plan(engine, dc(0.5f, 4000), dc(0.5f, 4000), plan);
  ASSERT_TRUE(rendered);
  // 1.7 × 0.5 × 2 × 0.7071 ≈ 1.2021, the mix peak at the middle frame before the ceiling.
  const float peak = 1.7f * 0.5f * 2.0f * 0.70710677f;
  // The ceiling scales the mix so this peak lands on 0.94406086, a reported gain of
  // 20·log10(0.94406086 / 1.2021) ≈ −2.1 dB.
  EXPECT_NEAR(rendered->ceiling_gain_db, 20.0f * std::log10(0.94406086f / peak), 1e-4f);
  EXPECT_NEAR(rendered->buffer.channels[0][512], 0.94406086f, 1e-6f);

  // With the ceiling off, the peak passes through and the reported gain is 0 dB.
  engine.config.apply_ceiling = false;
  auto unlimited = render_plan(engine, dc(0.5f, 4000), dc(0.5f, 4000), plan);
  ASSERT_TRUE(unlimited);
  EXPECT_EQ(unlimited->ceiling_gain_db, 0.0f);
  EXPECT_NEAR(unlimited->buffer.channels[0][512], peak, 1e-6f);
}

TEST(RenderPlan, ResumeTimesFollowWhatEachSideConsumed) {
  TransitionEngine engine = make_engine();
  const std::uint32_t rate = 44100;
  TransitionPlan plan = plain_plan(8.0, 1, rate);
  plan.outgoing_start = 100.0;
  plan.outgoing_ratio = 1.05f;
  plan.incoming_start = 2.0;
  // The 110-second outgoing buffer covers the 100 s start plus the 8.4 s consumed at ratio 1.05.
  const AudioBuffer outgoing = *AudioBuffer::create({sine(rate * 110, 440.0, rate)}, rate);
  const AudioBuffer incoming = *AudioBuffer::create({sine(rate * 12, 330.0, rate)}, rate);
  auto rendered = render_plan(engine, outgoing, incoming, plan);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->buffer.frame_count(), 8u * rate);
  // Consumed time is duration × ratio, 8 × 1.05 = 8.4 s, computed from the float ratio, hence
  // double(1.05f); the resume point adds it to the start, about 108.4 s.
  EXPECT_EQ(rendered->outgoing_consumed, 8.0 * double(1.05f));
  EXPECT_EQ(rendered->outgoing_resume, 100.0 + 8.0 * double(1.05f));
  // plain_plan leaves incoming_ratio unset, and the expected 8 s shows that side consuming at
  // ratio 1, so it resumes at 2 + 8 = 10 s.
  EXPECT_EQ(rendered->incoming_consumed, 8.0);
  EXPECT_EQ(rendered->incoming_resume, 10.0);
}

TEST(RenderPlan, KeepsOneStretcherPerLayout) {
  TransitionEngine engine = make_engine();
  const TransitionPlan plan = plain_plan(0.1);
  ASSERT_TRUE(render_plan(engine, dc(0.1f, 2000), dc(0.1f, 2000), plan));
  // The first render leaves a stretcher in the engine.
  ASSERT_TRUE(engine.stretcher);
  const TimeStretcher* first = engine.stretcher->stretcher.get();
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(render_plan(engine, dc(0.1f, 2000), dc(0.1f, 2000), plan));
  // With the same channel count and rate, the second render reuses the same stretcher object.
  EXPECT_EQ(engine.stretcher->stretcher.get(), first);

  // Doubling the rate reconfigures the stretcher for 16384 Hz while both channel counts stay at 2.
  const TransitionPlan other_rate = plain_plan(0.1, 2, 2 * kRate);
  ASSERT_TRUE(render_plan(engine, dc(0.1f, 2000), dc(0.1f, 2000), other_rate));
  EXPECT_EQ(engine.stretcher->configured_sample_rate, 2 * kRate);
  EXPECT_EQ(engine.stretcher->configured_channels, 2u);
  EXPECT_EQ(engine.stretcher->channels, 2u);
}

TEST(RenderPlan, SideFailuresComeBackAndLeaveTheEngineUsable) {
  TransitionEngine engine = make_engine();
  TransitionPlan plan = plain_plan(0.5);
  // 300 semitones is past the 48-semitone limit named in the error, so the incoming side fails and
  // the whole render returns that error.
  plan.incoming_semitones = 300.0f;
  auto refused = render_plan(engine, dc(0.1f, 9000), dc(0.1f, 9000), plan);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "dsp failure: pitch shift of 300 semitones is beyond the stretcher's limit of 48");

  plan.incoming_semitones = 0.0f;
  // With the pitch back in range, an incoming side with no gain points fails with its own message.
  plan.incoming_gain.clear();
  auto no_gain = render_plan(engine, dc(0.1f, 9000), dc(0.1f, 9000), plan);
  ASSERT_FALSE(no_gain);
  EXPECT_EQ(no_gain.error().message(), "dsp failure: gain envelope has no points");

  // After two failed renders, the same engine still renders a plain plan.
  EXPECT_TRUE(render_plan(engine, dc(0.1f, 9000), dc(0.1f, 9000), plain_plan(0.5)));
}

}  // namespace
}  // namespace cadrel
