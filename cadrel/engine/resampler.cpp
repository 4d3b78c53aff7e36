#include "cadrel/engine/resampler.h"

#include <soxr.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <type_traits>
#include <vector>

#include "cadrel/format.h"

namespace cadrel {
namespace {

// The converter is fed this many frames at a time.
constexpr std::uint64_t kChunkFrames = 1024;

struct SoxrDeleter {
  void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};
using SoxrHandle = std::unique_ptr<std::remove_pointer_t<soxr_t>, SoxrDeleter>;

}  // namespace

std::uint64_t resampled_frame_count(std::uint64_t frames, std::uint32_t input_rate,
                                    std::uint32_t output_rate) {
  if (input_rate == 0) return 0;
  // n x out / in split as (q x in + r) x out / in, so that the only product
  // that can overflow is the whole part, and that one saturates.
  const std::uint64_t whole = frames / input_rate;
  const std::uint64_t rest = frames % input_rate;  // below 2^32
  const std::uint64_t rest_part = (rest * output_rate + input_rate - 1) / input_rate;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  if (output_rate != 0 && whole > (kMax - rest_part) / output_rate) return kMax;
  return whole * output_rate + rest_part;
}

Result<AudioBuffer> resample_buffer(const AudioBuffer& buffer, std::uint32_t output_rate) {
  if (output_rate == 0)
    return std::unexpected(CadrelError::invalid_audio("target sample rate must be non-zero"));
  const std::uint64_t channel_count = buffer.channel_count();
  const std::uint64_t frames = buffer.frame_count();
  if (frames == 0 || buffer.sample_rate == output_rate) {
    AudioBuffer copy = buffer;
    copy.sample_rate = output_rate;
    if (frames == 0)
      for (auto& channel : copy.channels) channel.clear();
    return copy;
  }
  if (channel_count > std::numeric_limits<unsigned>::max())
    return std::unexpected(CadrelError::dsp_failure(
        format_text("resampler construction: {} channels are too many", channel_count)));

  const std::uint32_t divisor = std::gcd(buffer.sample_rate, output_rate);
  const double input_rate = static_cast<double>(buffer.sample_rate / divisor);
  const double reduced_output_rate = static_cast<double>(output_rate / divisor);
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  soxr_error_t error = nullptr;
  SoxrHandle resampler(soxr_create(input_rate, reduced_output_rate,
                                   static_cast<unsigned>(channel_count), &error, &io, &quality,
                                   &runtime));
  if (!resampler || error)
    return std::unexpected(
        CadrelError::dsp_failure(format_text("resampler construction: {}", soxr_strerror(error))));

  const std::uint64_t target = resampled_frame_count(frames, buffer.sample_rate, output_rate);
  std::vector<std::vector<float>> out(channel_count, std::vector<float>(target, 0.0f));

  // The library rounds its own output length and ends where the input ends;
  // a short run of silence after the input lets it produce the last frames
  // of the ceiling count from real filter output instead of padding.
  const std::uint64_t tail = buffer.sample_rate / output_rate + 2;
  const std::uint64_t total_input = frames + tail;
  const std::vector<float> silence(std::min(kChunkFrames, tail), 0.0f);

  std::vector<const float*> in_pointers(channel_count);
  std::vector<float*> out_pointers(channel_count);
  std::uint64_t fed = 0;
  std::uint64_t written = 0;
  while (written < target) {
    const bool end = fed >= total_input;
    std::uint64_t chunk = 0;
    if (!end) {
      if (fed < frames) {
        chunk = std::min(kChunkFrames, frames - fed);
        for (std::uint64_t c = 0; c < channel_count; ++c)
          in_pointers[c] = buffer.channels[c].data() + fed;
      } else {
        chunk = std::min<std::uint64_t>(silence.size(), total_input - fed);
        for (std::uint64_t c = 0; c < channel_count; ++c) in_pointers[c] = silence.data();
      }
    }
    for (std::uint64_t c = 0; c < channel_count; ++c) out_pointers[c] = out[c].data() + written;
    std::size_t used = 0;
    std::size_t produced = 0;
    error = soxr_process(resampler.get(), end ? nullptr : in_pointers.data(), chunk, &used,
                         out_pointers.data(), target - written, &produced);
    if (error)
      return std::unexpected(
          CadrelError::dsp_failure(format_text("resampler: {}", soxr_strerror(error))));
    fed += used;
    written += produced;
    // After the end of input a call that produces nothing means the
    // converter is drained; what is still missing stays silent.
    if (end && produced == 0) break;
    if (!end && used == 0 && produced == 0)
      return std::unexpected(CadrelError::dsp_failure("resampler: the converter made no progress"));
  }
  return AudioBuffer::create(std::move(out), output_rate);
}

}  // namespace cadrel
