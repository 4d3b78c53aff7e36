/*
 * Places a track's phrase structure on its 0.25 s block levels and its downbeats. find_phrases
 * runs find_intro_end, find_outro_start and build_phrases in that order, because the outro start
 * is held at or after the intro end, and both then become phrase boundaries and decide the labels.
 * The intro end is the later of one phrase span after the anchor and the first 4 s window at 0.62
 * of the reference level. The outro start is the first late block from which the level stays low,
 * or else one span before the content end. Both snap to the nearest downbeat. The snapping
 * helpers, anchor, span, block_index and mean_level are shared with other stages.
 */
#include "cadrel/analysis/phrases.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <vector>

#include "cadrel/saturating.h"
#include "cadrel/total_order.h"

namespace cadrel {

namespace {

// At 128 bpm a beat is 0.46875 s, so a phrase spans 15 s.
constexpr double kBeatsPerPhrase = 32.0;
constexpr double kPhraseSecondsWithoutTempo = 16.0;
// An intro longer than this is no intro a DJ would wait through.
constexpr double kLongestIntroSeconds = 48.0;
// Boundaries closer than this are one boundary.
constexpr double kBoundaryGapSeconds = 0.05;
// How far a phrase may reach past the intro end or start before the outro
// and still belong to it.
constexpr double kLabelToleranceSeconds = 0.1;

// Keeps block counts from wrapping when a track has fewer blocks than a window.
std::uint64_t minus_or_zero(std::uint64_t value, std::uint64_t amount) {
  return value > amount ? value - amount : 0;
}

// Used for window ends, so an index near the top of the range cannot wrap to a small end.
std::uint64_t saturating_add(std::uint64_t value, std::uint64_t amount) {
  return value > std::numeric_limits<std::uint64_t>::max() - amount
             ? std::numeric_limits<std::uint64_t>::max()
             : value + amount;
}

// The first outro block from which the level neither stays up nor comes back
// after a dip, or none. A candidate i is refused when the 3 s mean dips below
// 0.38 ref at some j >= i and later reaches 0.72 ref again; the means are
// taken once, and since the earliest dip from i on is followed by every later
// rise, comparing it with the last rise decides each candidate in one step.
std::optional<std::uint64_t> quiet_outro_block(std::span<const double> levels, double reference,
                                               std::uint64_t first) {
  const std::uint64_t count = levels.size();
  // The last candidate needs a full 4 s window and the last dip or rise a full 3 s window. Since
  // 12 < 16, last_rerise >= last, so the dip table is never empty once first < last.
  const std::uint64_t last = minus_or_zero(count, kRiseWindowBlocks);
  const std::uint64_t last_rerise = minus_or_zero(count, kReRiseWindowBlocks);
  if (first >= last) return std::nullopt;

  std::vector<bool> dip(last_rerise - first + 1);
  std::optional<std::uint64_t> last_rise;
  // One pass marks each 3 s window as a dip, a rise or neither. No window is both, and last_rise
  // ends as the latest rise.
  for (std::uint64_t j = first; j <= last_rerise; ++j) {
    const double m = mean_level(levels, j, j + kReRiseWindowBlocks);
    if (m < 0.38 * reference)
      dip[j - first] = true;
    else if (m >= 0.72 * reference)
      last_rise = j;
  }

  std::uint64_t next_dip = first;  // the first dip at or after i, or past last_rerise
  // next_dip only moves forward as i grows, so the whole scan stays linear in the block count.
  for (std::uint64_t i = first; i < last; ++i) {
    const double after = mean_level(levels, i, i + kRiseWindowBlocks);
    // A candidate is skipped while the next 4 s still hold 0.68 ref or the rest of the track
    // averages 0.72 ref, since the level has not settled low.
    if (after >= 0.68 * reference) continue;
    if (mean_level(levels, i, count) >= 0.72 * reference) continue;
    next_dip = std::max(next_dip, i);
    while (next_dip <= last_rerise && !dip[next_dip - first]) ++next_dip;
    // Example: dips at blocks 900 and 950 and rises at 920 and 1000. Every candidate up to 950
    // meets a dip that rise 1000 follows and is refused. A candidate with no dip at or after it
    // can be taken.
    const bool rises_again = next_dip <= last_rerise && last_rise && *last_rise > next_dip;
    if (!rises_again) return i;
  }
  return std::nullopt;
}

const char* phrase_type(double start, double end, double energy, double reference,
                        const TrackAnalysis& analysis) {
  // The tests run in this order, so a phrase ending up to 0.1 s after the intro end is an intro
  // even when it is also late or quiet. With intro end 30, a phrase from 14.5 to 30.05 passes,
  // since 30.1 >= 30.05.
  if (analysis.intro_end_time + kLabelToleranceSeconds >= end) return "intro";
  if (start >= analysis.outro_start_time - kLabelToleranceSeconds) return "outro";
  if (energy < 0.58 * reference) return "breakdown";
  return "body";
}

}  // namespace

double nearest_downbeat(std::span<const double> downbeats, double t) {
  if (downbeats.empty()) return t;
  // before counts the downbeats earlier than t, so downbeats[before] is the first one at or after
  // t.
  const auto before = static_cast<std::size_t>(
      std::ranges::partition_point(downbeats, [t](double d) { return d < t; }) - downbeats.begin());
  if (before == 0) return downbeats.front();
  if (before == downbeats.size()) return downbeats.back();
  const double previous = downbeats[before - 1];
  const double next = downbeats[before];
  // Ties go to previous, and a t equal to a downbeat lands in next at distance 0. With downbeats
  // 10 and 12, t = 11 gives 10 and t = 11.2 gives 12.
  return (t - previous) > (next - t) ? next : previous;
}

double downbeat_at_or_before(std::span<const double> downbeats, double t) {
  if (downbeats.empty()) return t;
  // This counts the downbeats at or before t. With t = 9.5 and downbeats 10 and 12 the count is 0,
  // so 10 is returned even though it lies after t.
  const auto at_or_before = static_cast<std::size_t>(
      std::ranges::partition_point(downbeats, [t](double d) { return d <= t; }) -
      downbeats.begin());
  return at_or_before > 0 ? downbeats[at_or_before - 1] : downbeats.front();
}

double phrase_anchor(const TrackAnalysis& analysis) {
  return analysis.downbeats.empty() ? analysis.audible_start_time : analysis.downbeats.front();
}

double phrase_span(const TrackAnalysis& analysis) {
  return analysis.beat_interval > 0 ? kBeatsPerPhrase * analysis.beat_interval
                                    : kPhraseSecondsWithoutTempo;
}

// Example: t = 10.3 s gives floor(41.2) = 41.
std::uint64_t block_index(double t) { return saturating_u64(std::floor(t / kLevelBlockSeconds)); }

double mean_level(std::span<const double> levels, std::uint64_t from, std::uint64_t to) {
  // A window running past the last block is shortened to the blocks that exist, and a start at or
  // past the end gives 0.
  const std::uint64_t end = std::min<std::uint64_t>(to, levels.size());
  if (from >= end) return 0.0;
  double sum = 0.0;
  for (std::uint64_t k = from; k < end; ++k) sum += levels[k];
  return sum / static_cast<double>(end - from);
}

void find_intro_end(const LevelProfile& levels, TrackAnalysis& analysis) {
  const std::span<const double> blocks = levels.block_levels;
  const double reference = levels.reference_level;
  const std::uint64_t first = block_index(analysis.audible_start_time);
  const std::uint64_t last = minus_or_zero(blocks.size(), kRiseWindowBlocks);

  // The first 4 s window from the audible start that reaches the track's
  // full level.
  std::uint64_t rise = first;
  // When no window reaches 0.62 ref, or the audible start lies past the last full window, rise
  // stays at the audible start's block.
  for (std::uint64_t i = first; i <= last; ++i) {
    if (mean_level(blocks, i, saturating_add(i, kRiseWindowBlocks)) >= 0.62 * reference) {
      rise = i;
      break;
    }
  }

  // Example at 128 bpm with the first downbeat at 0.5 s: the span gives 15.5 s and a rise at block
  // 80 gives 20 s, so 20 s is snapped.
  double target = std::max(phrase_anchor(analysis) + phrase_span(analysis),
                           static_cast<double>(rise) * kLevelBlockSeconds);
  if (!analysis.downbeats.empty()) target = nearest_downbeat(analysis.downbeats, target);
  const double audible = analysis.audible_start_time;
  // When the audible start is past 48 s or past the content end, hi equals it and the intro end is
  // the audible start.
  const double hi = std::max(audible, std::min(analysis.content_end_time, kLongestIntroSeconds));
  analysis.intro_end_time = std::min(hi, std::max(audible, target));
}

void find_outro_start(const LevelProfile& levels, TrackAnalysis& analysis) {
  const double intro_end = analysis.intro_end_time;
  const double content_end = analysis.content_end_time;
  // The quiet search starts at 60 % of the content end, or at the intro end when that is later.
  const std::uint64_t first = block_index(std::max(intro_end, 0.6 * content_end));

  // The fallback: a content end of 300 s with a 15 s span gives 285 s.
  double outro = std::max(intro_end, content_end - phrase_span(analysis));
  if (auto block = quiet_outro_block(levels.block_levels, levels.reference_level, first))
    outro = static_cast<double>(*block) * kLevelBlockSeconds;
  if (!analysis.downbeats.empty()) outro = nearest_downbeat(analysis.downbeats, outro);
  // hi is never below intro_end, so the outro start never precedes the intro end, even when the
  // content end does.
  const double hi = std::max(intro_end, content_end);
  analysis.outro_start_time = std::min(hi, std::max(intro_end, outro));
}

void build_phrases(const LevelProfile& levels, TrackAnalysis& analysis) {
  const double anchor = phrase_anchor(analysis);
  const double span = phrase_span(analysis);
  const double content_end = analysis.content_end_time;

  std::vector<double> boundaries{anchor};
  // The grid steps by repeated addition from the anchor and stops before the content end. The
  // content end is added only when it lies more than 0.05 s past the outro start.
  for (double x = anchor + span; x < content_end; x += span) boundaries.push_back(x);
  boundaries.push_back(analysis.intro_end_time);
  boundaries.push_back(analysis.outro_start_time);
  if (content_end - kBoundaryGapSeconds > analysis.outro_start_time)
    boundaries.push_back(content_end);
  std::ranges::stable_sort(boundaries, total_order_less);

  std::vector<double> kept;
  kept.reserve(boundaries.size());
  // Each value is compared with the last kept value, not the last one seen: 10.00, 10.04 and 10.08
  // keep 10.00 and 10.08.
  for (double value : boundaries)
    if (kept.empty() || !(value - kept.back() < kBoundaryGapSeconds)) kept.push_back(value);

  const std::span<const double> blocks = levels.block_levels;
  const auto count = static_cast<std::uint64_t>(blocks.size());
  const double reference = levels.reference_level;
  std::vector<Phrase> phrases;
  // A single kept boundary gives no phrases, though the boundary is still stored.
  if (kept.size() >= 2) {
    phrases.reserve(kept.size() - 1);
    for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
      const double start = kept[k];
      const double end = kept[k + 1];
      // Blocks run from the one holding start to the one holding end, rounded up so a partial last
      // block counts. For example, 15.5 to 30.5 s reads blocks 62 to 121. Both ends are capped at
      // the block count, and b never falls below a.
      const std::uint64_t a = std::min(block_index(start), count);
      const std::uint64_t b =
          std::min(std::max(saturating_u64(std::ceil(end / kLevelBlockSeconds)), a), count);
      const double energy = mean_level(blocks, a, b);
      // Dividing by at least 1e-6 means a zero reference level gives a confidence of 0 or 1
      // instead of dividing by zero.
      phrases.push_back(Phrase{start, end, phrase_type(start, end, energy, reference, analysis),
                               std::min(1.0, std::max(0.0, energy / std::max(reference, 1e-6)))});
    }
  }
  analysis.phrase_boundaries = std::move(kept);
  analysis.phrases = std::move(phrases);
}

void find_phrases(const LevelProfile& levels, TrackAnalysis& analysis) {
  find_intro_end(levels, analysis);
  find_outro_start(levels, analysis);
  build_phrases(levels, analysis);
}

}  // namespace cadrel
