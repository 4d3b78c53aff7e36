/*
 * Tests the building of transition feature frames from an analysis's energy, band and vocal curves
 * plus a spectral flux list, and the choice of structural boundary candidates from those frames.
 * The curve_of and frames_at helpers build inputs by hand. Frame tests call
 * build_transition_feature_frames before find_structural_boundaries, while boundary tests fill
 * transition_feature_frames directly and call only find_structural_boundaries. The expectations
 * pin novelty and stability across a step, fallbacks for short band curves, nearest-flux transient
 * density, the peak floor, merging of close peaks, downbeat snapping, the candidate fields and the
 * cap of kMaxStructuralBoundaries.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadrel/analysis/structural_boundaries.h"
#include "cadrel/analysis/transition_features.h"

namespace cadrel {
namespace {

// An analysis whose energy curve lies every `step` seconds with the given
// energies, band curves equal to it and no vocals unless set.
TrackAnalysis curve_of(const std::vector<double>& energies, double step = 1.0) {
  TrackAnalysis analysis;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    // Point i sits at i * step seconds, so step 0.5 with three energies gives times 0, 0.5 and 1.
    const EnergyPoint point{static_cast<double>(i) * step, energies[i]};
    analysis.energy_curve.push_back(point);
    analysis.low_energy_curve.push_back(point);
    analysis.mid_energy_curve.push_back(point);
    analysis.high_energy_curve.push_back(point);
    // One zero per point keeps the vocal mask as long as the curves; tests that want vocals
    // replace the whole mask.
    analysis.vocal_activity_mask.push_back(0.0);
  }
  return analysis;
}

TEST(TransitionFeatureFrames, OnePointIsStillAndTwoHaveNoBoundary) {
  TrackAnalysis one = curve_of({0.8});
  // With an empty flux list and one point, the frame has novelty 0 and stability 1, and no
  // boundary forms.
  build_transition_feature_frames({}, one);
  find_structural_boundaries(one);
  ASSERT_EQ(one.transition_feature_frames.size(), 1u);
  EXPECT_EQ(one.transition_feature_frames[0].novelty, 0.0);
  EXPECT_EQ(one.transition_feature_frames[0].stability, 1.0);
  EXPECT_TRUE(one.structural_boundary_candidates.empty());

  // Two points step by 1.5 yet give no candidate: both frames are ends, and the peak rows below
  // show ends are never peaks.
  TrackAnalysis two = curve_of({0.0, 1.5});
  build_transition_feature_frames({}, two);
  find_structural_boundaries(two);
  ASSERT_EQ(two.transition_feature_frames.size(), 2u);
  EXPECT_TRUE(two.structural_boundary_candidates.empty());

  // A default analysis with empty curves yields no frames and no candidates, so both calls accept
  // empty input.
  TrackAnalysis none;
  build_transition_feature_frames({}, none);
  find_structural_boundaries(none);
  EXPECT_TRUE(none.transition_feature_frames.empty());
  EXPECT_TRUE(none.structural_boundary_candidates.empty());
}

// A step from silence to 1.5 at point 3, the low band following it and the
// vocals coming in with it.
TEST(TransitionFeatureFrames, NoveltyAndStabilityOfAStep) {
  TrackAnalysis analysis = curve_of({0, 0, 0, 1.5, 1.5, 1.5});
  analysis.vocal_activity_mask = {0, 0, 0, 1, 1, 1};
  build_transition_feature_frames({}, analysis);
  const auto& f = analysis.transition_feature_frames;
  ASSERT_EQ(f.size(), 6u);
  const double novelty[] = {0, 0, 1, 1, 0, 0};  // 0.55 + 0.25 + 0.2 across the step
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(f[i].novelty, novelty[i]) << i;
    EXPECT_EQ(f[i].time, static_cast<double>(i));
    // In curve_of every band curve equals the energy curve, so each band value matches the frame's
    // energy.
    EXPECT_EQ(f[i].energy, f[i].low);
    EXPECT_EQ(f[i].mid, f[i].energy);
    EXPECT_EQ(f[i].vocal, i >= 3 ? 1.0 : 0.0);
  }
  // Point 2: window 0..4 holds 0, 0, 0, 1.5, 1.5 (mean 0.6, deviation sum
  // 3.6, 2.4 once scaled), vocals 0, 0, 0, 1, 1 (mean 0.4, sum 2.4).
  const double spread = 0.55 * 2.4 / 5 + 0.25 * 2.4 / 5 + 0.2 * 2.4 / 5;
  // The weighted spread is 0.55 * 0.48 + 0.25 * 0.48 + 0.2 * 0.48 = 0.48, so the expected
  // stability is 0.52.
  EXPECT_DOUBLE_EQ(f[2].stability, 1 - spread);
  // Point 0: window 0..2 is flat.
  EXPECT_EQ(f[0].stability, 1.0);
}

TEST(TransitionFeatureFrames, MissingBandValuesFallBack) {
  TrackAnalysis analysis = curve_of({0.5, 0.7, 0.9});
  // Low and mid keep only point 0, high keeps nothing, and the vocal mask holds a single value.
  analysis.low_energy_curve.resize(1);
  analysis.mid_energy_curve.resize(1);
  analysis.high_energy_curve.clear();
  analysis.vocal_activity_mask = {0.3};
  build_transition_feature_frames({}, analysis);
  const auto& f = analysis.transition_feature_frames;
  ASSERT_EQ(f.size(), 3u);
  // Past the end of their curves, low and vocal read 0, while mid and high fall back to the
  // point's own energy.
  EXPECT_EQ(f[2].low, 0.0);
  EXPECT_EQ(f[2].vocal, 0.0);
  EXPECT_EQ(f[2].mid, 0.9);   // the point's energy
  EXPECT_EQ(f[0].high, 0.5);  // the point's energy
  EXPECT_EQ(f[0].vocal, 0.3);
}

TEST(TransitionFeatureFrames, TransientDensityIsTheNearestFluxOnAudiblePoints) {
  // Points at 0, 1, 2, 3, 4 s; point 2 at energy 0.1 exactly.
  TrackAnalysis analysis = curve_of({0.5, 0.5, 0.1, 0.5, 0.5});
  // Each entry is a time and a flux value; frame i takes the value of the entry whose time lies
  // nearest to i seconds.
  const std::vector<SpectralPoint> flux{{0.2, 0.9}, {1.5, 0.4}, {2.5, 0.7}, {3.5, 0.6}};
  build_transition_feature_frames(flux, analysis);
  const auto& f = analysis.transition_feature_frames;
  ASSERT_EQ(f.size(), 5u);
  const double expected[] = {
      0.9,  // 0.2 is nearest
      0.4,  // 1.5 is nearer than 0.2
      0.0,  // energy not above 0.1, whatever the flux
      0.7,  // 2.5 and 3.5 tie: the earlier entry stays
      0.6,
  };
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(f[i].transient_density, expected[i]) << i;

  // With no flux entries at all, every frame's density is 0.
  TrackAnalysis no_flux = curve_of({0.5, 1.0, 1.5});
  build_transition_feature_frames({}, no_flux);
  for (const auto& frame : no_flux.transition_feature_frames)
    EXPECT_EQ(frame.transient_density, 0.0);
}

// Feature frames at the given times with the given novelty, everything
// else 0 and stability 1.
std::vector<TransitionFeatureFrame> frames_at(const std::vector<double>& times,
                                              const std::vector<double>& novelty) {
  // novelty must hold at least as many values as times, because it is indexed by the same i.
  std::vector<TransitionFeatureFrame> frames(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    frames[i].time = times[i];
    frames[i].novelty = novelty[i];
    frames[i].stability = 1.0;
  }
  return frames;
}

std::vector<double> times_of(const std::vector<StructuralBoundaryCandidate>& candidates) {
  std::vector<double> times;
  for (const auto& candidate : candidates) times.push_back(candidate.time);
  return times;
}

TEST(StructuralBoundaries, PeaksReachTheFloorAndTheirNeighbours) {
  // Each row gives a novelty list with frames one second apart, and the times of the expected
  // candidates. The rows 0.13 and 0.14 put the floor at 0.14, inclusive.
  const struct {
    const char* name;
    std::vector<double> novelty;
    std::vector<double> times;
  } rows[] = {
      {"below the floor", {0, 0.13, 0}, {}},
      {"at the floor", {0, 0.14, 0}, {1}},
      {"a neighbour is higher", {0, 0.3, 0.4, 0}, {2}},
      {"ends are never peaks", {0.9, 0.1, 0.9}, {}},
      // Every point of a plateau passes; the first of the run is kept.
      {"plateau", {0, 0.2, 0.2, 0.2, 0}, {1}},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    std::vector<double> times;
    for (std::size_t i = 0; i < row.novelty.size(); ++i) times.push_back(static_cast<double>(i));
    analysis.transition_feature_frames = frames_at(times, row.novelty);
    find_structural_boundaries(analysis);
    EXPECT_EQ(times_of(analysis.structural_boundary_candidates), row.times) << row.name;
  }
}

TEST(StructuralBoundaries, PeaksWithinFourSecondsMergeIntoTheStronger) {
  const struct {
    const char* name;
    double second_time;
    double first_novelty;
    double second_novelty;
    std::vector<double> times;
  } rows[] = {
      {"3.9 s, later stronger", 4.9, 0.3, 0.5, {4.9}},
      {"3.9 s, earlier stronger", 4.9, 0.5, 0.3, {1.0}},
      {"3.9 s, equal", 4.9, 0.4, 0.4, {1.0}},
      {"4 s apart", 5.0, 0.3, 0.5, {1.0, 5.0}},
  };
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    // Peaks sit at 1 s and at second_time, with zero frames half a second either side of the
    // second. A second_time of 4.9 puts the peaks 3.9 s apart, and 5.0 puts them exactly 4 s
    // apart, which keeps both.
    analysis.transition_feature_frames =
        frames_at({0.0, 1.0, 2.0, row.second_time - 0.5, row.second_time, row.second_time + 0.5},
                  {0.0, row.first_novelty, 0.0, 0.0, row.second_novelty, 0.0});
    find_structural_boundaries(analysis);
    const auto& candidates = analysis.structural_boundary_candidates;
    EXPECT_EQ(times_of(candidates), row.times) << row.name;
    // When the two merge, the kept candidate carries the larger novelty; in the equal row the
    // earlier time stays.
    if (candidates.size() == 1) {
      EXPECT_EQ(candidates[0].novelty_peak, std::max(row.first_novelty, row.second_novelty))
          << row.name;
    }
  }
}

TEST(StructuralBoundaries, SnapToADownbeatWithinABeat) {
  // observed is the peak's time, time is the expected snapped time, and distance is the expected
  // gap to the downbeat.
  const struct {
    const char* name;
    double beat_interval;
    std::vector<double> downbeats;
    double observed;
    double time;
    double distance;
  } rows[] = {
      {"0.3 s from a downbeat at 120 bpm", 0.5, {0, 2, 4, 6, 8}, 4.3, 4.0, 0.3},
      {"0.6 s away keeps its time", 0.5, {0, 2, 4, 6, 8}, 6.6, 6.6, 0.6},
      {"exactly one beat away", 0.5, {0, 2, 4, 6, 8}, 4.5, 4.0, 0.5},
      {"no tempo: a quarter second", 0.0, {0, 2, 4}, 2.25, 2.0, 0.25},
      {"no tempo: beyond a quarter second", 0.0, {0, 2, 4}, 2.3, 2.3, 0.3},
      {"no downbeats", 0.5, {}, 4.3, 4.3, 0.0},
  };
  // The rows put the snapping reach at one beat interval inclusive, so 4.5 snaps to 4 at 0.5 s a
  // beat. With beat_interval 0 the reach is 0.25 s. Without downbeats the time stays and the
  // distance is 0.
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.beat_interval = row.beat_interval;
    analysis.downbeats = row.downbeats;
    // A lone 0.5 peak flanked by zeros a second away, so exactly one candidate forms.
    analysis.transition_feature_frames =
        frames_at({row.observed - 1, row.observed, row.observed + 1}, {0, 0.5, 0});
    find_structural_boundaries(analysis);
    ASSERT_EQ(analysis.structural_boundary_candidates.size(), 1u) << row.name;
    const auto& candidate = analysis.structural_boundary_candidates[0];
    EXPECT_EQ(candidate.observed_time, row.observed) << row.name;
    EXPECT_DOUBLE_EQ(candidate.time, row.time) << row.name;
    EXPECT_NEAR(candidate.downbeat_distance, row.distance, 1e-12) << row.name;
  }
}

TEST(StructuralBoundaries, CandidateFieldsFromTheFramesAroundThePeak) {
  TrackAnalysis analysis;
  analysis.beat_confidence = 0.5;
  // There is one peak at 4 s with novelty 0.6. beat_confidence 0.5 feeds the candidate's
  // confidence.
  analysis.transition_feature_frames = frames_at({0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0.6, 0, 0});
  auto& f = analysis.transition_feature_frames;
  const double stability[] = {0.2, 0.4, 0.6, 0.8, 0.1, 0.5, 0.7};
  for (std::size_t i = 0; i < f.size(); ++i) f[i].stability = stability[i];
  f[3].energy = 0.3;
  f[5].energy = 1.2;
  f[3].low = 1.5;
  f[5].low = 0.0;
  f[3].vocal = 0.25;
  f[5].vocal = 1.0;
  find_structural_boundaries(analysis);
  ASSERT_EQ(analysis.structural_boundary_candidates.size(), 1u);
  const auto& c = analysis.structural_boundary_candidates[0];
  EXPECT_EQ(c.source, "detected-change");
  EXPECT_EQ(c.novelty_peak, 0.6);
  EXPECT_DOUBLE_EQ(c.stability_before, 0.5);  // frames 0..3
  EXPECT_DOUBLE_EQ(c.stability_after, 0.6);   // frames 5..6: the list ends there
  // Worked out, the expectation is 0.39 + 0.1 + 0.09 = 0.58.
  EXPECT_DOUBLE_EQ(c.confidence, 0.65 * 0.6 + 0.2 * 0.5 + 0.15 * 0.6);
  // Energy compares frame 3 with frame 5, the frames either side of the peak. It goes from 0.3 to
  // 1.2, a change of 0.9, and the expectation divides that by 1.5.
  EXPECT_DOUBLE_EQ(c.energy_delta, 0.9 / 1.5);
  // The low band falls from 1.5 to 0, yet the expected delta is a positive 1.0.
  EXPECT_DOUBLE_EQ(c.low_delta, 1.0);
  EXPECT_DOUBLE_EQ(c.vocal_delta, 0.75);  // not scaled
}

TEST(StructuralBoundaries, StopAtTwentyFourInTimeOrder) {
  std::vector<double> times, novelty;
  for (int k = 0; k < 40; ++k) {  // a peak every 5 s
    times.push_back(5.0 * k);
    novelty.push_back(0.0);
    times.push_back(5.0 * k + 1);
    novelty.push_back(0.9);
  }
  TrackAnalysis analysis;
  analysis.transition_feature_frames = frames_at(times, novelty);
  find_structural_boundaries(analysis);
  const auto& candidates = analysis.structural_boundary_candidates;
  // There are 40 peaks, 5 s apart so none merge, yet only kMaxStructuralBoundaries remain. The
  // expected times 1, 6, 11 and so on show the earliest are kept, in time order.
  ASSERT_EQ(candidates.size(), kMaxStructuralBoundaries);
  for (std::size_t k = 0; k < candidates.size(); ++k) EXPECT_EQ(candidates[k].time, 5.0 * k + 1);
}

}  // namespace
}  // namespace cadrel
