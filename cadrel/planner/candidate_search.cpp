/*
 * Enumerates transition candidates for a tempo plan. Each side gets a time range, either from its
 * configured search window or from the caller's region constraints. It then takes at most k grid
 * anchors in that range, with k chosen so that k squared times the number of lengths stays within
 * max_candidates. A nested loop converts each beat length to seconds at the target tempo and keeps
 * the combinations that fit both tracks and every constraint, counting the rest. An empty result
 * becomes an error that reports the rejection count, both durations and the constraints.
 */
#include "cadrel/planner/candidate_search.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "cadrel/format.h"

namespace cadrel {

namespace {

// Anchors per side: the square root of the candidate budget per length, so
// that k * k * lengths stays within max_candidates.
std::uint64_t anchors_per_side(const TransitionConfig& config) {
  // An empty length list counts as one length, so the division is defined.
  const std::uint64_t lengths = std::max<std::uint64_t>(1, config.allowed_beat_lengths.size());
  const std::uint64_t per_length = config.max_candidates / lengths;
  // At most 2^32, so the conversion cannot overflow.
  const auto root =
      static_cast<std::uint64_t>(std::floor(std::sqrt(static_cast<double>(per_length))));
  // For example, max_candidates 400 with 4 lengths gives 100 per length and a root of 10, which
  // max_anchors may lower further. A budget below one per length still yields one anchor.
  return std::min(config.max_anchors, std::max<std::uint64_t>(1, root));
}

// The anchor range implied by a constraint that has an end window (and
// possibly a start window): the transition must end inside the end window
// for some length between min and max duration.
void range_from_windows(const RegionConstraint& constraint, double ratio,
                        const TransitionConfig& config, double& lo, double& hi) {
  if (constraint.end) {
    // The earliest start uses the longest duration and the latest start uses the shortest, each
    // scaled by the side's ratio. An end window of 100..110 s at ratio 1 with durations of 8..32 s
    // gives starts of 68..102 s.
    lo = constraint.end->earliest - ratio * config.max_duration;
    hi = constraint.end->latest - ratio * config.min_duration;
    if (constraint.start) {
      lo = std::fmax(constraint.start->earliest, lo);
      hi = std::fmin(constraint.start->latest, hi);
    }
  } else {
    // Reached only with a start window alone, because callers test is_constrained first.
    lo = constraint.start->earliest;
    hi = constraint.start->latest;
  }
}

bool is_constrained(const RegionConstraint& constraint) {
  return constraint.start.has_value() || constraint.end.has_value();
}

std::vector<double> outgoing_anchors(const TransitionConfig& config, const PlannerInputs& inputs,
                                     double duration, double ratio, std::uint64_t count) {
  const RegionConstraint& constraint = inputs.constraints.outgoing;
  double lo = 0.0;
  double hi = std::numeric_limits<double>::infinity();
  if (is_constrained(constraint))
    range_from_windows(constraint, ratio, config, lo, hi);
  else
    lo = duration - config.outgoing_search_window;
  lo = std::fmax(lo, 0.0);
  // Whatever the constraint allowed, the latest start leaves room for the shortest transition plus
  // the tail margin.
  hi = std::fmin(hi, duration - config.min_duration - config.outgoing_tail_margin);
  // The negated test also rejects NaN bounds.
  if (!(lo <= hi)) return {};
  std::vector<double> anchors = anchors_between(inputs.outgoing_grid, lo, hi);
  // The anchors nearest the end of the outgoing track.
  if (anchors.size() > count)
    anchors.erase(anchors.begin(), anchors.end() - static_cast<std::ptrdiff_t>(count));
  return anchors;
}

std::vector<double> incoming_anchors(const TransitionConfig& config, const PlannerInputs& inputs,
                                     double duration, double ratio, std::uint64_t count) {
  const RegionConstraint& constraint = inputs.constraints.incoming;
  const double earliest_start = std::fmax(config.incoming_min_start, 0.0);
  double lo = earliest_start;
  double hi = earliest_start + config.incoming_search_window;
  if (is_constrained(constraint)) {
    range_from_windows(constraint, ratio, config, lo, hi);
    // Constraints can move the upper bound past the search window but can never start before
    // incoming_min_start, and a negative minimum is raised to 0.
    lo = std::fmax(lo, earliest_start);
  }
  // The range may reach the track end here; the candidate loop later rejects windows that run past
  // it.
  hi = std::fmin(hi, duration);
  if (!(lo <= hi)) return {};
  std::vector<double> anchors = anchors_between(inputs.incoming_grid, lo, hi);
  // The anchors nearest the start of the incoming track.
  if (anchors.size() > count) anchors.resize(count);
  return anchors;
}

// Closed interval; an absent window contains everything, NaN nothing.
bool window_contains(const std::optional<TimeWindow>& window, double time) {
  return !window || (window->earliest <= time && time <= window->latest);
}

bool length_allowed(const RegionConstraints& constraints, std::uint32_t beats) {
  if (!constraints.beat_lengths) return true;
  const std::vector<std::uint32_t>& lengths = *constraints.beat_lengths;
  return std::find(lengths.begin(), lengths.end(), beats) != lengths.end();
}

std::string constraint_text(const RegionConstraints& constraints) {
  std::vector<std::string> texts;
  describe_region_constraint(texts, "outgoing", constraints.outgoing);
  describe_region_constraint(texts, "incoming", constraints.incoming);
  if (constraints.beat_lengths) {
    std::string list = "[";
    for (std::size_t index = 0; index < constraints.beat_lengths->size(); ++index) {
      if (index > 0) list += ", ";
      list += format_number(static_cast<std::uint64_t>((*constraints.beat_lengths)[index]));
    }
    list += "]";
    texts.push_back(format_text("beat lengths {}", list));
  }
  // Otherwise the region texts and the beat-length list, such as "beat lengths [16, 32]", are
  // joined with commas.
  if (texts.empty()) return "unconstrained";
  std::string joined;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    if (index > 0) joined += ", ";
    joined += texts[index];
  }
  return joined;
}

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();
  // Clamps to the largest value instead of wrapping, so the reservation below never shrinks to a
  // small wrapped number.
  if (a != 0 && b > kLargest / a) return kLargest;
  return a * b;
}

}  // namespace

