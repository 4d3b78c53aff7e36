/*
 * Checks and describes the caller's optional start and end windows for one side. Each check builds
 * a label such as "outgoing start", so a message names the exact window that failed.
 */
#include "cadrel/types/region_constraint.h"

#include <cmath>

#include "cadrel/format.h"

namespace cadrel {
namespace {

Result<void> validate_window(const std::optional<TimeWindow>& window, const std::string& label) {
  // An absent window places no limit and passes.
  if (!window) return ok();
  // Finiteness is checked first, so a NaN bound gets the finiteness message; it would pass the
  // order test below, because comparisons with NaN are false.
  if (!std::isfinite(window->earliest) || !std::isfinite(window->latest))
    return std::unexpected(CadrelError::unsupported_configuration(format_text(
        "{} window must be finite, got {}..={}", label, window->earliest, window->latest)));
  // Equal bounds pass, which allows a window of a single instant.
  if (window->earliest > window->latest)
    return std::unexpected(CadrelError::unsupported_configuration(format_text(
        "{} window ends before it begins: {}..={}", label, window->earliest, window->latest)));
  return ok();
}

}  // namespace

Result<void> validate_region_constraint(const RegionConstraint& constraint,
                                        std::string_view label) {
  if (auto checked = validate_window(constraint.start, format_text("{} start", label)); !checked)
    return checked;
  return validate_window(constraint.end, format_text("{} end", label));
}

void describe_region_constraint(std::vector<std::string>& texts, std::string_view label,
                                const RegionConstraint& constraint) {
  // A side with neither window appends nothing.
  if (constraint.start)
    texts.push_back(format_text("{} start in {}..={}s", label,
                                format_fixed(constraint.start->earliest, 2),
                                format_fixed(constraint.start->latest, 2)));
  if (constraint.end)
    texts.push_back(format_text("{} end in {}..={}s", label,
                                format_fixed(constraint.end->earliest, 2),
                                format_fixed(constraint.end->latest, 2)));
}

}  // namespace cadrel
