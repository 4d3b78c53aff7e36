/*
 * Ranks all 24 major and minor keys by how well a normalised 12-bin chroma matches a rotated
 * probe-tone profile and names the best, with a confidence from its margin over the runner-up.
 * normalize_chroma prepares the input, profile_score gives each candidate's dot product, and
 * key_candidate_before fixes the order that detect_key sorts by.
 */
#include "cadrel/analysis/key_detection.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <vector>

#include "cadrel/format.h"

namespace cadrel {

namespace {

// Krumhansl-Kessler probe-tone profiles, from the tonic upward.
constexpr std::array<double, 12> kMajorProfile = {6.35, 2.23, 3.48, 2.33, 4.38, 4.09,
                                                  2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
constexpr std::array<double, 12> kMinorProfile = {6.33, 2.68, 3.52, 5.38, 2.60, 3.53,
                                                  2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
constexpr std::array<std::string_view, 12> kTonicNames = {
    "C", "C\u266F", "D", "E\u266D", "E", "F", "F\u266F", "G", "A\u266D", "A", "B\u266D", "B"};

double profile_score(const std::array<double, 12>& chroma, const std::array<double, 12>& profile,
                     std::size_t tonic) {
  double score = 0.0;
  // The profile is rotated so that its tonic entry meets chroma bin `tonic`: with tonic 2, bin 2
  // uses profile[0] and bin 1 uses profile[11]; adding 12 first keeps the unsigned subtraction
  // from wrapping.
  for (std::size_t i = 0; i < 12; ++i) score += chroma[i] * profile[(i + 12 - tonic) % 12];
  return score;
}

struct KeyCandidate {
  double score;
  std::string name;
};

}  // namespace

std::array<double, 12> normalize_chroma(const std::array<double, 12>& accumulators) {
  double sum = 0.0;
  for (double value : accumulators) sum += value;
  std::array<double, 12> chroma{};
  if (sum > 0.0)
    for (std::size_t i = 0; i < 12; ++i) chroma[i] = accumulators[i] / sum;
  return chroma;
}

bool key_candidate_before(double score_a, std::string_view name_a, double score_b,
                          std::string_view name_b) {
  // std::strong_order on doubles is the IEEE total order.
  const std::strong_ordering order = std::strong_order(score_a, score_b);
  // Only exactly equal scores fall through to the names, so the ranking is deterministic even on
  // ties.
  if (order != 0) return order > 0;
  return name_a > name_b;
}

KeyEstimate detect_key(const std::array<double, 12>& chroma, double weight_total) {
  KeyEstimate estimate;
  const bool any_pitch =
      std::any_of(chroma.begin(), chroma.end(), [](double v) { return v != 0.0; });
  // Written as a negation so that a NaN weight total also yields no key.
  if (!(weight_total > 0.0) || !any_pitch) return estimate;

  std::vector<KeyCandidate> candidates;
  candidates.reserve(24);
  for (std::size_t tonic = 0; tonic < 12; ++tonic) {
    candidates.push_back(
        {profile_score(chroma, kMajorProfile, tonic), format_text("{} major", kTonicNames[tonic])});
    candidates.push_back(
        {profile_score(chroma, kMinorProfile, tonic), format_text("{} minor", kTonicNames[tonic])});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const KeyCandidate& a, const KeyCandidate& b) {
                     return key_candidate_before(a.score, a.name, b.score, b.name);
                   });
  // Always 24 candidates here, so the runner-up exists.
  const double best = candidates[0].score;
  const double second = candidates[1].score;
  estimate.key = std::move(candidates[0].name);
  // Example: best 0.40, second 0.37 gives 4 * 0.03 / 0.40 = 0.3; the 0.01 floor keeps a tiny or
  // negative best score from blowing up the ratio.
  estimate.confidence =
      std::fmin(1.0, std::fmax(0.0, 4.0 * (best - second) / std::fmax(best, 0.01)));
  return estimate;
}

}  // namespace cadrel
