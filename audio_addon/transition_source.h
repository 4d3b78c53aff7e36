// One track of a render request: the `JsTransitionSource` object read from
// JavaScript, its checked and owned copy, and what a render job builds from
// it. Each track is a slice of PCM around the overlap (the end of the
// outgoing track, the start of the incoming one), at most 90 seconds long,
// with its tempo and its beat and downbeat times in seconds from the slice's
// first sample.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <vector>

#include "cadrel/audio/audio_buffer.h"
#include "cadrel/error.h"
#include "cadrel/types/beat_grid.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// The keys of a `JsTransitionSource` as read, before any check. Each channel
// was copied the moment its Float32Array was read (non-finite samples made
// 0); a Float32Array without data is an empty channel.
struct ReadTransitionSource {
  std::vector<std::vector<float>> channels;
  double sample_rate = 0.0;  // Hz, as JavaScript gave it
  double bpm = 0.0;
  std::vector<double> beats;      // s, untested
  std::vector<double> downbeats;  // s, untested
};

// The owned copy a task record holds: at least one channel, all of one
// non-zero length, at most 90 s, at a rate from 1000 Hz up to 4294967295 Hz.
struct TransitionSource {
  std::vector<std::vector<float>> channels;
  std::vector<double> beats;      // the render job validates them as a grid
  std::vector<double> downbeats;  // likewise
  std::uint32_t sample_rate = 0;  // Hz, the JavaScript rate truncated
  float bpm = 0.0f;               // nearest 32-bit float, untested
};

// The longest slice a source may carry.
inline constexpr double kMaxSourceSeconds = 90.0;

// Reads `channels`, `sampleRate`, `bpm`, `beats`, `downbeats`, in this order;
// a failed conversion carries the context `JsTransitionSource.<key>`, a
// failed lookup (no object to read keys from) none.
napi::AddonResult<ReadTransitionSource> read_transition_source(napi_env env, napi_value value);

// Checks, first failure wins ("InvalidArg", the label "outgoing" or
// "incoming" first in each text): no channel; an empty first channel;
// channels of differing lengths; a rate that is not finite, below 1000 Hz or
// beyond 32 bits; a slice longer than 90 s. Consumes the read source.
napi::AddonResult<TransitionSource> validate_transition_source(ReadTransitionSource source,
                                                               const char* label);

// The channels and the rate as an AudioBuffer. The channels are handed over,
// not copied (the samples were copied once, at the call), so the source is
// left without samples.
cadrel::Result<cadrel::AudioBuffer> source_to_audio_buffer(TransitionSource& source);

// A copy of the beats, downbeats and bpm as a BeatGrid, validated.
cadrel::Result<cadrel::BeatGrid> source_beat_grid(const TransitionSource& source);

// A 64-bit float rounded to the nearest 32-bit float; beyond the float range
// it becomes an infinity of its sign (the plain cast would be undefined).
float nearest_f32(double value);

}  // namespace lumbra::audio
