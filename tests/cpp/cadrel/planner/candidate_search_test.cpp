/*
 * Tests search_candidates. It pairs outgoing downbeats near the end of the outgoing track with
 * incoming downbeats near the start of the incoming one and tries each allowed beat length at the
 * planned tempo. Combinations that fit both tracks and every region constraint are kept, and the
 * rest are counted as rejected. The number of anchors per side is capped from max_candidates. When
 * nothing fits, the search fails with NoViableTransition, naming the counts, track lengths and
 * constraints.
 */
#include "cadrel/planner/candidate_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cpp/cadrel/planner/planner_fixtures.h"

namespace cadrel {
namespace {

using testing::regular_grid;
using testing::silent_track;

// Two tracks with their grids and (unused by the search) empty profiles.
struct SearchScene {
  AudioBuffer outgoing_audio;
  AudioBuffer incoming_audio;
  BeatGrid outgoing_grid;
  BeatGrid incoming_grid;
  SpectralProfile outgoing_profile;
  SpectralProfile incoming_profile;
  RegionConstraints constraints;

  SearchScene(double outgoing_seconds, float outgoing_bpm, double incoming_seconds,
              float incoming_bpm)
      : outgoing_audio(silent_track(outgoing_seconds)),
        incoming_audio(silent_track(incoming_seconds)),
        outgoing_grid(regular_grid(outgoing_bpm, outgoing_seconds)),
        incoming_grid(regular_grid(incoming_bpm, incoming_seconds)) {}

