/*
 * Tests the two structure steps on a TrackAnalysis, which the unit tests call in this order.
 * First, build_transition_feature_frames turns the energy, band and vocal curves and a flux series
 * into one feature frame per energy point, with novelty, stability and transient density. Then
 * find_structural_boundaries picks novelty peaks from those frames, merges close ones, snaps them
 * to downbeats and keeps at most kMaxStructuralBoundaries. A synthetic 92 s song and a silent
 * track run the whole analyze_track pipeline, and their tests check tempo, downbeats, intro and
 * outro times, mix candidates, phrases, feature frames and boundary candidates together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cadrel/analysis/structural_boundaries.h"
#include "cadrel/analysis/track_analysis.h"
#include "cadrel/analysis/transition_features.h"

namespace cadrel {
namespace {

// An analysis whose energy curve lies every `step` seconds with the given
// energies, band curves equal to it and no vocals unless set.
TrackAnalysis curve_of(const std::vector<double>& energies, double step = 1.0) {
  TrackAnalysis analysis;
  for (std::size_t i = 0; i < energies.size(); ++i) {
    // Each point goes into all four curves, so energy, low, mid and high agree unless a test
    // overrides one.
    const EnergyPoint point{static_cast<double>(i) * step, energies[i]};
    analysis.energy_curve.push_back(point);
    analysis.low_energy_curve.push_back(point);
    analysis.mid_energy_curve.push_back(point);
    analysis.high_energy_curve.push_back(point);
    analysis.vocal_activity_mask.push_back(0.0);
  }
  return analysis;
}

TEST(TransitionFeatureFrames, OnePointIsStillAndTwoHaveNoBoundary) {
  TrackAnalysis one = curve_of({0.8});
  build_transition_feature_frames({}, one);
  find_structural_boundaries(one);
  // A single point has nothing to compare against, so its novelty is 0 and its stability is 1.
  ASSERT_EQ(one.transition_feature_frames.size(), 1u);
  EXPECT_EQ(one.transition_feature_frames[0].novelty, 0.0);
  EXPECT_EQ(one.transition_feature_frames[0].stability, 1.0);
  EXPECT_TRUE(one.structural_boundary_candidates.empty());

  TrackAnalysis two = curve_of({0.0, 1.5});
  build_transition_feature_frames({}, two);
  find_structural_boundaries(two);
  ASSERT_EQ(two.transition_feature_frames.size(), 2u);
  // With two points both are end points, and an end is never a peak, so no boundary is found.
  EXPECT_TRUE(two.structural_boundary_candidates.empty());

  TrackAnalysis none;
  // An empty curve gives no frames and no candidates.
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
    // Novelty is 1 on both sides of the step and 0 one point further out, so it reacts only to
    // differences with the adjacent points.
    EXPECT_DOUBLE_EQ(f[i].novelty, novelty[i]) << i;
    EXPECT_EQ(f[i].time, static_cast<double>(i));
    // curve_of copies the energy into each band curve, so these frame fields match.
    EXPECT_EQ(f[i].energy, f[i].low);
    EXPECT_EQ(f[i].mid, f[i].energy);
    EXPECT_EQ(f[i].vocal, i >= 3 ? 1.0 : 0.0);
  }
  // Point 2: window 0..4 holds 0, 0, 0, 1.5, 1.5 (mean 0.6, deviation sum
  // 3.6, 2.4 once scaled), vocals 0, 0, 0, 1, 1 (mean 0.4, sum 2.4).
  const double spread = 0.55 * 2.4 / 5 + 0.25 * 2.4 / 5 + 0.2 * 2.4 / 5;
  // Stability is 1 minus the weighted mean absolute deviation over the five points centred on the
  // frame, cut off at the ends. The weights sum to 1, so equal spreads of 2.4 / 5 give 1 − 0.48 =
  // 0.52.
  EXPECT_DOUBLE_EQ(f[2].stability, 1 - spread);
  // Point 0: window 0..2 is flat.
  EXPECT_EQ(f[0].stability, 1.0);
}

TEST(TransitionFeatureFrames, MissingBandValuesFallBack) {
  TrackAnalysis analysis = curve_of({0.5, 0.7, 0.9});
  analysis.low_energy_curve.resize(1);
  analysis.mid_energy_curve.resize(1);
  analysis.high_energy_curve.clear();
  analysis.vocal_activity_mask = {0.3};
  // Low has one point, mid one, high none and the vocal mask one value. So points 1 and 2 lack
  // low, mid and vocal values, and every point lacks a high value.
  build_transition_feature_frames({}, analysis);
  const auto& f = analysis.transition_feature_frames;
  ASSERT_EQ(f.size(), 3u);
  // A missing low or vocal value becomes 0, while a missing mid or high value takes the energy of
  // the point.
  EXPECT_EQ(f[2].low, 0.0);
  EXPECT_EQ(f[2].vocal, 0.0);
  EXPECT_EQ(f[2].mid, 0.9);   // the point's energy
  EXPECT_EQ(f[0].high, 0.5);  // the point's energy
  EXPECT_EQ(f[0].vocal, 0.3);
}

TEST(TransitionFeatureFrames, TransientDensityIsTheNearestFluxOnAudiblePoints) {
  // Points at 0, 1, 2, 3, 4 s; point 2 at energy 0.1 exactly.
  TrackAnalysis analysis = curve_of({0.5, 0.5, 0.1, 0.5, 0.5});
  // The flux times sit between the energy points. The expected values follow the forward search
  // tested for nearest_series_index, where a tie keeps the earlier entry.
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

  TrackAnalysis no_flux = curve_of({0.5, 1.0, 1.5});
  // Without a flux series every transient density is 0.
  build_transition_feature_frames({}, no_flux);
  for (const auto& frame : no_flux.transition_feature_frames)
    EXPECT_EQ(frame.transient_density, 0.0);
}

// Feature frames at the given times with the given novelty, everything
// else 0 and stability 1.
std::vector<TransitionFeatureFrame> frames_at(const std::vector<double>& times,
                                              const std::vector<double>& novelty) {
  // novelty[i] is read for each time, so the two vectors must have the same length.
  std::vector<TransitionFeatureFrame> frames(times.size());
  for (std::size_t i = 0; i < times.size(); ++i) {
    frames[i].time = times[i];
    frames[i].novelty = novelty[i];
    frames[i].stability = 1.0;
  }
  return frames;
}

// Extracts the snapped times so that a whole candidate list can be compared at once.
std::vector<double> times_of(const std::vector<StructuralBoundaryCandidate>& candidates) {
  std::vector<double> times;
  for (const auto& candidate : candidates) times.push_back(candidate.time);
  return times;
}

// A peak needs novelty of at least 0.14 and no neighbour above it, and end frames never qualify.
TEST(StructuralBoundaries, PeaksReachTheFloorAndTheirNeighbours) {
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
  // The frames lie 1 s apart, well inside the 4 s merge gap, so the plateau's three passing points
  // collapse into the first.
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    std::vector<double> times;
    for (std::size_t i = 0; i < row.novelty.size(); ++i) times.push_back(static_cast<double>(i));
    analysis.transition_feature_frames = frames_at(times, row.novelty);
    find_structural_boundaries(analysis);
    EXPECT_EQ(times_of(analysis.structural_boundary_candidates), row.times) << row.name;
  }
}

// Peaks less than 4 s apart keep only the one with higher novelty, or the earlier one on a tie. A
// gap of exactly 4 s keeps both.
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
    // Zero-novelty frames half a second on either side give the second peak its own neighbours,
    // whatever its time.
    analysis.transition_feature_frames =
        frames_at({0.0, 1.0, 2.0, row.second_time - 0.5, row.second_time, row.second_time + 0.5},
                  {0.0, row.first_novelty, 0.0, 0.0, row.second_novelty, 0.0});
    find_structural_boundaries(analysis);
    const auto& candidates = analysis.structural_boundary_candidates;
    EXPECT_EQ(times_of(candidates), row.times) << row.name;
    if (candidates.size() == 1) {
      // The merged candidate keeps the stronger peak's novelty.
      EXPECT_EQ(candidates[0].novelty_peak, std::max(row.first_novelty, row.second_novelty))
          << row.name;
    }
  }
}

// A candidate within tolerance moves to the nearest downbeat, and a distance equal to the
// tolerance still snaps. The tolerance is the beat interval, or 0.25 s when the interval is 0.
TEST(StructuralBoundaries, SnapToADownbeatWithinABeat) {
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
  for (const auto& row : rows) {
    TrackAnalysis analysis;
    analysis.beat_interval = row.beat_interval;
    analysis.downbeats = row.downbeats;
    // A lone 0.5 peak between zero frames 1 s away gives exactly one candidate, observed at the
    // middle time.
    analysis.transition_feature_frames =
        frames_at({row.observed - 1, row.observed, row.observed + 1}, {0, 0.5, 0});
    find_structural_boundaries(analysis);
    ASSERT_EQ(analysis.structural_boundary_candidates.size(), 1u) << row.name;
    const auto& candidate = analysis.structural_boundary_candidates[0];
    EXPECT_EQ(candidate.observed_time, row.observed) << row.name;
    EXPECT_DOUBLE_EQ(candidate.time, row.time) << row.name;
    // downbeat_distance is measured from the observed time even when the time is not snapped; with
    // no downbeats it is 0.
    EXPECT_NEAR(candidate.downbeat_distance, row.distance, 1e-12) << row.name;
  }
}

TEST(StructuralBoundaries, CandidateFieldsFromTheFramesAroundThePeak) {
  TrackAnalysis analysis;
  analysis.beat_confidence = 0.5;
  analysis.transition_feature_frames = frames_at({0, 1, 2, 3, 4, 5, 6}, {0, 0, 0, 0, 0.6, 0, 0});
  auto& f = analysis.transition_feature_frames;
  const double stability[] = {0.2, 0.4, 0.6, 0.8, 0.1, 0.5, 0.7};
  for (std::size_t i = 0; i < f.size(); ++i) f[i].stability = stability[i];
  // Frames 3 and 5, directly before and after the peak at frame 4, supply the energy, low and
  // vocal deltas.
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
  // Confidence weights three inputs by 0.65, 0.2 and 0.15. Here they are 0.6, 0.5 and 0.6, so 0.39
  // + 0.1 + 0.09 = 0.58.
  EXPECT_DOUBLE_EQ(c.confidence, 0.65 * 0.6 + 0.2 * 0.5 + 0.15 * 0.6);
  // Energy rises by 0.9 (0.3 to 1.2), and the delta is that rise divided by 1.5, giving 0.6. Low
  // drops by 1.5 (1.5 to 0) and reports a positive 1.0.
  EXPECT_DOUBLE_EQ(c.energy_delta, 0.9 / 1.5);
  EXPECT_DOUBLE_EQ(c.low_delta, 1.0);
  EXPECT_DOUBLE_EQ(c.vocal_delta, 0.75);  // not scaled
}

// Forty equal peaks 5 s apart give 39 candidates, because the last frame is an end. Only the first
// kMaxStructuralBoundaries in time order remain.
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
  ASSERT_EQ(candidates.size(), kMaxStructuralBoundaries);
  for (std::size_t k = 0; k < candidates.size(); ++k) EXPECT_EQ(candidates[k].time, 5.0 * k + 1);
}

// A 92 s track at 120 bpm whose bars start at 0.5 + 2k s: a quiet intro to
// 16.5 s, the body to 32.5 s, a breakdown to 48.5 s, the body again to
// 72.5 s, then an outro that fades from 0.4 to silence at 88.5 s.
constexpr double kRate = 44100;
constexpr double kTwoPi = 6.283185307179586;
// The first kick. Beats are every 0.5 s and bars every 2 s from here, so bars start at 0.5 + 2k s.
constexpr double kFirstBar = 0.5;

// The outro gain falls linearly from 0.4 at 72.5 s to 0 at 88.5 s, over 16 s.
double section_gain(double t) {
  if (t < kFirstBar) return 0.0;
  if (t < 16.5) return 0.3;
  if (t < 32.5) return 1.0;
  if (t < 48.5) return 0.3;
  if (t < 72.5) return 1.0;
  if (t < 88.5) return 0.4 * (88.5 - t) / 16.0;
  return 0.0;
}

// Builds 92 s at 44100 Hz: a kick on every 0.5 s beat, a 3 kHz click and a held three-note pad,
// all scaled by the section gain.
std::vector<float> song_form_track() {
  const double seconds = 92.0;
  std::vector<float> out(static_cast<std::size_t>(seconds * kRate), 0.0f);
  const double beat = 0.5;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double gain = section_gain(t);
    if (gain == 0.0) continue;
    // Time since the last beat, and whether this beat opens a 4-beat bar, both counted from the
    // first kick.
    const double since_beat = std::fmod(t - kFirstBar, beat);
    const bool bar_start = std::fmod(t - kFirstBar, 4 * beat) < beat;
    // The 55 Hz kick decays with a 0.05 s time constant and is louder on bar starts, 0.9 against
    // 0.5.
    const double kick = (bar_start ? 0.9 : 0.5) * std::exp(-since_beat / 0.05) *
                        std::sin(kTwoPi * 55.0 * since_beat);
    // A short 3 kHz click with a 4 ms decay adds a sharp attack at each beat.
    const double click =
        0.3 * std::exp(-since_beat / 0.004) * std::sin(kTwoPi * 3000.0 * since_beat);
    // Three steady sines at 220, 277.18 and 329.63 Hz sound between the beats.
    const double pad = 0.08 * (std::sin(kTwoPi * 220.0 * t) + std::sin(kTwoPi * 277.18 * t) +
                               std::sin(kTwoPi * 329.63 * t));
    out[i] = static_cast<float>(gain * (kick + click + pad));
  }
  return out;
}

// Analyses the song once and shares the result across the SongForm tests. If the analysis fails,
// the result is an empty record, so those tests fail on their checks.
const TrackAnalysis& song_form_analysis() {
  static const TrackAnalysis analysis = [] {
    AnalysisFrontends frontends = AnalysisFrontends::create();
    auto result = analyze_track(song_form_track(), kRate, 0, frontends);
    return result ? *result : TrackAnalysis{};
  }();
  return analysis;
}

// Exact comparison: the time must be one of the downbeat values itself.
bool is_downbeat(const TrackAnalysis& a, double t) {
  return std::find(a.downbeats.begin(), a.downbeats.end(), t) != a.downbeats.end();
}

// Needs at least one downbeat. On equal distances the earlier downbeat wins, because only a
// strictly closer one replaces it.
double nearest_downbeat_to(const TrackAnalysis& a, double t) {
  double best = a.downbeats.front();
  for (double d : a.downbeats)
    if (std::abs(d - t) < std::abs(best - t)) best = d;
  return best;
}

// The tempo and bars the later stages build on.
TEST(SongForm, IsTrackedAt120BpmWithBarsAtTheKicks) {
  const TrackAnalysis& a = song_form_analysis();
  EXPECT_NEAR(a.bpm, 120.0, 0.05);
  ASSERT_GT(a.downbeats.size(), 40u);
  EXPECT_NEAR(a.downbeats.front(), kFirstBar, 0.01);
  EXPECT_NEAR(a.content_end_time, 87.25, 0.5);
}

TEST(SongForm, IntroEndsAndMixInComeOnTheBarWhereTheBodyStarts) {
  const TrackAnalysis& a = song_form_analysis();
  ASSERT_FALSE(a.downbeats.empty());
  const double body = nearest_downbeat_to(a, 16.5);
  EXPECT_NEAR(body, 16.5, 0.01);
  // Intro end and mix-in are compared exactly with the downbeat value.
  EXPECT_EQ(a.intro_end_time, body);
  EXPECT_EQ(a.mix_in_time, body);
  ASSERT_EQ(a.mix_in_candidates.size(), 2u);
  EXPECT_EQ(a.mix_in_candidates[0].type, "pickup");
  EXPECT_EQ(a.mix_in_candidates[0].time, a.audible_start_time);
  EXPECT_EQ(a.mix_in_candidates[0].score, 0.8);
  EXPECT_EQ(a.mix_in_candidates[1].type, "intro_drop");
  EXPECT_EQ(a.mix_in_candidates[1].time, body);
  EXPECT_EQ(a.mix_in_candidates[1].score, 0.9);
  EXPECT_GT(a.mix_in_confidence, 0.5);
  EXPECT_LE(a.mix_in_confidence, 1.0);
}

// The scan takes the first bar whose next 4 s are mostly below the body's
// level: at or up to one bar before the fade at 72.5 s.
TEST(SongForm, OutroStartsOnABarAtTheFade) {
  const TrackAnalysis& a = song_form_analysis();
  EXPECT_TRUE(is_downbeat(a, a.outro_start_time)) << a.outro_start_time;
  EXPECT_GT(a.outro_start_time, 68.4);
  EXPECT_LT(a.outro_start_time, 72.6);
  EXPECT_EQ(a.mix_out_time, a.content_end_time);  // a fade, no cliff
  ASSERT_EQ(a.mix_out_candidates.size(), 2u);
  EXPECT_EQ(a.mix_out_candidates[0].type, "outro_start");
  EXPECT_EQ(a.mix_out_candidates[0].time, a.outro_start_time);
  EXPECT_EQ(a.mix_out_candidates[0].score, 0.9);
  EXPECT_EQ(a.mix_out_candidates[1].type, "content_end");
  EXPECT_EQ(a.mix_out_candidates[1].time, a.content_end_time);
  EXPECT_EQ(a.mix_out_candidates[1].score, 0.75);
  EXPECT_EQ(a.meter.beats_per_bar, 4u);
  EXPECT_EQ(a.meter.source, "assumed-4-4");
}

// 32 beats of 0.5 s is 16 s, so phrase boundaries follow a 16 s grid from the first downbeat. The
// intro end and outro start are added, and the list ends at the content end.
TEST(SongForm, PhrasesFollowTheThirtyTwoBeatGridAndTheSections) {
  const TrackAnalysis& a = song_form_analysis();
  ASSERT_FALSE(a.downbeats.empty());
  const std::vector<double>& b = a.phrase_boundaries;
  ASSERT_GE(b.size(), 2u);
  EXPECT_EQ(b.front(), a.downbeats.front());
  // Boundaries stay in order, and no two are closer than 0.05 s.
  for (std::size_t k = 1; k < b.size(); ++k) EXPECT_GE(b[k] - b[k - 1], 0.05) << k;
  const double span = 32 * a.beat_interval;
  const auto on_list = [&](double t) {
    return std::any_of(b.begin(), b.end(), [t](double x) { return std::abs(x - t) < 0.05; });
  };
  // Each 32-beat step before the content end must appear in the list to within 0.05 s.
  for (double x = b.front() + span; x < a.content_end_time; x += span) EXPECT_TRUE(on_list(x)) << x;
  EXPECT_TRUE(on_list(a.intro_end_time));
  EXPECT_TRUE(on_list(a.outro_start_time));
  EXPECT_EQ(b.back(), a.content_end_time);

  // Each pair of neighbouring boundaries makes one phrase, so phrase k runs from boundary k to
  // boundary k + 1.
  ASSERT_EQ(a.phrases.size(), b.size() - 1);
  const auto type_at = [&](double t) -> std::string {
    for (const Phrase& p : a.phrases)
      if (p.start <= t && t < p.end) return p.type;
    return "";
  };
  // The sample times lie inside each section, away from the edges at 16.5, 32.5, 48.5 and 72.5 s.
  EXPECT_EQ(type_at(8.0), "intro");
  EXPECT_EQ(type_at(24.0), "body");
  EXPECT_EQ(type_at(40.0), "breakdown");
  EXPECT_EQ(type_at(56.0), "body");
  EXPECT_EQ(type_at(76.0), "outro");
  EXPECT_EQ(type_at(86.0), "outro");
  for (std::size_t k = 0; k < a.phrases.size(); ++k) {
    EXPECT_EQ(a.phrases[k].start, b[k]);
    EXPECT_EQ(a.phrases[k].end, b[k + 1]);
    EXPECT_GE(a.phrases[k].confidence, 0.0);
    EXPECT_LE(a.phrases[k].confidence, 1.0);
  }
}

TEST(SongForm, FeatureFramesLieOnTheEnergyCurve) {
  const TrackAnalysis& a = song_form_analysis();
  const auto& f = a.transition_feature_frames;
  ASSERT_EQ(f.size(), a.energy_curve.size());
  ASSERT_EQ(f.size(), 184u);  // 368 blocks at a step of 2
  for (std::size_t i = 0; i < f.size(); ++i) {
    // The frames lie every 0.5 s, the energy curve's step for this track.
    EXPECT_EQ(f[i].time, 0.5 * static_cast<double>(i));
    EXPECT_EQ(f[i].energy, a.energy_curve[i].energy);
    EXPECT_EQ(f[i].low, a.low_energy_curve[i].energy);
    EXPECT_EQ(f[i].mid, a.mid_energy_curve[i].energy);
    EXPECT_EQ(f[i].high, a.high_energy_curve[i].energy);
    EXPECT_EQ(f[i].vocal, a.vocal_activity_mask[i]);
    for (double v : {f[i].novelty, f[i].stability, f[i].transient_density}) {
      EXPECT_GE(v, 0.0) << i;
      EXPECT_LE(v, 1.0) << i;
    }
    // As in the unit test, at an energy of 0.1 or below the transient density is 0.
    if (f[i].energy <= 0.1) {
      EXPECT_EQ(f[i].transient_density, 0.0) << i;
    }
  }
}

TEST(SongForm, BoundaryCandidatesMarkTheSectionChanges) {
  const TrackAnalysis& a = song_form_analysis();
  const auto& c = a.structural_boundary_candidates;
  ASSERT_FALSE(c.empty());
  ASSERT_FALSE(a.downbeats.empty());
  EXPECT_LE(c.size(), kMaxStructuralBoundaries);
  // The snap tolerance is one beat, but never less than 0.25 s.
  const double tolerance = std::max(a.beat_interval, 0.25);
  for (std::size_t k = 0; k < c.size(); ++k) {
    if (k > 0) {
      EXPECT_GE(c[k].time - c[k - 1].time, 4.0) << k;
    }
    EXPECT_EQ(c[k].source, "detected-change");
    EXPECT_GE(c[k].novelty_peak, 0.14);
    EXPECT_GE(c[k].confidence, 0.0);
    EXPECT_LE(c[k].confidence, 1.0);
    // Observed on the frame grid; placed on the nearest bar when within a beat.
    EXPECT_EQ(std::fmod(c[k].observed_time, 0.5), 0.0);
    const double bar = nearest_downbeat_to(a, c[k].observed_time);
    // The distance runs from the observed time to the nearest downbeat. The time is that downbeat
    // only when the distance fits the tolerance.
    EXPECT_DOUBLE_EQ(c[k].downbeat_distance, std::abs(bar - c[k].observed_time));
    EXPECT_EQ(c[k].time, c[k].downbeat_distance <= tolerance ? bar : c[k].observed_time);
  }
  // Each section change, taken at its nearest downbeat, must have a candidate exactly there.
  for (double change : {16.5, 32.5, 48.5, 72.5}) {
    const bool found = std::any_of(c.begin(), c.end(), [&](const StructuralBoundaryCandidate& x) {
      return std::abs(x.time - nearest_downbeat_to(a, change)) < 1e-9;
    });
    EXPECT_TRUE(found) << change;
  }
}

// Ten seconds of silence: the content ends at 0, so the intro end, the outro
// start and the mix-in all collapse onto the start, a lone boundary makes no
// phrase, and the flat energy curve changes nowhere.
TEST(SilentTrack, HasNoStructure) {
  AnalysisFrontends frontends = AnalysisFrontends::create();
  // 441000 samples is 10 s at 44100 Hz.
  auto result = analyze_track(std::vector<float>(441000, 0.0f), 44100, 0, frontends);
  ASSERT_TRUE(result) << result.error().message();
  const TrackAnalysis& a = *result;
  ASSERT_EQ(a.content_end_time, 0.0);
  EXPECT_EQ(a.intro_end_time, 0.0);
  EXPECT_EQ(a.outro_start_time, 0.0);
  EXPECT_EQ(a.phrase_boundaries, (std::vector<double>{0.0}));
  EXPECT_TRUE(a.phrases.empty());
  EXPECT_EQ(a.mix_in_time, 0.0);
  // With only the pickup candidate, the mix-in confidence is 0.65 × beat confidence.
  EXPECT_DOUBLE_EQ(a.mix_in_confidence, 0.65 * a.beat_confidence);
  ASSERT_EQ(a.mix_in_candidates.size(), 1u);
  EXPECT_EQ(a.mix_in_candidates[0].type, "pickup");
  ASSERT_EQ(a.mix_out_candidates.size(), 2u);
  EXPECT_EQ(a.mix_out_candidates[0].type, "outro_start");
  EXPECT_EQ(a.mix_out_candidates[1].type, "content_end");
  // One frame per energy point, and the flat silent curve gives novelty 0, stability 1 and
  // transient density 0 on every frame.
  ASSERT_EQ(a.transition_feature_frames.size(), 40u);
  for (const auto& frame : a.transition_feature_frames) {
    EXPECT_EQ(frame.novelty, 0.0);
    EXPECT_EQ(frame.stability, 1.0);
    EXPECT_EQ(frame.transient_density, 0.0);
  }
  EXPECT_TRUE(a.structural_boundary_candidates.empty());
}

}  // namespace
}  // namespace cadrel
