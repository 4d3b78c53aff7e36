// The candidate search of the planner: every combination of an outgoing
// anchor, an incoming anchor and a configured length that fits both tracks
// and the caller's region constraints.
#pragma once

#include <cstdint>
#include <vector>

#include "cadrel/analysis/region_spectral_profile.h"
#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_config.h"
#include "cadrel/error.h"
#include "cadrel/planner/output_layout.h"
#include "cadrel/planner/tempo_plan.h"
#include "cadrel/planner/transition_candidate.h"
#include "cadrel/types/beat_grid.h"
#include "cadrel/types/region_constraint.h"

namespace cadrel {

// What the planner reads, all borrowed from the render job; the output
// layout is copied into the plan.
struct PlannerInputs {
  const AudioBuffer& outgoing_audio;
  const AudioBuffer& incoming_audio;
  const BeatGrid& outgoing_grid;
  const BeatGrid& incoming_grid;
  const SpectralProfile& outgoing_profile;
  const SpectralProfile& incoming_profile;
  const RegionConstraints& constraints;
  OutputLayout output;
};

struct CandidateSearch {
  std::vector<TransitionCandidate> candidates;  // in enumeration order
  std::uint64_t rejected_count = 0;  // combinations refused, plus those beyond max_candidates
};

// Enumerates, for each outgoing anchor, each incoming anchor and each length
// of allowed_beat_lengths, in that nesting, and keeps at most max_candidates
// of the accepted combinations. With none accepted it fails with
// NoViableTransition, saying how many were rejected, how long both tracks
// are and which constraints applied.
Result<CandidateSearch> search_candidates(const TransitionConfig& config,
                                          const PlannerInputs& inputs, const TempoPlan& tempo);

}  // namespace cadrel
