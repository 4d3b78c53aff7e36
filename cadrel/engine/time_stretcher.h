// Time-stretch and pitch-shift of a whole segment into an exact output
// length, behind six plain entry points so that the stretching library stays
// replaceable. Rubber Band serves it in offline mode.
#pragma once

#include <cstdint>
#include <memory>

namespace cadrel {

// Opaque; created by time_stretcher_create, released by time_stretcher_delete.
struct TimeStretcher;

// Largest pitch shift, either way, the stretcher is asked to make; beyond it
// the library crashes or exhausts memory, so callers must refuse.
inline constexpr float kMaxTranspositionSemitones = 48.0f;

// A stretcher for `channel_count` interleaved channels at `sample_rate` Hz
// (truncated to an integer). Its latency follows the default preset: analysis
// blocks of 0.12 x rate samples. Returns null for 0 channels or a rate that
// truncates to no whole Hz or lies beyond the 32-bit range of sample rates.
TimeStretcher* time_stretcher_create(std::uint32_t channel_count, float sample_rate);
void time_stretcher_delete(TimeStretcher* stretcher);  // null is fine

// Output latency in frames: half of floor(0.12 x rate). Requests of fewer than
// twice this many output frames are refused by time_stretcher_process.
std::uint64_t time_stretcher_output_latency(const TimeStretcher* stretcher);

// Back to the state of a new stream; the transposition returns to 0.
void time_stretcher_reset(TimeStretcher* stretcher);

// Pitch shift by 2^(semitones/12). `tonality_limit` is accepted for the
// interface's sake and must be 0. Returns false, changing nothing, for a
// non-finite shift or one beyond kMaxTranspositionSemitones.
bool time_stretcher_set_transposition(TimeStretcher* stretcher, float semitones,
                                      float tonality_limit);

// Stretches the whole interleaved input of `input_frames` frames into exactly
// `output_frames` frames, aligned with input frame 0, pitch-shifted by the
// transposition. Returns false, writing nothing, when `output_frames` is below
// twice the output latency or the time ratio (output over input frames) lies
// outside 1/16..4, what the library renders whole. An empty input gives silence.
bool time_stretcher_process(TimeStretcher* stretcher, const float* input,
                            std::uint64_t input_frames, float* output, std::uint64_t output_frames);

namespace detail {
// The library's engines: R3 ("finer") with its standard or its short window,
// and R2 ("faster"). The default is settled by measurement
// (bench/render_bench.cpp, 16 beats stretched by 4 %): R3 with the short
// window keeps onsets within 0.5 ms and a 440 Hz tone at 440 Hz, about 3x as
// fast as the standard window; R2 is no faster, puts onsets up to 3 ms off
// and the tone at 438 Hz.
enum class StretchEngine : std::uint8_t { Finer, FinerShortWindow, Faster };
inline constexpr StretchEngine kDefaultStretchEngine = StretchEngine::FinerShortWindow;
TimeStretcher* time_stretcher_create_with_engine(std::uint32_t channel_count, float sample_rate,
                                                 StretchEngine engine);
}  // namespace detail

// What a TransitionEngine keeps: the owner holds the deleter with the handle,
// so it needs nothing of the stretcher library. Made as
// TimeStretcherHandle(time_stretcher_create(c, r), &time_stretcher_delete).
using TimeStretcherHandle = std::unique_ptr<TimeStretcher, void (*)(TimeStretcher*)>;

}  // namespace cadrel
