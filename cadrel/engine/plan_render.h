// Turns a TransitionPlan into audio: both segments rendered, filtered, faded
// and mixed, the mix held under the peak ceiling, and how far each source
// was read so that playback resumes where the transition left it.
#pragma once

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/engine/transition_engine.h"
#include "cadrel/error.h"
#include "cadrel/planner/transition_plan.h"

namespace cadrel {

struct RenderOutput {
  AudioBuffer buffer;              // plan's channels and rate, round(rate x duration) frames
  double outgoing_consumed = 0.0;  // source seconds the outgoing segment stands for
  double incoming_consumed = 0.0;
  double outgoing_resume = 0.0;  // outgoing start + outgoing_consumed
  double incoming_resume = 0.0;  // where the incoming track plays on
  float ceiling_gain_db = 0.0f;  // 0 when the ceiling changed nothing
};

// Uses, and changes only, the engine's stretcher slot (replaced when the
// plan's channel count or rate differ from the cached stretcher's) and gain
// buffers; reads filters.update_interval, ceiling_dbfs and apply_ceiling.
// Errors: UnsupportedConfiguration "transition plan has no duration to
// render", "transition plan duration must be finite", "transition plan must
// name a channel count and sample rate", "transition plan names too many
// channels"; then those of the segments, the filter lanes, the gain envelopes
// and the ceiling.
Result<RenderOutput> render_plan(TransitionEngine& engine, const AudioBuffer& outgoing,
                                 const AudioBuffer& incoming, const TransitionPlan& plan);

}  // namespace cadrel
