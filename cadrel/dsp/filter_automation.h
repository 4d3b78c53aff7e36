// Runs a side's automated filter lanes over its rendered segment, in place.
#pragma once

#include <cstdint>
#include <span>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/dsp/filter_lane.h"
#include "cadrel/error.h"

namespace cadrel {

// Each lane in list order: one biquad design per block of `block_frames`
// frames (0 counts as 1) from the lane's cutoff, moved along its envelope
// only as far as its `amount` envelope has reached; every channel filtered
// with the block's coefficients, the filter memory carried across blocks.
// Errors (DspFailure), lanes before the failing one staying applied:
// "filter Q must be positive", "invalid frequency {}: NegativeFrequency",
// "biquad coefficients: OutsideNyquist", and an envelope without points.
Result<void> apply_filter_automation(AudioBuffer& buffer, std::span<const FilterLane> lanes,
                                     std::uint64_t block_frames);

}  // namespace cadrel