  PlannerInputs inputs() const {
    return testing::planner_inputs(*this, outgoing_profile, incoming_profile, {2, 44100});
  }
  // plan_tempo runs on the two grid tempos before the search, so a grid's bpm sets the target
  // tempo, ratios and stretched flag that every candidate carries.
  Result<CandidateSearch> search(const TransitionConfig& config = {}) const {
    return search_candidates(config, inputs(),
                             plan_tempo(outgoing_grid.bpm, incoming_grid.bpm, config));
  }
};

// A success returns a text that no expected message equals, so the comparison fails; the kind
// check runs only on failure.
std::string failure_text(const Result<CandidateSearch>& search) {
  if (search) return "(succeeded)";
  EXPECT_EQ(search.error().kind(), CadrelError::Kind::NoViableTransition);
  return search.error().message();
}

TEST(CandidateSearch, EqualTemposEnumerateInNestedOrder) {
  // 60 s tracks at 120 bpm, a downbeat every 2 s. Outgoing anchors: the last
  // 16 downbeats in [15, 58.25], 28..58; incoming: the first 16 in [0, 45],
  // 0..30. Lengths 2, 4, 8 and 16 s; the outgoing part plus 0.25 s must end
  // by 60 s, which leaves 15 + 14 + 12 + 8 = 49 per incoming anchor.
  const SearchScene scene(60.0, 120.0f, 60.0, 120.0f);
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  // 16 × 16 anchor pairs × 4 lengths make 1024 combinations, of which 784 fit and 240 are
  // rejected.
  ASSERT_EQ(search->candidates.size(), 49u * 16u);
  EXPECT_EQ(search->rejected_count, 16u * 16u * 4u - 49u * 16u);

  // Lengths nest inside incoming anchors, which nest inside outgoing anchors, so the first four
  // candidates share anchors 28 and 0 and run through the lengths.
  const TransitionCandidate& first = search->candidates.front();
  EXPECT_EQ(first.outgoing_start, 28.0);
  EXPECT_EQ(first.incoming_start, 0.0);
  EXPECT_EQ(first.duration, 2.0);
  EXPECT_EQ(first.beats, 4u);
  EXPECT_EQ(first.target_bpm, 120.0f);
  EXPECT_EQ(first.outgoing_ratio, 1.0f);
  EXPECT_EQ(first.incoming_ratio, 1.0f);
  EXPECT_TRUE(first.stretched);
  const std::vector<double> durations = {
      search->candidates[0].duration, search->candidates[1].duration,
      search->candidates[2].duration, search->candidates[3].duration};
  EXPECT_EQ(durations, (std::vector<double>{2.0, 4.0, 8.0, 16.0}));
  EXPECT_EQ(search->candidates[4].incoming_start, 2.0);  // next incoming anchor
  // At outgoing anchor 56 only the 2 s length still leaves the 0.25 s tail before 60 s.
  const TransitionCandidate& last = search->candidates.back();
  EXPECT_EQ(last.outgoing_start, 56.0);
  EXPECT_EQ(last.incoming_start, 30.0);
  EXPECT_EQ(last.beats, 4u);
}

TEST(CandidateSearch, TemposTooFarApartPlayUnstretchedAtTheOutgoingTempo) {
  // 120 and 140 bpm are too far apart to stretch, so every candidate keeps ratio 1 at 120 bpm,
  // where 4 beats last 2 s.
  const SearchScene scene(60.0, 120.0f, 60.0, 140.0f);
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  for (const TransitionCandidate& candidate : search->candidates) {
    EXPECT_EQ(candidate.target_bpm, 120.0f);
    EXPECT_EQ(candidate.outgoing_ratio, 1.0f);
    EXPECT_EQ(candidate.incoming_ratio, 1.0f);
    EXPECT_FALSE(candidate.stretched);
  }
  EXPECT_EQ(search->candidates.front().duration, 2.0);
}

TEST(CandidateSearch, HalfTimeGridIsMatchedAtTheDoubledTempo) {
  // 64 bpm doubled is 128, 2 bpm above 126, so the outgoing side is stretched by 128/126 and the
  // incoming one stays at ratio 1.
  const SearchScene scene(120.0, 126.0f, 120.0, 64.0f);
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  const TransitionCandidate& first = search->candidates.front();
  EXPECT_EQ(first.target_bpm, 128.0f);
  EXPECT_EQ(first.outgoing_ratio, 128.0f / 126.0f);
  EXPECT_EQ(first.incoming_ratio, 1.0f);
  EXPECT_TRUE(first.stretched);
  // Four beats at 128 bpm last 1.875 s.
  EXPECT_EQ(first.duration, 4.0 * 60.0 / 128.0);
  for (const TransitionCandidate& candidate : search->candidates) {
    // The outgoing side consumes duration * ratio seconds and must leave the tail.
    EXPECT_LE(candidate.outgoing_start + candidate.duration * (128.0f / 126.0f) + 0.25, 120.0);
    // 32 beats at 128 bpm last 15 s, within the 16 s limit.
    EXPECT_LE(candidate.duration, 16.0);
  }
}

TEST(CandidateSearch, LengthsBeyondTheLongestDurationAreRejected) {
  // At 60 bpm 32 beats last 32 s: refused for every anchor pair.
  const SearchScene scene(120.0, 60.0f, 120.0, 60.0f);
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  for (const TransitionCandidate& candidate : search->candidates) EXPECT_NE(candidate.beats, 32u);
  // The shortest length, 4 beats, already lasts 4 s at 60 bpm.
  EXPECT_EQ(search->candidates.front().duration, 4.0);
}

TEST(CandidateSearch, AnchorsAreTheLastOutgoingAndFirstIncomingDownbeats) {
  // Downbeats every 2 s; 81 outgoing ones lie in [38, 198.25] and 23 incoming
  // ones in [0, 45]. k = min(16, floor(sqrt(1024 / 1))) = 16 per side.
  const SearchScene scene(200.0, 120.0f, 200.0, 120.0f);
  TransitionConfig config;
  config.allowed_beat_lengths = {4};
  // A 162 s window on a 200 s track starts the outgoing range at 38 s.
  config.outgoing_search_window = 162.0;
  const Result<CandidateSearch> search = scene.search(config);
  ASSERT_TRUE(search);
  // Outgoing 168..198 and incoming 0..30; 198 leaves no room for 2 s + 0.25 s.
  ASSERT_EQ(search->candidates.size(), 15u * 16u);
  // The 16 rejections are anchor 198 paired with each incoming anchor at the one allowed length.
  EXPECT_EQ(search->rejected_count, 16u);
  EXPECT_EQ(search->candidates.front().outgoing_start, 168.0);
  EXPECT_EQ(search->candidates.back().outgoing_start, 196.0);
  EXPECT_EQ(search->candidates.front().incoming_start, 0.0);
  EXPECT_EQ(search->candidates.back().incoming_start, 30.0);
}

TEST(CandidateSearch, GridWithoutBeatsInRangeAnchorsAtTheRangeStart) {
  SearchScene scene(60.0, 120.0f, 60.0, 120.0f);
  // The outgoing grid is empty, and the only incoming beat, 50 s, lies past the [0, 45] range.
  // Each side therefore anchors once at its range start, giving one candidate per length; all fit,
  // since 15 + 16 + 0.25 ≤ 60.
  scene.outgoing_grid.beats.clear();
  scene.outgoing_grid.downbeats.clear();
  scene.incoming_grid.beats = {50.0};
  scene.incoming_grid.downbeats.clear();
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  for (const TransitionCandidate& candidate : search->candidates) {
    EXPECT_EQ(candidate.outgoing_start, 15.0);
    EXPECT_EQ(candidate.incoming_start, 0.0);
  }
  EXPECT_EQ(search->candidates.size(), 4u);
}

TEST(CandidateSearch, OutgoingEndWindowBoundsTheAnchors) {
  // End window 100..=110 at ratio 1: anchors in [100 - 16, 110 - 1.5].
  SearchScene scene(200.0, 120.0f, 200.0, 120.0f);
  // With a downbeat each second the end window holds many anchors, and the cap of 16 keeps the
  // latest of them.
  scene.outgoing_grid = regular_grid(120.0f, 200.0, 2);  // a downbeat every second
  scene.constraints.outgoing.end = TimeWindow{100.0, 110.0};
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  double earliest = 1e9;
  double latest = -1e9;
  for (const TransitionCandidate& candidate : search->candidates) {
    earliest = std::min(earliest, candidate.outgoing_start);
    latest = std::max(latest, candidate.outgoing_start);
    // At ratio 1 the outgoing side ends duration seconds after its anchor.
    const double end = candidate.outgoing_start + candidate.duration;
    EXPECT_GE(end, 100.0);
    EXPECT_LE(end, 110.0);
  }
  // [84, 108.5] holds 25 downbeats; the last 16 are 93..108.
  EXPECT_EQ(earliest, 93.0);
  EXPECT_EQ(latest, 108.0);
}

TEST(CandidateSearch, IncomingStartWindowAndMinimumStart) {
  SearchScene scene(60.0, 120.0f, 60.0, 120.0f);
  scene.constraints.incoming.start = TimeWindow{10.0, 14.0};
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  for (const TransitionCandidate& candidate : search->candidates) {
    EXPECT_GE(candidate.incoming_start, 10.0);
    EXPECT_LE(candidate.incoming_start, 14.0);
  }
  TransitionConfig config;
  // The minimum start raises the window's lower bound to 20 s, above its 14 s upper bound.
  config.incoming_min_start = 20.0;
  const Result<CandidateSearch> late = scene.search(config);
  ASSERT_FALSE(late);  // [max(10, 20), 14] is empty
}

TEST(CandidateSearch, EveryCandidateRespectsEachPresentWindow) {
  struct Case {
    const char* name;
    RegionConstraint outgoing;
    RegionConstraint incoming;
    std::uint64_t accepted;
    std::uint64_t combinations;
  };
  // In "both sides pinned" each side has one anchor; of its 4 lengths only 8 s joins 40 to 48 and
  // 0 to 8, so exactly 1 is kept.
  const Case cases[] = {
      // Outgoing anchors 30, 32 and 34, where every length fits.
      {"outgoing start", {TimeWindow{29.0, 35.0}, std::nullopt}, {}, 3 * 16 * 4, 3 * 16 * 4},
      // Incoming anchors 0..10 (the range [0, 10.5]); ending in 10..12 are
      // 2 + 8 and 4 + 8 (12 outgoing anchors fit 8 s), 6 + 4 and 8 + 4 (14
      // fit 4 s), 8 + 2 and 10 + 2 (15 fit 2 s).
      {"incoming end",
       {},
       {std::nullopt, TimeWindow{10.0, 12.0}},
       2 * 12 + 2 * 14 + 2 * 15,
       16 * 6 * 4},
      {"both sides pinned",
       {TimeWindow{40.0, 40.0}, TimeWindow{48.0, 48.0}},
       {TimeWindow{0.0, 0.0}, TimeWindow{8.0, 8.0}},
       1,
       4},
  };
  // An absent window accepts any time.
  const auto inside = [](const std::optional<TimeWindow>& window, double time) {
    return !window || (window->earliest <= time && time <= window->latest);
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SearchScene scene(60.0, 120.0f, 60.0, 120.0f);
    scene.constraints.outgoing = row.outgoing;
    scene.constraints.incoming = row.incoming;
    const Result<CandidateSearch> search = scene.search();
    ASSERT_TRUE(search) << search.error().message();
    EXPECT_EQ(search->candidates.size(), row.accepted);
    // Every combination tried and not kept is counted, whichever window refused it.
    EXPECT_EQ(search->rejected_count, row.combinations - row.accepted);
    for (const TransitionCandidate& candidate : search->candidates) {
      EXPECT_TRUE(inside(row.outgoing.start, candidate.outgoing_start));
      EXPECT_TRUE(inside(row.outgoing.end, candidate.outgoing_start + candidate.duration));
      EXPECT_TRUE(inside(row.incoming.start, candidate.incoming_start));
      EXPECT_TRUE(inside(row.incoming.end, candidate.incoming_start + candidate.duration));
    }
  }
}

TEST(CandidateSearch, BeatLengthConstraintCountsTheOtherLengthsAsRejected) {
  SearchScene scene(60.0, 120.0f, 60.0, 120.0f);
  // Eight beats last 4 s, so the 14 outgoing anchors that fit 4 s pair with 16 incoming ones. That
  // keeps 224 and rejects the other 800 of 1024, every other length included.
  scene.constraints.beat_lengths = std::vector<std::uint32_t>{8};
  const Result<CandidateSearch> search = scene.search();
  ASSERT_TRUE(search);
  for (const TransitionCandidate& candidate : search->candidates) EXPECT_EQ(candidate.beats, 8u);
  EXPECT_EQ(search->candidates.size(), 14u * 16u);
  EXPECT_EQ(search->rejected_count, 16u * 16u * 4u - 14u * 16u);
}

TEST(CandidateSearch, AcceptedCandidatesBeyondTheCapCountAsRejected) {
  // A budget of 2 for 4 lengths leaves one anchor per side (40 s and 0 s):
  // four combinations, all of which fit; two are kept.
  SearchScene scene(80.0, 120.0f, 60.0, 120.0f);
  // The outgoing grid ends at 44 s inside an 80 s track, leaving room after its anchor for all
  // four lengths.
  scene.outgoing_grid = regular_grid(120.0f, 44.0);
  TransitionConfig config;
  // floor(sqrt(2 / 4)) is 0, yet one anchor per side is still taken. Of the 4 fitting
  // combinations, the first two in enumeration order, 4 and 8 beats, are kept and the other two
  // count as rejected.
  config.max_candidates = 2;
  const Result<CandidateSearch> search = scene.search(config);
  ASSERT_TRUE(search);
  ASSERT_EQ(search->candidates.size(), 2u);
  EXPECT_EQ(search->candidates[0].beats, 4u);
  EXPECT_EQ(search->candidates[1].beats, 8u);
  EXPECT_EQ(search->rejected_count, 2u);
}

TEST(CandidateSearch, NoViableTransitionNamesCountsLengthsAndConstraints) {
  struct Case {
    const char* name;
    double outgoing_seconds;
    double incoming_seconds;
    RegionConstraints constraints;
    const char* message;
  };
  RegionConstraints both_windows;
  both_windows.outgoing.start = TimeWindow{5.0, 6.0};
  both_windows.outgoing.end = TimeWindow{13.0, 13.5};
  both_windows.beat_lengths = std::vector<std::uint32_t>{8, 16};
  RegionConstraints late_start;
  late_start.outgoing.start = TimeWindow{70.0, 80.0};
  RegionConstraints incoming_end;
  incoming_end.incoming.end = TimeWindow{3.0, 7.5};
  incoming_end.beat_lengths = std::vector<std::uint32_t>{64};
  // Messages print track lengths with one decimal, windows with two and an inclusive ..= range,
  // beat lengths in brackets, and "unconstrained" when nothing is set. Disallowed lengths still
  // add to the rejected count, as the 64 and 240 show.
  const Case cases[] = {
      {"tracks too short",
       1.6,
       1.6,
       {},
       "no viable transition found: no transition fits: 0 combinations were rejected for a 1.6s "
       "outgoing track and a 1.6s incoming track, with unconstrained"},
      {"start window beyond the track", 60.0, 60.0, late_start,
       "no viable transition found: no transition fits: 0 combinations were rejected for a 60.0s "
       "outgoing track and a 60.0s incoming track, with outgoing start in 70.00..=80.00s"},
      // The one outgoing anchor, 6 s, with 16 incoming anchors and 4 lengths:
      // no length ends in 13..13.5.
      {"windows that no length bridges", 60.0, 60.0, both_windows,
       "no viable transition found: no transition fits: 64 combinations were rejected for a 60.0s "
       "outgoing track and a 60.0s incoming track, with outgoing start in 5.00..=6.00s, outgoing "
       "end in 13.00..=13.50s, beat lengths [8, 16]"},
      // 15 outgoing anchors (0..28), 4 incoming (0..6), 4 lengths, none allowed.
      {"no allowed length", 30.0, 30.0, incoming_end,
       "no viable transition found: no transition fits: 240 combinations were rejected for a 30.0s "
       "outgoing track and a 30.0s incoming track, with incoming end in 3.00..=7.50s, beat "
       "lengths [64]"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SearchScene scene(row.outgoing_seconds, 120.0f, row.incoming_seconds, 120.0f);
    scene.constraints = row.constraints;
    EXPECT_EQ(failure_text(scene.search()), row.message);
  }
}

}  // namespace
}  // namespace cadrel
