#include "cadrel/planner/tempo_plan.h"

#include <cmath>

namespace cadrel {

namespace {

// The reading of the incoming tempo nearest the outgoing one in octaves; on
// a tie the earlier of i, 2i, i/2 stays.
float corrected_incoming_bpm(float outgoing, float incoming) {
  const float readings[] = {incoming, incoming * 2.0f, incoming / 2.0f};
  float best = readings[0];
  float best_distance = std::fabs(std::log2(readings[0] / outgoing));
  for (int index = 1; index < 3; ++index) {
    const float distance = std::fabs(std::log2(readings[index] / outgoing));
    if (distance < best_distance) {
      best = readings[index];
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

TempoPlan plan_tempo(float outgoing_bpm, float incoming_bpm, const TransitionConfig& config) {
  const float outgoing = outgoing_bpm;
  float incoming = incoming_bpm;
  if (config.allow_half_double_time && outgoing > 0.0f && incoming > 0.0f)
    incoming = corrected_incoming_bpm(outgoing, incoming);

  TempoPlan plan{outgoing, incoming, outgoing, 1.0f, 1.0f, false};
  if (!(incoming > 0.0f && outgoing > 0.0f)) return plan;

  float target = 0.0f;
  switch (config.tempo_target) {
    case TempoTarget::Incoming:
      target = incoming;
      break;
    case TempoTarget::Outgoing:
      target = outgoing;
      break;
    case TempoTarget::GeometricMean:
      target = std::sqrt(outgoing * incoming);
      break;
    default:  // None, or a value outside the enumeration: no tempo matching
      return plan;
  }
  const float outgoing_ratio = target / outgoing;
  const float incoming_ratio = target / incoming;
  // Both deviations within the limit is max(...) <= limit, except that a NaN
  // ratio never counts as within it.
  if (std::fabs(outgoing_ratio - 1.0f) <= config.max_ratio_deviation &&
      std::fabs(incoming_ratio - 1.0f) <= config.max_ratio_deviation)
    plan = {outgoing, incoming, target, outgoing_ratio, incoming_ratio, true};
  return plan;
}

}  // namespace cadrel
