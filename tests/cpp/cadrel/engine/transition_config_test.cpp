/*
 * Tests the transition configuration. default_transition_config must hold the built-in values and
 * pass validation. create_engine must refuse an invalid configuration with an
 * UnsupportedConfiguration error naming the first rule broken. A created engine must start with a
 * Hann-windowed spectrum analyzer sized from fft_size and with empty working state. Each rule row
 * edits one or two fields of a fresh default, so the field under test is checked against otherwise
 * valid values, and engines are also checked to own separate FFT objects and to survive a move.
 */
#include "cadrel/engine/transition_config.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "cadrel/engine/transition_engine.h"

namespace cadrel {
namespace {

TEST(DefaultTransitionConfig, HoldsTheBuiltInDefaults) {
  const TransitionConfig config = default_transition_config(true);
  EXPECT_EQ(config.allowed_beat_lengths, (std::vector<std::uint32_t>{4, 8, 16, 32}));
  EXPECT_EQ(config.min_duration, 1.5);
  EXPECT_EQ(config.max_duration, 16.0);
  EXPECT_EQ(config.outgoing_search_window, 45.0);
  EXPECT_EQ(config.incoming_search_window, 45.0);
  EXPECT_EQ(config.outgoing_tail_margin, 0.25);
  EXPECT_EQ(config.incoming_min_start, 0.0);
  EXPECT_EQ(config.max_anchors, 16u);
  EXPECT_EQ(config.max_candidates, 1024u);
  EXPECT_FALSE(config.output_sample_rate.has_value());
  EXPECT_EQ(config.loudness_tolerance_db, 1.0f);
  EXPECT_EQ(config.max_loudness_trim_db, 6.0f);
  EXPECT_EQ(config.ceiling_dbfs, -0.5f);
  EXPECT_TRUE(config.match_loudness);
  EXPECT_TRUE(config.apply_ceiling);
  EXPECT_EQ(config.preferred_ratio_deviation, 0.04f);
  EXPECT_EQ(config.acceptable_ratio_deviation, 0.08f);
  EXPECT_EQ(config.max_ratio_deviation, 0.12f);
  EXPECT_EQ(config.tempo_target, TempoTarget::Incoming);
  EXPECT_TRUE(config.preserve_pitch);
  EXPECT_TRUE(config.allow_half_double_time);
  EXPECT_EQ(config.fft_size, 2048u);
  EXPECT_EQ(config.hop_size, 512u);
  EXPECT_EQ(config.bass_crossover_hz, 200.0f);
  EXPECT_EQ(config.mid_crossover_hz, 2000.0f);
  EXPECT_EQ(config.onset_threshold, 1.5f);
  EXPECT_EQ(config.bars_per_phrase, 4u);
  EXPECT_EQ(config.filters.update_interval, 32u);
  EXPECT_EQ(config.filters.bass_cut_hz, 180.0f);
  EXPECT_EQ(config.filters.lowpass_closed_hz, 400.0f);
  EXPECT_EQ(config.filters.lowpass_open_hz, 18000.0f);
  EXPECT_EQ(config.filters.highpass_open_hz, 20.0f);
  // The expected q is 1/√2 computed in double and then narrowed to float, the value an exact
  // comparison needs.
  EXPECT_EQ(config.filters.q, static_cast<float>(1.0 / std::sqrt(2.0)));
  EXPECT_EQ(config.short_fade_max_duration, 2.5);
  EXPECT_EQ(config.preferred_beats, 16u);
  EXPECT_EQ(config.bass_swap_low_share, 0.3f);
  EXPECT_EQ(config.filtered_blend_threshold, 0.5f);
  const ScoringWeights& w = config.weights;
  // Weights are compared in declaration order. Their defaults sum to 8.2, which matters for the
  // sum rule below.
  EXPECT_EQ(std::vector<float>({w.beat_alignment, w.phrase_alignment, w.tempo_compatibility,
                                w.spectral_compatibility, w.loudness_compatibility, w.energy_flow,
                                w.transient_overlap, w.bass_clash, w.duration_preference}),
            std::vector<float>({1.0f, 1.2f, 1.5f, 0.8f, 0.6f, 1.0f, 0.7f, 0.9f, 0.5f}));
  EXPECT_TRUE(config.allow_resampling);
  EXPECT_TRUE(config.diagnostics);
  // The argument sets diagnostics, and false turns it off.
  EXPECT_FALSE(default_transition_config(false).diagnostics);
  EXPECT_TRUE(validate_transition_config(config));
}

// One validation row: what labels it in test output, change edits a default configuration, and
// message is the expected error text without its prefix.
struct ConfigCase {
  const char* what;
  std::function<void(TransitionConfig&)> change;
  const char* message;  // nullptr: the configuration passes
};

// All weights are zero except bass_clash at −0.1, so the sum is −0.1 and the sum rule must fail.
void zero_weights_but_one_negative(TransitionConfig& c) {
  c.weights = ScoringWeights{0, 0, 0, 0, 0, 0, 0, 0, 0};
  c.weights.bass_clash = -0.1f;
}

// Rows probe both sides of each bound. fft_size 64 needs hop_size lowered too, since the default
// hop of 512 would exceed it. The fft limit 1048576 is 2^20, and hop_size may equal fft_size but
// not pass it. A mid crossover of 200 Hz equals the default bass crossover, so it is not above it.
// NaN fails the positive checks because every comparison with NaN is false.
const ConfigCase kConfigCases[] = {
    {"fft 48", [](auto& c) { c.fft_size = 48; }, "fft_size must be a power of two >= 64, got 48"},
    {"fft 96", [](auto& c) { c.fft_size = 96; }, "fft_size must be a power of two >= 64, got 96"},
    {"fft 0", [](auto& c) { c.fft_size = 0; }, "fft_size must be a power of two >= 64, got 0"},
    {"fft 64",
     [](auto& c) {
       c.fft_size = 64;
       c.hop_size = 64;
     },
     nullptr},
    {"fft beyond any frame", [](auto& c) { c.fft_size = std::uint64_t{1} << 40; },
     "fft_size must be at most 1048576, got 1099511627776"},
    {"hop 0", [](auto& c) { c.hop_size = 0; }, "hop_size must be in 1..=2048, got 0"},
    {"hop above fft", [](auto& c) { c.hop_size = 2049; }, "hop_size must be in 1..=2048, got 2049"},
    {"hop = fft", [](auto& c) { c.hop_size = 2048; }, nullptr},
    {"bass 0", [](auto& c) { c.bass_crossover_hz = 0; },
     "bass_crossover_hz must be positive and below mid_crossover_hz"},
    {"mid = bass", [](auto& c) { c.mid_crossover_hz = 200; },
     "bass_crossover_hz must be positive and below mid_crossover_hz"},
    {"bass NaN", [](auto& c) { c.bass_crossover_hz = NAN; },
     "bass_crossover_hz must be positive and below mid_crossover_hz"},
    {"bars 0", [](auto& c) { c.bars_per_phrase = 0; }, "bars_per_phrase must be non-zero"},
    {"min = max", [](auto& c) { c.min_duration = 16.0; },
     "require 0 < min_duration < max_duration"},
    {"min 0", [](auto& c) { c.min_duration = 0.0; }, "require 0 < min_duration < max_duration"},
    {"lengths with 0",
     [](auto& c) {
       c.allowed_beat_lengths = {8, 0, 16};
     },
     "allowed_beat_lengths must be non-empty and contain no zeroes"},
    {"lengths empty", [](auto& c) { c.allowed_beat_lengths.clear(); },
     "allowed_beat_lengths must be non-empty and contain no zeroes"},
    {"anchors 0", [](auto& c) { c.max_anchors = 0; },
     "max_anchors and max_candidates must be non-zero"},
    {"candidates 0", [](auto& c) { c.max_candidates = 0; },
     "max_anchors and max_candidates must be non-zero"},
    {"incoming window 0", [](auto& c) { c.incoming_search_window = 0; },
     "search windows must be positive"},
    {"outgoing window NaN", [](auto& c) { c.outgoing_search_window = NAN; },
     "search windows must be positive"},
    {"deviations all 0.5",
     [](auto& c) {
       // Equal deviations pass, since the ordering allows preferred = acceptable = max.
       c.preferred_ratio_deviation = c.acceptable_ratio_deviation = c.max_ratio_deviation = 0.5f;
     },
     nullptr},
    {"max deviation 1", [](auto& c) { c.max_ratio_deviation = 1.0f; },
     "require 0 < preferred <= acceptable <= max ratio deviation < 1"},
    {"preferred above acceptable", [](auto& c) { c.preferred_ratio_deviation = 0.09f; },
     "require 0 < preferred <= acceptable <= max ratio deviation < 1"},
    {"preferred 0", [](auto& c) { c.preferred_ratio_deviation = 0.0f; },
     "require 0 < preferred <= acceptable <= max ratio deviation < 1"},
    {"update interval 0", [](auto& c) { c.filters.update_interval = 0; },
     "filters.update_interval must be non-zero"},
    {"q 0", [](auto& c) { c.filters.q = 0.0f; }, "filters.q must be positive"},
    {"q NaN", [](auto& c) { c.filters.q = NAN; }, "filters.q must be positive"},
    {"weights negative sum", zero_weights_but_one_negative,
     "scoring weights must sum to a positive value"},
    {"weights negative members, positive sum",
     [](auto& c) {
       // Negative members are allowed while the sum stays positive: 8.2 − 2 − 2.9 = 3.3.
       c.weights.beat_alignment = -1.0f;
       c.weights.bass_clash = -2.0f;
     },
     nullptr},
    {"rate 7999", [](auto& c) { c.output_sample_rate = 7999; },
     "output_sample_rate must be at least 8000 Hz"},
    {"rate 8000", [](auto& c) { c.output_sample_rate = 8000; }, nullptr},
    {"first failure wins",
     [](auto& c) {
       // Both fft_size and bars_per_phrase are invalid, yet only the fft_size message is expected.
       // The fft check therefore runs before the bars check.
       c.fft_size = 100;
       c.bars_per_phrase = 0;
     },
     "fft_size must be a power of two >= 64, got 100"},
};

TEST(CreateEngine, RunsTheChecksInOrder) {
  for (const ConfigCase& row : kConfigCases) {
    SCOPED_TRACE(row.what);
    // Diagnostics are off in every row, so rows differ only in their own edits.
    TransitionConfig config = default_transition_config(false);
    row.change(config);
    auto engine = create_engine(std::move(config));
    if (row.message == nullptr) {
      EXPECT_TRUE(engine);
      continue;
    }
    ASSERT_FALSE(engine);
    EXPECT_EQ(engine.error().kind(), CadrelError::Kind::UnsupportedConfiguration);
    EXPECT_EQ(engine.error().message(), std::string("unsupported configuration: ") + row.message);
  }
}

TEST(CreateEngine, BuildsTheAnalyzerAndEmptyWorkingState) {
  auto engine = create_engine(default_transition_config(false));
  ASSERT_TRUE(engine);
  const SpectrumAnalyzer& analyzer = engine->analyzer;
  // The window has fft_size points: 0 at 0, 1 at 1024 and 0.5 at 512, the values of a periodic
  // Hann window.
  ASSERT_EQ(analyzer.window.size(), 2048u);
  EXPECT_EQ(analyzer.window[0], 0.0f);
  EXPECT_EQ(analyzer.window[1024], 1.0f);
  EXPECT_NEAR(analyzer.window[512], 0.5f, 1e-6f);
  EXPECT_EQ(analyzer.window[1], analyzer.window[2047]);  // periodic: symmetric about 1024
  EXPECT_EQ(analyzer.input.size(), 2048u);
  // A real FFT of 2048 points has 2048 / 2 + 1 = 1025 bins, and both magnitude arrays start at
  // zero.
  EXPECT_EQ(analyzer.spectrum.size(), 1025u);
  EXPECT_EQ(analyzer.magnitudes, std::vector<float>(1025, 0.0f));
  EXPECT_EQ(analyzer.previous_magnitudes, std::vector<float>(1025, 0.0f));
  EXPECT_EQ(analyzer.fft_size, 2048u);
  EXPECT_EQ(analyzer.hop_size, 512u);
  EXPECT_TRUE(analyzer.mono.empty());
  ASSERT_NE(analyzer.fft, nullptr);
  // A use_count of 1 shows the engine is the only owner of its FFT object.
  EXPECT_EQ(analyzer.fft.use_count(), 1);
  EXPECT_TRUE(engine->gain_curves.curve.empty());
  EXPECT_TRUE(engine->gain_curves.scratch.empty());
  // No stretcher slot exists right after creation.
  EXPECT_FALSE(engine->stretcher.has_value());
  EXPECT_EQ(engine->config.fft_size, 2048u);
}

TEST(CreateEngine, EnginesAreIndependentAndMovable) {
  auto first = create_engine(default_transition_config(false));
  TransitionConfig small = default_transition_config(true);
  small.fft_size = 64;
  small.hop_size = 16;
  auto second = create_engine(std::move(small));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Different FFT pointers show the two engines share no transform object.
  EXPECT_NE(first->analyzer.fft, second->analyzer.fft);
  TransitionEngine moved = std::move(*second);
  // After the move, the engine keeps the 64-point window and the diagnostics setting of the
  // configuration it was built from.
  EXPECT_EQ(moved.analyzer.window.size(), 64u);
  EXPECT_TRUE(moved.config.diagnostics);
}

}  // namespace
}  // namespace cadrel
