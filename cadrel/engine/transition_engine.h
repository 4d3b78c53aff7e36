// The transition engine of one render job: its validated configuration and
// the working state every stage of the job reuses.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cadrel/analysis/spectrum_analyzer.h"
#include "cadrel/dsp/gain_curve_buffers.h"
#include "cadrel/engine/time_stretcher.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/error.h"

namespace cadrel {

// The cached time-stretcher with its interleaved buffers. Member order makes
// the stretcher go before its two vectors.
struct StretcherSlot {
  std::vector<float> input;   // interleaved
  std::vector<float> output;  // interleaved
  TimeStretcherHandle stretcher{nullptr, nullptr};
  std::uint32_t channels = 0;                // channel count the instance processes
  std::uint32_t configured_channels = 0;     // channel count it was created for
  std::uint32_t configured_sample_rate = 0;  // Hz it was created for
};

struct TransitionEngine {
  TransitionConfig config;
  SpectrumAnalyzer analyzer;
  GainCurveBuffers gain_curves;
  std::optional<StretcherSlot> stretcher;  // absent until the first render

  TransitionEngine(TransitionConfig config, SpectrumAnalyzer analyzer);
  TransitionEngine(TransitionEngine&&) = default;
  TransitionEngine& operator=(TransitionEngine&&) = default;
  // Releases the beat-length list, the analyzer, the stretcher slot and the
  // gain-curve vectors, in this order.
  ~TransitionEngine();
};

// Checks the configuration (validate_transition_config) and builds the engine
// around it. On failure nothing but the configuration was built.
Result<TransitionEngine> create_engine(TransitionConfig config);

}  // namespace cadrel
