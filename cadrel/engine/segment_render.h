// One side's piece of a transition: the span of the source track the
// transition plays, at the output rate and channel count, brought to the
// target tempo and pitch so that it lasts exactly the requested frames.
#pragma once

#include <cstdint>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_engine.h"
#include "cadrel/error.h"

namespace cadrel {

struct SegmentRenderParams {
  double start = 0.0;          // s into the source track; finite, not negative
  double duration = 0.0;       // s, length of the transition at the output tempo
  std::uint64_t frames = 0;    // exact length of the result at the output rate
  std::uint64_t channels = 0;  // channel count of the result
  float ratio = 1.0f;          // target tempo over the track's tempo
  float semitones = 0.0f;      // pitch shift
  std::uint32_t rate = 0;      // output sample rate, Hz
};

struct RenderedSegment {
  AudioBuffer buffer;     // exactly `frames` frames, `channels` channels, output rate
  double consumed = 0.0;  // source seconds asked for: duration x ratio when stretched
};

// Slices the source (zero-padded past its end), converts its rate, maps its
// channels (equal, mono to many, many to mono) and, when the tempo or pitch
// changes and the segment is long enough for the stretcher, time-stretches
// it with the slot's stretcher. The slot's vectors are overwritten.
// Errors: InvalidAudio for a negative or non-finite start, a negative or
// non-finite span, an output rate of 0, a channel count of 0 or one that cannot be
// mapped, a stretcher configured for another layout; DspFailure for a
// converter failure, a pitch shift beyond the stretcher's range, a layout the
// stretcher cannot serve, and a refused stretch.
Result<RenderedSegment> render_source_segment(StretcherSlot& slot, const AudioBuffer& source,
                                              const SegmentRenderParams& params);

}  // namespace cadrel
