/*
 * Mixes a region of a track to mono and measures it frame by frame for the planner. The analyzer
 * supplies the FFT, window, frame length, hop and every working buffer, so its mono, magnitude and
 * previous-magnitude buffers are overwritten on each call. Each frame holds the RMS of the
 * unwindowed samples, the magnitudes summed in three bands set by the configured crossovers, the
 * spectral centroid, and the mean positive magnitude rise since the previous frame. The meter
 * comes from the median spacing of the grid's downbeats.
 */
#include "cadrel/analysis/region_spectral_profile.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cadrel/saturating.h"
#include "cadrel/total_order.h"

namespace cadrel {
namespace {

constexpr float kFloatEpsilon = 1.1920929e-7f;

// x rounded half away from zero as a count, saturating; NaN and negatives
// give 0. A float widens exactly, so the band edges round as in f32.
std::uint64_t round_count(double x) { return saturating_u64(std::round(x)); }

std::uint32_t estimate_beats_per_bar(const BeatGrid& grid) {
  constexpr std::uint32_t kCommonTime = 4;
  const std::vector<double>& downbeats = grid.downbeats;
  // Fewer than three downbeats give fewer than two intervals, which is too few for a median.
  if (downbeats.size() < 3) return kCommonTime;
  std::vector<double> intervals;
  intervals.reserve(downbeats.size() - 1);
  for (std::size_t i = 1; i < downbeats.size(); ++i)
    intervals.push_back(downbeats[i] - downbeats[i - 1]);
  std::sort(intervals.begin(), intervals.end(), total_order_less);
  const double median = intervals[intervals.size() / 2];  // the upper middle for an even count
  const double beat_period = 60.0 / static_cast<double>(grid.bpm);
  if (!(beat_period > 0.0)) return kCommonTime;
  // Downbeats 1.5 s apart at 120 bpm give 1.5 / 0.5 = 3 beats, and bars of 1.875 s at 128 bpm give
  // 4. A bpm of 0 gives an infinite period, then 0 beats, and so 4.
  const double beats = std::round(median / beat_period);
  if (beats >= 1.0 && beats <= 16.0) return static_cast<std::uint32_t>(beats);
  return kCommonTime;  // also NaN
}

}  // namespace

SpectralProfile spectral_profile(SpectrumAnalyzer& analyzer, const AudioBuffer& buffer,
                                 const BeatGrid& grid, double start, double duration,
                                 const TransitionConfig& config) {
  SpectralProfile profile;
  profile.beats_per_bar = estimate_beats_per_bar(grid);
  profile.bars_per_phrase = config.bars_per_phrase == 0 ? 1 : config.bars_per_phrase;

  const std::uint64_t n = buffer.frame_count();
  const double rate = static_cast<double>(buffer.sample_rate);
  // Start and length are rounded to whole samples and clamped to the buffer, so a region past the
  // end gives count 0. At 44.1 kHz, a start of 10 s and a duration of 5 s give first 441000 and
  // count 220500.
  const std::uint64_t first = start > 0.0 ? std::min(round_count(start * rate), n) : 0;
  const std::uint64_t count = std::min(round_count(std::fmax(duration, 0.0) * rate), n - first);

  // Mono mixdown, reusing the analyzer's buffer.
  std::vector<float>& mono = analyzer.mono;
  mono.assign(count, 0.0f);
  const float channel_weight = 1.0f / static_cast<float>(buffer.channel_count());
  for (const std::vector<float>& channel : buffer.channels) {
    const float* source = channel.data() + first;
    for (std::uint64_t j = 0; j < count; ++j) mono[j] = source[j] * channel_weight + mono[j];
  }

  const std::uint64_t size = analyzer.fft_size;
  const std::uint64_t hop = analyzer.hop_size;
  const std::uint64_t bins = size / 2 + 1;
  // This is checked after the mixdown, so an unusable analyzer still overwrites mono but returns
  // only the meter and phrase length.
  if (size == 0 || hop == 0 || analyzer.fft == nullptr) return profile;

  // Band edges: low is bins [0, low_edge), mid [low_edge, mid_edge), high the rest.
  const float bin_width = static_cast<float>(buffer.sample_rate) / static_cast<float>(size);
  std::uint64_t low_edge = 0;
  std::uint64_t mid_edge = 0;
  if (bin_width > 0.0f) {
    // At 44.1 kHz with a 2048-point frame, each bin is 21.53 Hz wide. A 200 Hz crossover rounds
    // 9.29 to 9, so the low band is bins 0 to 8.
    low_edge = std::min(bins, round_count(config.bass_crossover_hz / bin_width));
    mid_edge = std::max(low_edge, std::min(bins, round_count(config.mid_crossover_hz / bin_width)));
  }

  // Zeroed so that the first frame's flux counts every magnitude as a rise from silence.
  std::fill(analyzer.previous_magnitudes.begin(), analyzer.previous_magnitudes.end(), 0.0f);
  // A count of 220500 with frame 2048 and hop 512 gives 218452 / 512 = 426, plus 1, so 427 frames.
  const std::uint64_t frame_count = count < size ? 0 : (count - size) / hop + 1;
  profile.frames.reserve(frame_count);
  const double region_start = static_cast<double>(first) / rate;
  const float bin_count = static_cast<float>(bins);

  for (std::uint64_t i = 0; i < frame_count; ++i) {
    const std::uint64_t offset = i * hop;
    const float* samples = mono.data() + offset;
    for (std::uint64_t j = 0; j < size; ++j) analyzer.input[j] = samples[j] * analyzer.window[j];
    analyzer.fft->process(analyzer.input, analyzer.spectrum, analyzer.scratch);

    float sum = 0.0f;
    float centroid_numerator = 0.0f;
    float flux_sum = 0.0f;
    for (std::uint64_t k = 0; k < bins; ++k) {
      const std::complex<float> bin = analyzer.spectrum[k];
      const float magnitude = std::hypot(bin.real(), bin.imag());
      analyzer.magnitudes[k] = magnitude;
      sum += magnitude;
      centroid_numerator += (static_cast<float>(k) * bin_width) * magnitude;
      const float rise = magnitude - analyzer.previous_magnitudes[k];
      flux_sum += rise > 0.0f ? rise : 0.0f;
    }
    float low = 0.0f;
    float mid = 0.0f;
    float high = 0.0f;
    for (std::uint64_t k = 0; k < low_edge; ++k) low += analyzer.magnitudes[k];
    for (std::uint64_t k = low_edge; k < mid_edge; ++k) mid += analyzer.magnitudes[k];
    for (std::uint64_t k = mid_edge; k < bins; ++k) high += analyzer.magnitudes[k];

    double squares = 0.0;
    // The RMS reads the mono samples before the window, summed in double.
    for (std::uint64_t j = 0; j < size; ++j)
      squares += static_cast<double>(samples[j]) * static_cast<double>(samples[j]);

    ProfileFrame frame;
    // The time uses the rounded region start, not the requested start.
    frame.time = static_cast<double>(offset + size / 2) / rate + region_start;
    frame.rms = static_cast<float>(std::sqrt(squares / static_cast<double>(size)));
    frame.low = low;
    frame.mid = mid;
    frame.high = high;
    frame.centroid = sum > kFloatEpsilon ? centroid_numerator / sum : 0.0f;
    frame.flux = flux_sum / bin_count;
    profile.frames.push_back(frame);
    // After the swap, this frame's magnitudes become the previous ones for the next frame, which
    // overwrites the other buffer.
    std::swap(analyzer.magnitudes, analyzer.previous_magnitudes);
  }
  return profile;
}

}  // namespace cadrel
