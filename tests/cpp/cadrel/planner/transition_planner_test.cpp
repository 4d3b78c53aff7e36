/*
 * Checks plan_transition end to end. PlanScene holds two synthesized tracks with regular beat
 * grids and a configuration; its plan() builds an engine and spectral profiles, then runs the
 * planner for one mono output at 16 kHz. The tests check that the plan takes the first candidate
 * with the highest total and that the strategy follows the spectral content and tempo gap. They
 * also check that the loudness trim equals what the window measurements call for, up to a cap, and
 * that diagnostics only decide whether scores are kept. The rest cover the tempo and semitone
 * fields for a half-time grid and the message of a search that finds nothing.
 */
#include "cadrel/planner/transition_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

#include "cadrel/analysis/region_spectral_profile.h"
#include "cadrel/analysis/window_loudness.h"
#include "tests/cpp/cadrel/planner/planner_fixtures.h"

namespace cadrel {
namespace {

constexpr std::uint32_t kRate = 16000;

// A mono track of sines given as (frequency Hz, peak amplitude).
AudioBuffer sine_track(double seconds, std::initializer_list<std::pair<float, float>> partials) {
  // Fixes the fixture's rate to kRate, so every track here matches the 16 kHz mono output.
  return testing::sine_track(seconds, partials, kRate);
}

struct PlanScene {
  AudioBuffer outgoing_audio;
  AudioBuffer incoming_audio;
  BeatGrid outgoing_grid;
  BeatGrid incoming_grid;
  RegionConstraints constraints;
  // The tests expect scored candidates in the plan under this configuration; the diagnostics test
  // drops them by setting diagnostics to false.
  TransitionConfig config = default_transition_config(true);

  // The grids start at 0 s and cover each track's full length, with a downbeat on every fourth
  // beat.
  PlanScene(AudioBuffer outgoing, float outgoing_bpm, AudioBuffer incoming, float incoming_bpm)
      : outgoing_audio(std::move(outgoing)),
        incoming_audio(std::move(incoming)),
        outgoing_grid(testing::regular_grid(outgoing_bpm, outgoing_audio.duration_seconds())),
        incoming_grid(testing::regular_grid(incoming_bpm, incoming_audio.duration_seconds())) {}

