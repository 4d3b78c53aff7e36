/*
 * Checks build_render_result, which copies a rendered buffer and a plan's figures into a
 * RenderResult and writes a text summary of the chosen transition. summary_plan and output_of give
 * a fixed plan and a two-frame stereo buffer with hand-set resume times. Each test changes single
 * fields and compares result fields or summary lines. The summary shows start times to two
 * decimals and tempos and the tempo change to one decimal. It appends the best candidate's scores
 * only when best_index points into scored_candidates.
 */
#include "cadrel/engine/render_result.h"

#include <gtest/gtest.h>

#include "cadrel/dsp/filter_lane.h"
#include "cadrel/dsp/gain_curve.h"
#include "cadrel/engine/transition_strategy.h"

namespace cadrel {
namespace {

// A 16-beat beatmatched plan at 128 BPM with unity ratios; its figures produce kSummary exactly.
TransitionPlan summary_plan() {
  TransitionPlan plan;
  plan.beats = 16;
  plan.outgoing_start = 181.25;
  plan.incoming_start = 0.5;
  plan.duration = 7.5;
  plan.outgoing_bpm = 128.0f;
  plan.target_bpm = 128.0f;
  plan.outgoing_ratio = 1.0f;
  plan.incoming_ratio = 1.0f;
  plan.strategy = TransitionStrategy::BeatmatchedCrossfade;
  plan.channels = 2;
  plan.sample_rate = 48000;
  return plan;
}

// Two channels of two frames each at the given rate, with resume times set directly on the output.
RenderOutput output_of(std::uint32_t rate) {
  RenderOutput output{*AudioBuffer::create({{0.25f, -0.5f}, {1.0f, 0.0f}}, rate)};
  output.outgoing_resume = 188.75;
  output.incoming_resume = 8.0;
  return output;
}

// The expected summary for summary_plan, with a signed tempo change that reads +0.0% at ratio 1.
constexpr const char* kSummary =
    "Selected 16-beat transition\n"
    "\n"
    "Outgoing start: 181.25s\n"
    "Incoming start: 0.50s\n"
    "Duration: 7.50s\n"
    "Tempo: 128.0 -> 128.0 BPM (+0.0%)\n"
    "Strategy: beatmatched crossfade\n";

TEST(BuildRenderResult, CopiesTheRenderAndThePlansFigures) {
  TransitionPlan plan = summary_plan();
  plan.outgoing_ratio = 1.04f;
  plan.incoming_ratio = 0.98f;
  plan.target_bpm = 133.12f;
  const RenderOutput output = output_of(44100);
  const RenderResult result = build_render_result(plan, output);
  EXPECT_EQ(result.channels, output.buffer.channels);
  // Equal samples but distinct storage: the result holds its own copy of the channels.
  EXPECT_NE(result.channels[0].data(), output.buffer.channels[0].data());
  EXPECT_EQ(result.strategy, "beatmatched crossfade");
  EXPECT_EQ(result.duration, 7.5);  // the plan's, not 2 frames / rate
  EXPECT_EQ(result.outgoing_start, 181.25);
  EXPECT_EQ(result.incoming_start, 0.5);
  EXPECT_EQ(result.outgoing_resume, 188.75);
  EXPECT_EQ(result.incoming_resume, 8.0);
  // Tempo ratios and target BPM are widened from the plan's floats, so the expected values are the
  // converted floats, not 1.04 as a double.
  EXPECT_EQ(result.outgoing_tempo_ratio, double(1.04f));
  EXPECT_EQ(result.incoming_tempo_ratio, double(0.98f));
  EXPECT_EQ(result.target_bpm, double(133.12f));
  // The rate comes from the buffer (44100), not from the plan's 48000.
  EXPECT_EQ(result.sample_rate, 44100u);  // the buffer's, not the plan's
  EXPECT_EQ(result.beats, 16u);
}

TEST(BuildRenderResult, SummaryReadsAsTheChosenTransition) {
  EXPECT_EQ(build_render_result(summary_plan(), output_of(48000)).summary, kSummary);
}

TEST(BuildRenderResult, StrategyShowsItsDisplayName) {
  const std::pair<TransitionStrategy, const char*> rows[] = {
      {TransitionStrategy::EqualPowerCrossfade, "equal-power crossfade"},
      {TransitionStrategy::BassSwap, "bass swap"},
      {TransitionStrategy::FilteredBlend, "filtered blend"},
      {TransitionStrategy::ShortFade, "short fade"}};
  for (auto [strategy, name] : rows) {
    TransitionPlan plan = summary_plan();
    plan.strategy = strategy;
    const RenderResult result = build_render_result(plan, output_of(48000));
    EXPECT_EQ(result.strategy, name);
    EXPECT_TRUE(result.summary.ends_with(std::string("Strategy: ") + name + "\n"));
  }
}

TEST(BuildRenderResult, NumbersRoundFromTheirStoredValues) {
  struct Row {
    float ratio;
    double outgoing_start;
    float bpm;
    const char* tempo_line;
    const char* start_line;
  };
  // The change comes from outgoing_ratio, not from the two BPMs: 1.0234375 shows +2.3% while both
  // tempos read 128.0. 127.95f is stored as about 127.949997 and shows 127.9, while 99.25 is exact
  // and rounds to even as 99.2. The double 2.675 lies just below 2.675 and shows 2.67, and −0.001
  // keeps its sign as −0.00.
  const Row rows[] = {
      {0.96f, 181.25, 128.0f, "Tempo: 128.0 -> 128.0 BPM (-4.0%)", "Outgoing start: 181.25s"},
      // 2.34375 exactly: a tie, to even.
      {1.0234375f, 0.125, 128.0f, "Tempo: 128.0 -> 128.0 BPM (+2.3%)", "Outgoing start: 0.12s"},
      // Just below 1: negative, shown as -0.0.
      {0.9996f, 0.375, 127.95f, "Tempo: 127.9 -> 128.0 BPM (-0.0%)", "Outgoing start: 0.38s"},
      {1.2f, 2.675, 99.25f, "Tempo: 99.2 -> 128.0 BPM (+20.0%)", "Outgoing start: 2.67s"},
      {1.0f, -0.001, 128.0f, "Tempo: 128.0 -> 128.0 BPM (+0.0%)", "Outgoing start: -0.00s"},
  };
  for (const Row& row : rows) {
    TransitionPlan plan = summary_plan();
    plan.outgoing_ratio = row.ratio;
    plan.outgoing_start = row.outgoing_start;
    plan.outgoing_bpm = row.bpm;
    const std::string summary = build_render_result(plan, output_of(48000)).summary;
    EXPECT_NE(summary.find(std::string(row.tempo_line) + "\n"), std::string::npos)
        << row.ratio << "\n"
        << summary;
    EXPECT_NE(summary.find(std::string(row.start_line) + "\n"), std::string::npos)
        << row.outgoing_start << "\n"
        << summary;
  }
}

TEST(BuildRenderResult, DiagnosticsAddTheChosenCandidatesScores) {
  TransitionPlan plan = summary_plan();
  // other stays default-constructed; only the candidate at best_index is shown.
  ScoredCandidate other;
  ScoredCandidate best;
  best.tempo_compatibility = 1.0f;
  best.phrase_alignment = 0.655f;
  best.spectral_compatibility = 0.125f;
  best.loudness_compatibility = 0.875f;
  best.total = 0.70f;
  best.beat_alignment = 0.3f;  // not shown
  // 0.655f is stored just below 0.655 and shows 0.65, while 0.125 and 0.875 are exact ties that
  // round to even as 0.12 and 0.88.
  plan.scored_candidates = std::vector<ScoredCandidate>{other, best};
  plan.best_index = 1;
  EXPECT_EQ(build_render_result(plan, output_of(48000)).summary,
            std::string(kSummary) +
                "\n"
                "tempo compatibility:    1.00\n"
                "phrase alignment:       0.65\n"
                "spectral compatibility: 0.12\n"
                "loudness compatibility: 0.88\n"
                "total:                  0.70\n");

  plan.best_index = 2;  // outside the list: no score block
  EXPECT_EQ(build_render_result(plan, output_of(48000)).summary, kSummary);
  // With no candidate list at all, the summary also ends at the strategy line.
  plan.scored_candidates.reset();
  plan.best_index = 0;
  EXPECT_EQ(build_render_result(plan, output_of(48000)).summary, kSummary);
}

}  // namespace
}  // namespace cadrel
