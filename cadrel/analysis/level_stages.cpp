#include "cadrel/analysis/level_stages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "cadrel/analysis/level_rms.h"
#include "cadrel/saturating.h"

namespace cadrel {

namespace {

// 1.5 s of 0.25 s blocks: the span over which a start or an end must stay
// audible to count.
constexpr std::uint64_t kWindowBlocks = 6;
constexpr double kFrameSeconds = 0.05;
// Frames around a quiet run that show the music before and after it.
constexpr std::uint64_t kContextFrames = 40;
// Frames (3 s) over which the music must come back after a quiet run.
constexpr std::uint64_t kReturnFrames = 60;
constexpr std::uint64_t kMaxFadeSteps = 80;
// Only the last 45 % of the track can hold a mix-out cliff.
constexpr double kMixOutScanStartShare = 0.55;  // of the duration
constexpr double kShortestQuietRunSeconds = 0.3;
// Music that must still follow a quiet run: one nearer the end is the
// ending itself.
constexpr double kSecondsAfterQuietRun = 4.0;
// Music is clearly out of the quiet from this multiple of the quiet
// threshold: the music around a run must reach it, and so must the level at
// which the fade into the run begins.
constexpr double kMusicOverQuiet = 2.0;
// A run this late in the content, or this loud against the reference, counts
// without asking whether the music comes back.
constexpr double kLateRunShare = 0.8;        // of the content end
constexpr double kLoudQuietRunShare = 0.38;  // of the reference level
// The music is back at full strength at the higher of these two levels.
constexpr double kReturnShare = 0.72;  // of the reference level
constexpr double kReturnOverQuietMean = 1.8;
// The fade into a quiet run begins where the level reaches this share of
// the reference, or twice the quiet threshold when that is higher.
constexpr double kFadeShare = 0.65;  // of the reference level

double mean_of(std::span<const double> values) {
  if (values.empty()) return 0.0;
  double sum = 0.0;
  for (double value : values) sum += value;
  return sum / static_cast<double>(values.size());
}

double max_of(std::span<const double> values) {
  double largest = 0.0;
  for (double value : values)
    if (value > largest) largest = value;
  return largest;
}

// Maxima of a fixed list with a search for the first entry at or after a
// position that reaches a level, so that asking once per quiet run costs a
// logarithmic number of steps instead of a scan of the rest of the track.
// NaN entries never reach any level.
class FirstReaching {
 public:
  explicit FirstReaching(std::span<const double> values) : count_(values.size()) {
    leaves_ = 1;
    while (leaves_ < count_) leaves_ *= 2;
    tree_.assign(2 * leaves_, -std::numeric_limits<double>::infinity());
    for (std::uint64_t i = 0; i < count_; ++i) tree_[leaves_ + i] = values[i];
    for (std::uint64_t node = leaves_ - 1; node >= 1; --node)
      tree_[node] = std::fmax(tree_[2 * node], tree_[2 * node + 1]);
  }

  // The first index in [from, count) whose value is at least `level`, or count.
  std::uint64_t find(std::uint64_t from, double level) const {
    if (from >= count_) return count_;
    const std::uint64_t found = descend(1, 0, leaves_, from, level);
    return std::min(found, count_);
  }

 private:
  std::uint64_t descend(std::uint64_t node, std::uint64_t lo, std::uint64_t hi, std::uint64_t from,
                        double level) const {
    if (hi <= from || !(tree_[node] >= level)) return count_;
    if (hi - lo == 1) return lo;
    const std::uint64_t mid = lo + (hi - lo) / 2;
    const std::uint64_t left = descend(2 * node, lo, mid, from, level);
    if (left < count_) return left;
    return descend(2 * node + 1, mid, hi, from, level);
  }