Result<CandidateSearch> search_candidates(const TransitionConfig& config,
                                          const PlannerInputs& inputs, const TempoPlan& tempo) {
  const double outgoing_duration = inputs.outgoing_audio.duration_seconds();
  const double incoming_duration = inputs.incoming_audio.duration_seconds();
  const double outgoing_ratio = tempo.outgoing_ratio;
  const double incoming_ratio = tempo.incoming_ratio;
  const double target_bpm = tempo.target_bpm;
  const double tail_margin = config.outgoing_tail_margin;
  const RegionConstraints& constraints = inputs.constraints;

  CandidateSearch search;
  // A target that is not a positive tempo gives no length in seconds.
  if (target_bpm > 0.0) {
    const std::uint64_t count = anchors_per_side(config);
    const std::vector<double> outgoing =
        outgoing_anchors(config, inputs, outgoing_duration, outgoing_ratio, count);
    const std::vector<double> incoming =
        incoming_anchors(config, inputs, incoming_duration, incoming_ratio, count);
    const std::uint64_t combinations = saturating_product(
        saturating_product(outgoing.size(), incoming.size()), config.allowed_beat_lengths.size());
    // Reserves no more than the cap, because accepted candidates stop at max_candidates.
    search.candidates.reserve(std::min(combinations, config.max_candidates));

    for (const double outgoing_start : outgoing) {
      for (const double incoming_start : incoming) {
        for (const std::uint32_t beats : config.allowed_beat_lengths) {
          // Length in seconds at the target tempo: 32 beats at 128 bpm is 15 s. Each side then
          // covers that duration times its ratio of source audio.
          const double duration = static_cast<double>(beats) * 60.0 / target_bpm;
          const double outgoing_end = outgoing_start + duration * outgoing_ratio;
          const double incoming_end = incoming_start + duration * incoming_ratio;
          // The outgoing window must also leave outgoing_tail_margin seconds before the track end.
          const bool accepted =
              length_allowed(constraints, beats) &&
              !(duration > config.max_duration || duration < config.min_duration ||
                std::isnan(duration) || outgoing_start < 0.0 || incoming_start < 0.0) &&
              !(outgoing_end + tail_margin > outgoing_duration) &&
              !(incoming_end > incoming_duration) &&
              window_contains(constraints.outgoing.start, outgoing_start) &&
              window_contains(constraints.outgoing.end, outgoing_end) &&
              window_contains(constraints.incoming.start, incoming_start) &&
              window_contains(constraints.incoming.end, incoming_end);
          // Once the cap is reached the loops keep running, so rejected_count includes every later
          // combination, accepted or not.
          if (!accepted || search.candidates.size() >= config.max_candidates) {
            ++search.rejected_count;  // refused, or beyond the candidate cap
            continue;
          }
          search.candidates.push_back({outgoing_start, incoming_start, duration, beats,
                                       tempo.target_bpm, tempo.outgoing_ratio, tempo.incoming_ratio,
                                       tempo.stretched});
        }
      }
    }
  }

  // This also covers a target tempo that is not positive, which skips enumeration and reports 0
  // rejected.
  if (search.candidates.empty())
    return std::unexpected(CadrelError::no_viable_transition(format_text(
        "no transition fits: {} combinations were rejected for a {}s outgoing track and a {}s "
        "incoming track, with {}",
        search.rejected_count, format_fixed(outgoing_duration, 1),
        format_fixed(incoming_duration, 1), constraint_text(constraints))));
  return search;
}

}  // namespace cadrel