  // Profiles over the reachable regions (the last 45 s of the outgoing track,
  // the first 61 s of the incoming one), then the planner.
  Result<TransitionPlan> plan() const {
    // The engine is rebuilt on every call, so changes that tests make to config after construction
    // take effect.
    Result<TransitionEngine> engine = create_engine(config);
    // Uses EXPECT rather than ASSERT because the gtest ASSERT macros only work in functions
    // returning void.
    EXPECT_TRUE(engine);
    const double outgoing_seconds = outgoing_audio.duration_seconds();
    // Worked: for the 40 s tracks used here, the start is max(0, -5) = 0, so the outgoing profile
    // covers the whole track; the incoming one covers min(61, 40) = 40 s.
    const double outgoing_from = std::max(0.0, outgoing_seconds - 45.0);
    const SpectralProfile outgoing_profile =
        spectral_profile(engine->analyzer, outgoing_audio, outgoing_grid, outgoing_from,
                         outgoing_seconds - outgoing_from, config);
    const SpectralProfile incoming_profile =
        spectral_profile(engine->analyzer, incoming_audio, incoming_grid, 0.0,
                         std::min(61.0, incoming_audio.duration_seconds()), config);
    return plan_transition(
        *engine, testing::planner_inputs(*this, outgoing_profile, incoming_profile, {1, kRate}));
  }
};

// The chosen candidate is the first of the highest total.
void expect_first_best(const TransitionPlan& plan) {
  // Scores exist only when diagnostics are on, so this helper applies only to such plans.
  ASSERT_TRUE(plan.scored_candidates);
  const std::vector<ScoredCandidate>& scored = *plan.scored_candidates;
  ASSERT_LT(plan.best_index, scored.size());
  // std::max_element returns the first of equal maxima, which is the tie rule the plan must
  // follow.
  const auto best = std::max_element(
      scored.begin(), scored.end(),
      [](const ScoredCandidate& a, const ScoredCandidate& b) { return a.total < b.total; });
  EXPECT_EQ(plan.best_index, static_cast<std::uint64_t>(best - scored.begin()));
  const ScoredCandidate& chosen = scored[plan.best_index];
  // The plan's timing and strategy must come from the candidate at best_index.
  EXPECT_EQ(plan.outgoing_start, chosen.candidate.outgoing_start);
  EXPECT_EQ(plan.incoming_start, chosen.candidate.incoming_start);
  EXPECT_EQ(plan.duration, chosen.candidate.duration);
  EXPECT_EQ(plan.beats, chosen.candidate.beats);
  EXPECT_EQ(plan.strategy, chosen.strategy);
}

TEST(PlanTransition, StrategyFollowsTheMaterial) {
  // A 60 Hz sine holds only bass and a 5 kHz sine only treble, so each row fixes how the two
  // sides' spectra compare.
  const float kBass = 60.0f;
  const float kTreble = 5000.0f;
  struct Case {
    const char* name;
    float outgoing_hz;
    float incoming_hz;
    float incoming_bpm;
    TransitionStrategy long_strategy;  // of every candidate longer than 2.5 s
  };
  // The 140 BPM rows move alike bass material from BassSwap to EqualPowerCrossfade, while clashing
  // material stays on FilteredBlend.
  const Case cases[] = {
      {"bass-heavy on both sides", kBass, kBass, 120.0f, TransitionStrategy::BassSwap},
      {"bass-heavy against treble-only", kBass, kTreble, 120.0f, TransitionStrategy::FilteredBlend},
      {"treble-only on both sides", kTreble, kTreble, 120.0f,
       TransitionStrategy::BeatmatchedCrossfade},
      {"alike but too far apart in tempo", kBass, kBass, 140.0f,
       TransitionStrategy::EqualPowerCrossfade},
      {"clashing and too far apart in tempo", kBass, kTreble, 140.0f,
       TransitionStrategy::FilteredBlend},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const PlanScene scene(sine_track(40.0, {{row.outgoing_hz, 0.5f}}), 120.0f,
                          sine_track(40.0, {{row.incoming_hz, 0.5f}}), row.incoming_bpm);
    const Result<TransitionPlan> plan = scene.plan();
    ASSERT_TRUE(plan) << plan.error().message();
    expect_first_best(*plan);
    for (const ScoredCandidate& scored : *plan->scored_candidates) {
      // A candidate of 2.5 s or less gets ShortFade whatever the material; every longer one gets
      // the row's strategy.
      const TransitionStrategy expected =
          scored.candidate.duration <= 2.5 ? TransitionStrategy::ShortFade : row.long_strategy;
      ASSERT_EQ(scored.strategy, expected) << scored.candidate.duration;
    }
    // Each strategy brings its own lanes.
    const std::size_t lanes = plan->strategy == TransitionStrategy::BassSwap ||
                                      plan->strategy == TransitionStrategy::FilteredBlend
                                  ? 1
                                  : 0;
    EXPECT_EQ(plan->outgoing_lanes.size(), lanes);
    EXPECT_EQ(plan->incoming_lanes.size(), lanes);
    // FilteredBlend puts a low-pass on the outgoing side and gives it a SmoothStep fade.
    if (plan->strategy == TransitionStrategy::FilteredBlend) {
      EXPECT_EQ(plan->outgoing_lanes[0].kind, FilterKind::LowPass);
      EXPECT_EQ(plan->outgoing_fade, FadeShape::SmoothStep);
    }
  }
}

TEST(PlanTransition, LouderSideIsTrimmedUpToTheCap) {
  struct Case {
    const char* name;
    float outgoing_db;  // peak level of a 1 kHz sine
    float incoming_db;
    bool match_loudness;
    float expected_outgoing_db;  // nominal; the measured difference decides
    float expected_incoming_db;
  };
  // Worked: -8 dB against -12 dB is 4 dB apart, so the outgoing side gets -4 dB. -5 dB against -20
  // dB is 15 dB apart, capped to -6 dB on the incoming side. 0.9 dB apart is within the tolerance
  // and gives no trim.
  const Case cases[] = {
      {"outgoing 4 dB louder", -8.0f, -12.0f, true, -4.0f, 0.0f},
      {"incoming 15 dB louder: capped", -20.0f, -5.0f, true, 0.0f, -6.0f},
      {"within the tolerance", -10.0f, -10.9f, true, 0.0f, 0.0f},
      {"equal", -10.0f, -10.0f, true, 0.0f, 0.0f},
      {"matching off", -20.0f, -5.0f, false, 0.0f, 0.0f},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    PlanScene scene(sine_track(40.0, {{1000.0f, std::pow(10.0f, row.outgoing_db / 20.0f)}}), 120.0f,
                    sine_track(40.0, {{1000.0f, std::pow(10.0f, row.incoming_db / 20.0f)}}),
                    120.0f);
    scene.config.match_loudness = row.match_loudness;
    const Result<TransitionPlan> plan = scene.plan();
    ASSERT_TRUE(plan) << plan.error().message();

    // The trim is exactly what the two window measurements call for.
    const float outgoing = measure_window_loudness(scene.outgoing_audio, plan->outgoing_start,
                                                   plan->outgoing_ratio * plan->duration, 1)
                               ->loudness;
    const float incoming = measure_window_loudness(scene.incoming_audio, plan->incoming_start,
                                                   plan->incoming_ratio * plan->duration, 1)
                               ->loudness;
    // The measured windows decide, not the nominal peaks: a difference above 1 dB cuts the louder
    // side by that difference, at most 6 dB, and matching off leaves both sides at 0.
    const float difference = outgoing - incoming;
    float expected_outgoing = 0.0f;
    float expected_incoming = 0.0f;
    if (row.match_loudness && std::fabs(difference) > 1.0f)
      (difference > 0 ? expected_outgoing : expected_incoming) =
          -std::fmin(std::fabs(difference), 6.0f);
    EXPECT_EQ(plan->outgoing_gain_db, expected_outgoing);
    EXPECT_EQ(plan->incoming_gain_db, expected_incoming);
    // The row's nominal values must agree to within 0.05 dB with the trims computed from
    // measurement.
    EXPECT_NEAR(plan->outgoing_gain_db, row.expected_outgoing_db, 0.05f);
    EXPECT_NEAR(plan->incoming_gain_db, row.expected_incoming_db, 0.05f);

    // The envelopes glide the outgoing side down to its trim and the incoming
    // side up from its trim.
    ASSERT_EQ(plan->outgoing_gain.size(), 2u);
    ASSERT_EQ(plan->incoming_gain.size(), 2u);
    EXPECT_EQ(plan->outgoing_gain[0].value, 1.0f);
    EXPECT_NEAR(plan->outgoing_gain[1].value, std::pow(10.0f, expected_outgoing / 20.0f), 1e-6f);
    EXPECT_NEAR(plan->incoming_gain[0].value, std::pow(10.0f, expected_incoming / 20.0f), 1e-6f);
    EXPECT_EQ(plan->incoming_gain[1].value, 1.0f);
  }
}

TEST(PlanTransition, SilentTracksPlanWithoutTrimAndChooseTheFirstOfEqualTotals) {
  // On silent tracks the same anchors at the same lengths score alike, so ties in the total are
  // certain.
  const PlanScene scene(testing::silent_track(40.0, kRate), 120.0f,
                        testing::silent_track(40.0, kRate), 120.0f);
  const Result<TransitionPlan> plan = scene.plan();
  ASSERT_TRUE(plan) << plan.error().message();
  expect_first_best(*plan);
  // Silent material leaves both trims at 0 dB.
  EXPECT_EQ(plan->outgoing_gain_db, 0.0f);
  EXPECT_EQ(plan->incoming_gain_db, 0.0f);
  // The same anchors at the same lengths score the same on silent material:
  // the plan takes the earliest of them.
  const std::vector<ScoredCandidate>& scored = *plan->scored_candidates;
  const float best_total = scored[plan->best_index].total;
  std::size_t ties = 0;
  // Counts the candidates that share the best total; more than one shows a real tie, and
  // expect_first_best has shown the first was taken.
  for (const ScoredCandidate& candidate : scored) ties += candidate.total == best_total;
  EXPECT_GT(ties, 1u);
  // Channels and rate come from the {1, kRate} layout that PlanScene::plan passes.
  EXPECT_EQ(plan->channels, 1u);
  EXPECT_EQ(plan->sample_rate, kRate);
}

TEST(PlanTransition, DiagnosticsOnlyDecideWhetherTheScoresAreKept) {
  PlanScene scene(sine_track(40.0, {{80.0f, 0.3f}, {3000.0f, 0.1f}}), 124.0f,
                  sine_track(40.0, {{80.0f, 0.2f}, {3000.0f, 0.2f}}), 128.0f);
  const Result<TransitionPlan> with_scores = scene.plan();
  ASSERT_TRUE(with_scores);
  expect_first_best(*with_scores);
  // Only diagnostics changes between the two runs; the choice, the strategy and the rejected count
  // must stay the same.
  scene.config.diagnostics = false;
  const Result<TransitionPlan> without = scene.plan();
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->scored_candidates);
  EXPECT_EQ(without->best_index, with_scores->best_index);
  EXPECT_EQ(without->rejected_count, with_scores->rejected_count);
  EXPECT_EQ(without->outgoing_start, with_scores->outgoing_start);
  EXPECT_EQ(without->strategy, with_scores->strategy);
  // Scored plus rejected candidates must account for all 16 × 16 × 4 = 1024 combinations for these
  // tracks.
  EXPECT_EQ(with_scores->scored_candidates->size() + with_scores->rejected_count, 16u * 16u * 4u);
}

TEST(PlanTransition, HalfTimeIncomingGridAndPitchShift) {
  // The 64 BPM incoming grid is read as 128, which becomes the target, so only the outgoing side
  // stretches, by 128/126.
  PlanScene scene(sine_track(40.0, {{440.0f, 0.3f}}), 126.0f, sine_track(40.0, {{440.0f, 0.3f}}),
                  64.0f);
  const Result<TransitionPlan> kept = scene.plan();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->outgoing_bpm, 126.0f);
  EXPECT_EQ(kept->incoming_bpm, 128.0f);
  EXPECT_EQ(kept->target_bpm, 128.0f);
  EXPECT_EQ(kept->outgoing_ratio, 128.0f / 126.0f);
  EXPECT_EQ(kept->incoming_ratio, 1.0f);
  // With pitch preserved, stretching shifts no pitch, so both semitone fields stay 0.
  EXPECT_EQ(kept->outgoing_semitones, 0.0f);
  EXPECT_EQ(kept->incoming_semitones, 0.0f);

