// Rendering one transition: 16 beats of stereo at 44.1 kHz, the outgoing
// track at 128 BPM brought 4 % faster to an incoming 133.12 BPM, bass-swap
// lanes on both sides. Once per stretch engine (R3 with its standard and
// its short window, R2), and once with the incoming track at 48 kHz so that
// it is resampled too. x_realtime is transition seconds per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cadrel/engine/plan_render.h"
#include "cadrel/engine/time_stretcher.h"
#include "cadrel/engine/transition_engine.h"
#include "cadrel/planner/plan_assembly.h"

namespace {

constexpr std::uint32_t kRate = 44100;
constexpr float kTargetBpm = 133.12f;
constexpr double kDuration = 16 * 60.0 / kTargetBpm;

// Kick-like bursts on the beat over a two-note bed, different per channel.
cadrel::AudioBuffer track(double seconds, double bpm, std::uint32_t rate) {
  std::vector<std::vector<float>> channels(2, std::vector<float>(seconds * rate));
  const double beat = 60.0 / bpm;
  for (std::size_t i = 0; i < channels[0].size(); ++i) {
    const double t = static_cast<double>(i) / rate;
    const double since_beat = std::fmod(t, beat);
    const double kick = std::exp(-since_beat * 30.0) * std::sin(2 * std::numbers::pi * 60 * t);
    const double w = 2 * std::numbers::pi * t;
    channels[0][i] = static_cast<float>(0.5 * kick + 0.1 * std::sin(w * 440));
    channels[1][i] = static_cast<float>(0.5 * kick + 0.1 * std::sin(w * 660));
  }
  return *cadrel::AudioBuffer::create(std::move(channels), rate);
}

// 16 beats of bass swap from 150 s into the outgoing track and 4 s into the
// incoming one.
cadrel::ChosenTransition chosen() {
  cadrel::ChosenTransition out;
  out.strategy = cadrel::TransitionStrategy::BassSwap;
  out.outgoing_start = 150.0;
  out.incoming_start = 4.0;
  out.duration = kDuration;
  out.beats = 16;
  out.outgoing_bpm = 128.0f;
  out.incoming_bpm = kTargetBpm;
  out.target_bpm = kTargetBpm;
  out.outgoing_ratio = kTargetBpm / 128.0f;  // 1.04
  out.incoming_ratio = 1.0f;
  return out;
}

void run(benchmark::State& state, cadrel::detail::StretchEngine stretch_engine,
         std::uint32_t incoming_rate) {
  const cadrel::AudioBuffer outgoing = track(170.0, 128.0, kRate);
  const cadrel::AudioBuffer incoming = track(20.0, kTargetBpm, incoming_rate);
  auto engine = cadrel::create_engine(cadrel::default_transition_config(false));
  // A stretcher of the wanted engine in the slot; the renderer keeps it
  // because it matches the plan's layout.
  cadrel::StretcherSlot slot;
  slot.stretcher = cadrel::TimeStretcherHandle(
      cadrel::detail::time_stretcher_create_with_engine(2, kRate, stretch_engine),
      &cadrel::time_stretcher_delete);
  slot.channels = slot.configured_channels = 2;
  slot.configured_sample_rate = kRate;
  engine->stretcher = std::move(slot);
  // The level trims are measured here, outside the timed loop.
  auto transition = cadrel::assemble_plan(chosen(), outgoing, incoming, {2, kRate}, engine->config);
  if (!transition) {
    state.SkipWithError(transition.error().message().c_str());
    return;
  }
  for (auto _ : state) {
    auto rendered = cadrel::render_plan(*engine, outgoing, incoming, *transition);
    if (!rendered) state.SkipWithError(rendered.error().message().c_str());
    benchmark::DoNotOptimize(rendered);
  }
  state.counters["x_realtime"] =
      benchmark::Counter(kDuration, benchmark::Counter::kIsIterationInvariantRate);
}

void RenderTransitionR3Short(benchmark::State& state) {
  run(state, cadrel::detail::StretchEngine::FinerShortWindow, kRate);
}
void RenderTransitionR3Standard(benchmark::State& state) {
  run(state, cadrel::detail::StretchEngine::Finer, kRate);
}
void RenderTransitionR2(benchmark::State& state) {
  run(state, cadrel::detail::StretchEngine::Faster, kRate);
}
void RenderTransitionResampledR3Short(benchmark::State& state) {
  run(state, cadrel::detail::StretchEngine::FinerShortWindow, 48000);
}
BENCHMARK(RenderTransitionR3Short)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderTransitionR3Standard)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderTransitionR2)->Unit(benchmark::kMillisecond);
BENCHMARK(RenderTransitionResampledR3Short)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
