// The caller's overrides of a chosen transition's filter lanes: the timing of
// the bass swap and the removal of the outgoing low-pass sweep.
#pragma once

#include <vector>

#include "cadrel/dsp/filter_lane.h"

namespace lumbra::audio {

// Re-times the bass swap: the crossover takes the tenth of the transition
// centred on `fraction` (clamped to 0.05..0.95; NaN spreads it over all of
// it), between 20 Hz and 200 Hz. Every high-pass lane is given the new cutoff
// envelope, the outgoing ones rising, the incoming ones falling; other lanes
// are untouched.
void retime_bass_swap(std::vector<cadrel::FilterLane>& outgoing,
                      std::vector<cadrel::FilterLane>& incoming, float fraction);

// A sweep of exactly 0 (either sign) removes every outgoing low-pass lane;
// any other value, NaN included, changes nothing.
void apply_filter_sweep(std::vector<cadrel::FilterLane>& outgoing, double sweep);

}  // namespace lumbra::audio
