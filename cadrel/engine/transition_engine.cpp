/*
 * Validates a configuration, creates the spectrum analyzer for its FFT and hop sizes, and builds
 * the engine from both; the destructor then empties the members in a fixed order.
 */
#include "cadrel/engine/transition_engine.h"

#include <utility>

namespace cadrel {

TransitionEngine::TransitionEngine(TransitionConfig config, SpectrumAnalyzer analyzer)
    : config(std::move(config)), analyzer(std::move(analyzer)) {}

TransitionEngine::~TransitionEngine() {
  config.allowed_beat_lengths = {};
  { SpectrumAnalyzer released = std::move(analyzer); }  // plan reference, then buffers
  stretcher.reset();
  gain_curves.curve = {};
  gain_curves.scratch = {};
}

Result<TransitionEngine> create_engine(TransitionConfig config) {
  if (auto checked = validate_transition_config(config); !checked)
    return std::unexpected(std::move(checked.error()));
  auto analyzer = SpectrumAnalyzer::create(config.fft_size, config.hop_size);
  if (!analyzer) return std::unexpected(std::move(analyzer.error()));
  return TransitionEngine(std::move(config), std::move(*analyzer));
}

}  // namespace cadrel