  scene.config.preserve_pitch = false;
  const Result<TransitionPlan> shifted = scene.plan();
  ASSERT_TRUE(shifted);
  // Worked: the outgoing stretch of 128/126 shifts pitch by 12 × log2(128/126) ≈ 0.2726 semitones;
  // the unstretched incoming side stays at 0.
  EXPECT_NEAR(shifted->outgoing_semitones, 0.2726f, 1e-4f);
  EXPECT_EQ(shifted->incoming_semitones, 0.0f);
}

TEST(PlanTransition, NoCandidateFailsWithTheSearchMessage) {
  // The 1.6 s tracks yield no candidate at all, and the message counts 0 rejected combinations and
  // names both track lengths.
  const PlanScene scene(testing::silent_track(1.6, kRate), 120.0f,
                        testing::silent_track(1.6, kRate), 120.0f);
  const Result<TransitionPlan> plan = scene.plan();
  ASSERT_FALSE(plan);
  // The search's own message follows the NoViableTransition prefix unchanged.
  EXPECT_EQ(plan.error().kind(), CadrelError::Kind::NoViableTransition);
  EXPECT_EQ(plan.error().message(),
            "no viable transition found: no transition fits: 0 combinations were rejected for a "
            "1.6s outgoing track and a 1.6s incoming track, with unconstrained");
}

}  // namespace
}  // namespace cadrel
