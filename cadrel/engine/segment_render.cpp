/*
 * Builds one side's segment of a transition: render_source_segment checks the start, decides
 * whether the stretcher takes part, slices the span of the source at the source rate, converts it
 * to the output rate, maps its channels, and then either cuts it to the requested frames or hands
 * it to stretch. map_channels and stretch are called only from there, in that order. stretch uses
 * the slot's input and output vectors as interleaved staging, so each stretched call overwrites
 * them. The time reported back is duration times ratio when stretched, otherwise the plain
 * duration.
 */
#include "cadrel/engine/segment_render.h"

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "cadrel/engine/resampler.h"
#include "cadrel/engine/time_stretcher.h"
#include "cadrel/format.h"
#include "cadrel/saturating.h"

namespace cadrel {
namespace {

// Tempo ratios this close to 1 are not worth a pass through the stretcher.
constexpr float kRatioTolerance = 1e-4f;

// Only three mappings exist: equal counts pass through, mono is copied into every channel, and
// many channels are averaged into mono with weight 1/have each, so stereo becomes 0.5 L + 0.5 R.
// Any other pair, such as stereo onto 6, is InvalidAudio.
Result<AudioBuffer> map_channels(AudioBuffer buffer, std::uint64_t channels) {
  const std::uint64_t have = buffer.channel_count();
  if (have == channels) return buffer;
  if (channels == 0)
    return std::unexpected(CadrelError::invalid_audio("channel count must be non-zero"));
  if (have == 1) {
    std::vector<std::vector<float>> copies(channels, buffer.channels.front());
    return AudioBuffer::create(std::move(copies), buffer.sample_rate);
  }
  if (channels == 1) {
    const float share = 1.0f / static_cast<float>(have);
    std::vector<float> mono(buffer.frame_count(), 0.0f);
    for (const auto& channel : buffer.channels)
      for (std::size_t i = 0; i < mono.size(); ++i) mono[i] += channel[i] * share;
    std::vector<std::vector<float>> one;
    one.push_back(std::move(mono));
    return AudioBuffer::create(std::move(one), buffer.sample_rate);
  }
  return std::unexpected(
      CadrelError::invalid_audio(format_text("cannot map {} channels onto {}", have, channels)));
}

// Checks that the slot matches this buffer's layout, interleaves the buffer into slot.input, sizes
// slot.output to exactly params.frames frames, and processes the whole input in one call.
Result<AudioBuffer> stretch(StretcherSlot& slot, const AudioBuffer& buffer,
                            const SegmentRenderParams& params) {
  if (slot.configured_channels != buffer.channel_count() ||
      slot.configured_sample_rate != buffer.sample_rate)
    return std::unexpected(CadrelError::invalid_audio(format_text(
        "stretcher configured for {} channels at {} Hz, got {} at {}", slot.configured_channels,
        slot.configured_sample_rate, buffer.channel_count(), buffer.sample_rate)));
  // Asking for zero frames, or supplying an empty slice, gives silence of the requested length
  // without touching the stretcher.
  if (params.frames == 0 || buffer.frame_count() == 0)
    return AudioBuffer::silence(buffer.channel_count(), params.frames, buffer.sample_rate);

  const std::uint64_t channels = buffer.channel_count();
  // Keeps params.frames times channels, the size used for slot.output below, from wrapping around.
  if (params.frames > std::numeric_limits<std::uint64_t>::max() / channels)
    return std::unexpected(CadrelError::dsp_failure(
        format_text("a stretched segment of {} frames is too long", params.frames)));
  const std::uint64_t input_frames = buffer.frame_count();
  slot.input.clear();
  slot.input.resize(input_frames * channels);
  for (std::uint64_t k = 0; k < input_frames; ++k)
    for (std::uint64_t c = 0; c < channels; ++c)
      slot.input[k * channels + c] = buffer.channels[c][k];
  slot.output.clear();
  slot.output.resize(params.frames * channels, 0.0f);

  TimeStretcher* stretcher = slot.stretcher.get();
  // The reset also returns the transposition to 0, so the pitch shift of a previous call cannot
  // carry over when this one sets its own.
  time_stretcher_reset(stretcher);
  // Far beyond a few octaves the stretching library divides by zero or
  // allocates without bound, so such a shift never reaches it.
  if (!time_stretcher_set_transposition(stretcher, params.semitones, 0.0f))
    return std::unexpected(CadrelError::dsp_failure(
        format_text("pitch shift of {} semitones is beyond the stretcher's limit of {}",
                    params.semitones, kMaxTranspositionSemitones)));
  // Both counts are frame counts: input_frames and params.frames. The stretcher refuses an output
  // under twice its latency or a time ratio outside 1/16..4.
  if (!time_stretcher_process(stretcher, slot.input.data(), slot.input.size() / channels,
                              slot.output.data(), slot.output.size() / channels))
    return std::unexpected(
        CadrelError::dsp_failure("signalsmith stretch rejected the requested block sizes"));
  return AudioBuffer::from_interleaved(slot.output, slot.channels, slot.configured_sample_rate);
}

}  // namespace

Result<RenderedSegment> render_source_segment(StretcherSlot& slot, const AudioBuffer& source,
                                              const SegmentRenderParams& params) {
  // A start before the track would be read from frame 0 while the resume
  // time moved back with it; neither is a place in the track.
  if (!std::isfinite(params.start) || params.start < 0.0)
    return std::unexpected(CadrelError::invalid_audio(
        format_text("segment start must be a finite time at or after 0 s, got {}", params.start)));

  // Writing the test as !(semitones == 0) makes a NaN shift count as a change. It then reaches the
  // transposition check, which refuses it.
  const bool changes_sound =
      std::fabs(params.ratio - 1.0f) > kRatioTolerance || !(params.semitones == 0.0f);
  bool stretched = false;
  if (changes_sound) {
    if (!slot.stretcher)
      return std::unexpected(CadrelError::dsp_failure(
          format_text("time-stretch is not available for {} channels at {} Hz",
                      slot.configured_channels, slot.configured_sample_rate)));
    // An output under twice the latency would be refused by time_stretcher_process, so such a
    // segment is rendered unstretched. At 44100 Hz the latency is 2646, so fewer than 5292 frames
    // skip the stretcher.
    stretched = params.frames >= 2 * time_stretcher_output_latency(slot.stretcher.get());
  }

  // When stretched, the source is read at the track's own tempo for longer or shorter: 8 s at a
  // ratio of 1.05 reads 8.4 s of source.
  const double span =
      stretched ? params.duration * static_cast<double>(params.ratio) : params.duration;
  // An endless span would size the slice without bound; a negative one would
  // move the resume time back before the start.
  if (!std::isfinite(span) || span < 0.0)
    return std::unexpected(CadrelError::invalid_audio(
        format_text("segment span must be finite and not negative, got {} s", span)));

  // Nearest frames, halves away from zero, saturating.
  const double source_rate = static_cast<double>(source.sample_rate);
  // For example, a start of 1.5 s at 44100 Hz is frame 66150, and a span of 8.4 s is 370440
  // frames.
  const std::uint64_t start_frame =
      params.start > 0.0 ? saturating_u64(std::round(params.start * source_rate)) : 0;
  const std::uint64_t frame_count = saturating_u64(std::round(span * source_rate));
  AudioBuffer buffer = AudioBuffer::segment(source, start_frame, frame_count);

  if (buffer.sample_rate != params.rate) {
    auto converted = resample_buffer(buffer, params.rate);
    if (!converted) return std::unexpected(std::move(converted.error()));
    buffer = std::move(*converted);
  }

  auto mapped = map_channels(std::move(buffer), params.channels);
  if (!mapped) return std::unexpected(std::move(mapped.error()));
  buffer = std::move(*mapped);

  // The slice length comes from the span, rounded here and rounded again by the resampler, so it
  // is cut to exactly params.frames.
  if (!stretched) {
    if (buffer.frame_count() != params.frames)
      buffer = AudioBuffer::segment(buffer, 0, params.frames);
    return RenderedSegment{std::move(buffer), span};
  }
  // stretch turns whatever length the slice has into params.frames frames.
  auto result = stretch(slot, buffer, params);
  if (!result) return std::unexpected(std::move(result.error()));
  return RenderedSegment{std::move(*result), span};
}

}  // namespace cadrel
