// Every setting of the transition engine in one record, with its built-in
// defaults and the checks create_engine runs before building an engine.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cadrel/error.h"

namespace cadrel {

// Which tempo both tracks are stretched to.
enum class TempoTarget : std::uint8_t {
  Incoming = 0,       // the incoming tempo, after the half/double-time correction
  Outgoing = 1,       // the outgoing tempo
  GeometricMean = 2,  // the geometric mean of both
  None = 3,           // no tempo matching
};

// Cutoffs and update rate of the strategy filters.
struct FilterSettings {
  std::uint64_t update_interval = 32;  // frames per coefficient update
  float bass_cut_hz = 180.0f;          // high-pass cutoff that removes the bass
  float lowpass_closed_hz = 400.0f;    // final low-pass cutoff of the filtered blend
  float lowpass_open_hz = 18000.0f;    // starting low-pass cutoff of the filtered blend
  float highpass_open_hz = 20.0f;      // high-pass cutoff that passes the bass
  float q = 0.70710677f;               // 1/sqrt(2) as a 32-bit float
};

// Weights of the nine sub-scores, in scoring order.
struct ScoringWeights {
  float beat_alignment = 1.0f;
  float phrase_alignment = 1.2f;
  float tempo_compatibility = 1.5f;
  float spectral_compatibility = 0.8f;
  float loudness_compatibility = 0.6f;
  float energy_flow = 1.0f;
  float transient_overlap = 0.7f;
  float bass_clash = 0.9f;
  float duration_preference = 0.5f;
};

struct TransitionConfig {
  std::vector<std::uint32_t> allowed_beat_lengths = {4, 8, 16, 32};  // beats, search order
  double min_duration = 1.5;                                         // s
  double max_duration = 16.0;                                        // s
  double outgoing_search_window = 45.0;  // s before the outgoing track's end
  double incoming_search_window = 45.0;  // s after the earliest incoming start
  double outgoing_tail_margin = 0.25;    // s left after the outgoing side
  double incoming_min_start = 0.0;       // s; negative acts as 0
  std::uint64_t max_anchors = 16;        // per side
  std::uint64_t max_candidates = 1024;
  std::optional<std::uint32_t> output_sample_rate;  // Hz; absent: the incoming track's rate
  float loudness_tolerance_db = 1.0f;
  float max_loudness_trim_db = 6.0f;
  float ceiling_dbfs = -0.5f;
  bool match_loudness = true;
  bool apply_ceiling = true;
  float preferred_ratio_deviation = 0.04f;
  float acceptable_ratio_deviation = 0.08f;
  float max_ratio_deviation = 0.12f;
  TempoTarget tempo_target = TempoTarget::Incoming;
  bool preserve_pitch = true;
  bool allow_half_double_time = true;
  std::uint64_t fft_size = 2048;  // samples per spectral-profile frame
  std::uint64_t hop_size = 512;   // samples between spectral-profile frames
  float bass_crossover_hz = 200.0f;
  float mid_crossover_hz = 2000.0f;
  float onset_threshold = 1.5f;  // standard deviations
  std::uint32_t bars_per_phrase = 4;
  FilterSettings filters;
  double short_fade_max_duration = 2.5;  // s
  std::uint32_t preferred_beats = 16;
  float bass_swap_low_share = 0.3f;
  float filtered_blend_threshold = 0.5f;
  ScoringWeights weights;
  bool allow_resampling = true;
  bool diagnostics = false;
};

// The built-in defaults with the caller's diagnostics flag.
TransitionConfig default_transition_config(bool diagnostics);

// The checks of create_engine, in order; the first failure is returned as
// UnsupportedConfiguration. Allocates nothing.
Result<void> validate_transition_config(const TransitionConfig& config);

}  // namespace cadrel