  std::uint64_t count_;
  std::uint64_t leaves_ = 1;
  std::vector<double> tree_;
};

}  // namespace

void find_audible_start(const LevelProfile& levels, TrackAnalysis& analysis) {
  const std::span<const double> blocks = levels.block_levels;
  const std::uint64_t count = blocks.size();
  const double audible = levels.audible_threshold;
  double start = 0.0;
  double confidence = 0.0;
  for (std::uint64_t i = 0; count >= kWindowBlocks && i <= count - kWindowBlocks; ++i) {
    const auto window = blocks.subspan(i, kWindowBlocks);
    std::uint64_t loud = 0;
    for (double level : window)
      if (level >= audible) ++loud;
    if (loud < (2 * kWindowBlocks) / 3 || !(max_of(window) >= 1.45 * audible)) continue;
    // The window's first block is often the pickup itself; start a little
    // before it so that its attack is kept.
    start = std::max(0.0, static_cast<double>(i) * kLevelBlockSeconds - 0.1);
    const double spread = std::max(levels.reference_level - levels.floor_level, 1e-6);
    confidence = std::clamp((mean_of(window) - levels.floor_level) / spread, 0.0, 1.0);
    break;
  }
  analysis.audible_start_time = start;
  analysis.pickup_time = start;
  analysis.pickup_confidence = confidence;
}

void find_content_end(const LevelProfile& levels, TrackAnalysis& analysis) {
  const std::span<const double> blocks = levels.block_levels;
  const std::uint64_t count = blocks.size();
  const double duration = analysis.duration;
  double end = 0.0;
  for (std::uint64_t b = count; b > 0; --b) {
    if (blocks[b - 1] >= levels.quiet_threshold) {
      end = static_cast<double>(b) * kLevelBlockSeconds;
      break;
    }
  }
  if (duration - end >= 0.35) {
    analysis.content_end_time = end;
    return;
  }
  // The sound runs into the stated end: look back for the last stretch that
  // is still clearly audible, so that a trailing fade does not count.
  analysis.content_end_time = duration;
  if (count <= kWindowBlocks) return;
  const double audible = levels.audible_threshold;
  for (std::uint64_t e = count; e > kWindowBlocks; --e) {
    const auto window = blocks.subspan(e - kWindowBlocks, kWindowBlocks);
    std::uint64_t loud = 0;
    for (double level : window)
      if (level >= audible) ++loud;
    if (loud >= kWindowBlocks / 2 && mean_of(window) >= 0.85 * audible) {
      analysis.content_end_time = std::min(duration, static_cast<double>(e) * kLevelBlockSeconds);
      return;
    }
  }
}

std::vector<double> fine_envelope(std::span<const float> samples, double sample_rate) {
  const std::uint64_t hop = std::max<std::uint64_t>(1, saturating_u64(kFrameSeconds * sample_rate));
  return chunk_rms(samples, hop);
}

void find_mix_out(std::span<const float> samples, double sample_rate, const LevelProfile& levels,
                  TrackAnalysis& analysis) {
  const double quiet = levels.quiet_threshold;
  const double reference = levels.reference_level;
  const double content_end = analysis.content_end_time;
  const double duration = analysis.duration;
  analysis.mix_out_time = content_end;

  const std::uint64_t n = samples.size();
  const std::uint64_t hop = std::max<std::uint64_t>(1, saturating_u64(kFrameSeconds * sample_rate));
  const std::uint64_t frames = n == 0 ? 0 : (n - 1) / hop + 1;
  const std::uint64_t scan_start =
      saturating_u64(std::floor(kMixOutScanStartShare * duration / kFrameSeconds));
  if (frames == 0 || scan_start >= frames) return;

  const std::vector<double> envelope = fine_envelope(samples, sample_rate);
  const std::span<const double> env = envelope;
  const std::uint64_t tail_start = frames >= kReturnFrames ? frames - kReturnFrames : 0;
  const double tail_mean = mean_of(env.subspan(tail_start));

  // Means of the 3 s windows that start before the tail, built on the first
  // run that needs them.
  std::vector<double> return_means;
  std::optional<FirstReaching> first_return;

  double best = 0.0;
  bool found = false;
  std::uint64_t best_start = 0;
  std::uint64_t i = scan_start;
  while (i < frames) {
    while (i < frames && env[i] >= quiet) ++i;
    if (i >= frames) break;
    const std::uint64_t q0 = i;
    std::uint64_t run_end = q0 + 1;
    while (run_end < frames && !(env[run_end] >= quiet)) ++run_end;
    const std::uint64_t last_quiet = run_end - 1;
    const double length = static_cast<double>(run_end - q0) * kFrameSeconds;
    i = run_end;

    if (!(length >= kShortestQuietRunSeconds) ||
        !(static_cast<double>(run_end) * kFrameSeconds <= duration - kSecondsAfterQuietRun))
      continue;
    const std::uint64_t before = q0 >= kContextFrames ? q0 - kContextFrames : 0;
    const double pre_max = max_of(env.subspan(before, q0 - before));
    const double post_max =
        max_of(env.subspan(run_end, std::min(frames, run_end + kContextFrames) - run_end));
    const double quiet_mean = mean_of(env.subspan(q0, run_end - q0));
    if (!(pre_max >= kMusicOverQuiet * quiet) || !(post_max >= kMusicOverQuiet * quiet)) continue;

    bool candidate = false;
    if (kLateRunShare * content_end <= static_cast<double>(q0) * kFrameSeconds || reference <= 0 ||
        quiet_mean >= kLoudQuietRunShare * reference || last_quiet >= tail_start) {
      candidate = true;
    } else {
      // A cliff only when the music does not come back at full strength
      // before the tail.
      const double level = std::max(kReturnShare * reference, kReturnOverQuietMean * quiet_mean);
      if (!first_return) {
        return_means.resize(tail_start);
        for (std::uint64_t k = 0; k < tail_start; ++k)
          return_means[k] = mean_of(env.subspan(k, kReturnFrames));
        first_return.emplace(return_means);
      }
      const std::uint64_t back = first_return->find(run_end, level);
      candidate = back >= tail_start && tail_mean < level;
    }
    if (candidate && length > best) {
      best = length;
      best_start = q0;
      found = true;
    }
  }
  if (!found) return;

  // Move back over the fade that leads into the quiet run.
  const double fade_level = std::max(kMusicOverQuiet * quiet, kFadeShare * reference);
  std::uint64_t f = best_start;
  for (std::uint64_t steps = 0; f > scan_start && steps < kMaxFadeSteps && env[f - 1] < fade_level;
       ++steps)
    --f;
  analysis.mix_out_time = static_cast<double>(f) * kFrameSeconds;
}

void measure_loudness(std::span<const float> samples, double sample_rate,
                      const LevelProfile& levels, TrackAnalysis& analysis) {
  const std::uint64_t n = samples.size();
  const std::uint64_t start =
      std::min(n, saturating_u64(std::floor(sample_rate * analysis.audible_start_time)));
  const std::uint64_t end =
      std::min(n, saturating_u64(std::floor(sample_rate * analysis.content_end_time)));
  double sum = 0.0;
  float peak = 0.0f;
  for (std::uint64_t i = start; i < end; ++i) {
    const double value = samples[i];
    sum += value * value;
    const float magnitude = std::fabs(samples[i]);
    if (magnitude > peak) peak = magnitude;
  }
  const std::uint64_t count = end > start ? end - start : 0;
  const double rms = std::sqrt(sum / static_cast<double>(std::max<std::uint64_t>(1, count)));
  // -0.691 is the constant term of the BS.1770 loudness formula; without its
  // weighting filter and gating this is a plain RMS estimate.
  analysis.loudness_lufs = rms > 1e-9 ? std::max(-70.0, 20.0 * std::log10(rms) - 0.691) : -70.0;
  analysis.peak_dbfs = peak > 1e-9 ? 20.0 * std::log10(static_cast<double>(peak)) : -70.0;

  const auto to_db = [](double level) { return level > 1e-9 ? 20.0 * std::log10(level) : -70.0; };
  const double loud = to_db(quantile(levels.block_levels, 0.95));
  const double soft = to_db(quantile(levels.block_levels, 0.2));
  analysis.dynamic_range_db = std::clamp(loud - soft, 0.0, 70.0);
}

std::size_t energy_curve_step(std::size_t block_count) {
  return std::max<std::size_t>(1, (block_count + 239) / 240);
}

void build_energy_curve(const LevelProfile& levels, TrackAnalysis& analysis) {
  const std::span<const double> blocks = levels.block_levels;
  const std::size_t step = energy_curve_step(blocks.size());
  const double reference = std::max(levels.reference_level, 1e-6);
  analysis.energy_curve.clear();
  analysis.energy_curve.reserve((blocks.size() + step - 1) / step);
  for (std::size_t b = 0; b < blocks.size(); b += step)
    analysis.energy_curve.push_back(
        {static_cast<double>(b) * kLevelBlockSeconds, std::clamp(blocks[b] / reference, 0.0, 1.5)});
}

}  // namespace cadrel
