// The onset pass and the tempo search of the track analysis on a 4-minute
// 44.1 kHz mono drum track. The onset pass is one 512-point FFT and 255
// logarithms per 128 samples; BM_OnsetFftOnly runs just the windowed FFTs
// of the same frames, the floor the pass is compared with. The tempo search
// reads at most 180 s of onset frames; the 768 kHz case shows what the
// search costs at the highest common audio rate, where its work (lags times
// frames) is about 300 times that at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "cadrel/analysis/beat_tracking.h"
#include "cadrel/analysis/onset_envelope.h"
#include "cadrel/analysis/tempo.h"

namespace {

constexpr double kRate = 44100;
constexpr double kSeconds = 240;
constexpr double kBpm = 126;

// Kick on the beat, hat on the off-beat, a bass note under every bar.
const std::vector<float>& track() {
  static const std::vector<float> samples = [] {
    std::vector<float> out(static_cast<std::size_t>(kRate * kSeconds));
    const double beat = 60.0 / kBpm;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      const double since_beat = std::fmod(t, beat);
      const double since_offbeat = std::fmod(t + beat / 2, beat);
      const double w = 2 * 3.141592653589793 * t;
      out[i] = static_cast<float>(0.6 * std::exp(-since_beat / 0.05) * std::sin(w * 55) +
                                  0.05 * std::exp(-since_offbeat / 0.01) * std::sin(w * 7000) +
                                  0.1 * std::sin(w * 110));
    }
    return out;
  }();
  return samples;
}

cadrel::AnalysisFrontends& frontends() {
  static cadrel::AnalysisFrontends bundle = cadrel::AnalysisFrontends::create();
  return bundle;
}

// Seconds of work per minute of audio (the printed "m" suffix is milli).
void report_per_minute(benchmark::State& state) {
  state.counters["s_per_audio_minute"] = benchmark::Counter(
      kSeconds / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_OnsetPass(benchmark::State& state) {
  const std::vector<float>& samples = track();
  for (auto _ : state) {
    auto envelopes = cadrel::compute_onset_envelopes(samples, kRate, frontends());
    benchmark::DoNotOptimize(envelopes);
  }
  report_per_minute(state);
}
BENCHMARK(BM_OnsetPass)->Unit(benchmark::kMillisecond);

void BM_OnsetFftOnly(benchmark::State& state) {
  const std::vector<float>& samples = track();
  const std::size_t frames = (samples.size() - 512) / 128 + 1;
  cadrel::AnalysisFrontends& bundle = frontends();
  for (auto _ : state) {
    double sink = 0;
    for (std::size_t frame = 0; frame < frames; ++frame) {
      auto spectrum = bundle.onset_fft.transform(std::span(samples).subspan(frame * 128, 512),
                                                 bundle.onset_window);
      sink += (*spectrum)[1].real();
    }
    benchmark::DoNotOptimize(sink);
  }
  report_per_minute(state);
}
BENCHMARK(BM_OnsetFftOnly)->Unit(benchmark::kMillisecond);

void BM_TempoSearch(benchmark::State& state) {
  const auto envelopes = cadrel::compute_onset_envelopes(track(), kRate, frontends());
  for (auto _ : state) {
    auto tempo = cadrel::estimate_tempo(*envelopes);
    benchmark::DoNotOptimize(tempo);
  }
}
BENCHMARK(BM_TempoSearch)->Unit(benchmark::kMillisecond);

void BM_BeatStage(benchmark::State& state) {
  auto onset_tempo = cadrel::analyze_onsets_and_tempo(track(), kRate, frontends());
  for (auto _ : state) {
    cadrel::TrackAnalysis analysis;
    analysis.duration = kSeconds;
    cadrel::place_beats_and_accept_tempo(*onset_tempo, kRate, analysis);
    benchmark::DoNotOptimize(analysis.beats);
  }
}
BENCHMARK(BM_BeatStage)->Unit(benchmark::kMillisecond);

// Onset frames of a 4-minute track at 768 kHz: a pulse on every beat.
void BM_TempoSearch768k(benchmark::State& state) {
  cadrel::OnsetEnvelopes envelopes;
  envelopes.frame_rate = 768000 * 0.0078125;
  const auto frames = static_cast<std::size_t>(kSeconds * envelopes.frame_rate);
  envelopes.full_band.assign(frames, 0.0);
  envelopes.low_band.assign(frames, 0.0);
  for (double at = 0; at < static_cast<double>(frames); at += envelopes.frame_rate * 60 / kBpm)
    envelopes.full_band[static_cast<std::size_t>(at)] = 1.0;
  for (auto _ : state) {
    auto tempo = cadrel::estimate_tempo(envelopes);
    benchmark::DoNotOptimize(tempo);
  }
}
BENCHMARK(BM_TempoSearch768k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
