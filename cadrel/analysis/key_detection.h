// Chroma normalisation and key estimation from the chroma of the spectral
// frame pass, by plain dot products with the Krumhansl-Kessler key profiles.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cadrel {

// The 12 accumulators scaled to sum to 1; all zero when their sum is not
// positive.
std::array<double, 12> normalize_chroma(const std::array<double, 12>& accumulators);

struct KeyEstimate {
  std::string key;          // "<tonic> major" or "<tonic> minor"; empty when no key
  double confidence = 0.0;  // 0..1
};

// Scores the 24 major and minor keys against `chroma` and names the best.
// Names no key (empty text, confidence 0) when no spectral frame was accepted
// (`weight_total` not above 0) or the chroma is all zero: every key would tie
// and the name would say nothing about the music.
KeyEstimate detect_key(const std::array<double, 12>& chroma, double weight_total);

// The order in which key candidates rank: higher score first (IEEE total
// order), equal scores by name in descending byte order.
bool key_candidate_before(double score_a, std::string_view name_a, double score_b,
                          std::string_view name_b);

}  // namespace cadrel
