/*
 * Measures the loudness of a window of an AudioBuffer. measure_window_loudness turns seconds into
 * a clamped frame range, and gated_loudness feeds that range through a libebur128 meter in
 * integrated mode. When the meter gives -inf, NaN or a figure at or below -70, the window's RMS
 * level from window_rms is used instead. Meter error codes become DspFailure errors named after
 * the code. The meter state is released by the unique_ptr deleter on every return path.
 */
#include "cadrel/analysis/window_loudness.h"

#include <ebur128.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "cadrel/format.h"
#include "cadrel/saturating.h"

namespace cadrel {
namespace {

// Lower bound of every reported loudness, whether in LUFS or in dBFS.
constexpr float kFloorDb = -70.0f;
// The meter takes interleaved frames only; the window goes through it in
// blocks of this many frames so that no copy of the whole window is made.
constexpr std::uint64_t kBlockFrames = 4096;

// Any code not listed reads as "Unknown".
std::string_view meter_error_name(int code) {
  switch (code) {
    case EBUR128_ERROR_NOMEM:
      return "NoMem";
    case EBUR128_ERROR_INVALID_MODE:
      return "InvalidMode";
    case EBUR128_ERROR_INVALID_CHANNEL_INDEX:
      return "InvalidChannelIndex";
    case EBUR128_ERROR_NO_CHANGE:
      return "NoChange";
    default:
      return "Unknown";
  }
}

CadrelError meter_failure(std::string_view name) {
  return CadrelError::dsp_failure(format_text("loudness meter: {}", name));
}

// BS.1770 roles by channel count; further channels are ignored.
int channel_role(std::uint64_t channels, std::uint64_t index) {
  // With 4 or 5 channels the table is indexed directly, so index must be below the count;
  // gated_loudness ensures this by looping c < channels. Every other count uses the six-channel
  // layout. There the fourth channel is left out of the measurement, and so is every channel past
  // the sixth.
  static constexpr std::array<int, 4> kFour = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_LEFT_SURROUND,
                                               EBUR128_RIGHT_SURROUND};
  static constexpr std::array<int, 5> kFive = {EBUR128_LEFT, EBUR128_RIGHT, EBUR128_CENTER,
                                               EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  static constexpr std::array<int, 6> kSix = {EBUR128_LEFT,          EBUR128_RIGHT,
                                              EBUR128_CENTER,        EBUR128_UNUSED,
                                              EBUR128_LEFT_SURROUND, EBUR128_RIGHT_SURROUND};
  if (channels == 4) return kFour[index];
  if (channels == 5) return kFive[index];
  return index < kSix.size() ? kSix[index] : EBUR128_UNUSED;
}

struct MeterDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using Meter = std::unique_ptr<ebur128_state, MeterDeleter>;

// The gated integrated loudness, or NaN when the meter has no usable figure.
Result<double> gated_loudness(const AudioBuffer& buffer, std::uint64_t first, std::uint64_t frames,
                              std::uint64_t output_channels) {
  const std::uint64_t channels = buffer.channel_count();
  // ebur128_init takes an unsigned int channel count, so a larger count is refused before the
  // cast.
  if (channels > std::numeric_limits<unsigned int>::max())
    return std::unexpected(meter_failure("InitFailed"));
  Meter meter(
      ebur128_init(static_cast<unsigned int>(channels), buffer.sample_rate, EBUR128_MODE_I));
  if (!meter) return std::unexpected(meter_failure("InitFailed"));
  for (std::uint64_t c = 0; c < channels; ++c) {
    int role = channel_role(channels, c);
    // Mono played on two or more outputs is weighted as dual mono, which counts the single channel
    // twice.
    if (channels == 1 && output_channels >= 2) role = EBUR128_DUAL_MONO;
    if (int code = ebur128_set_channel(meter.get(), static_cast<unsigned int>(c), role);
        code != EBUR128_SUCCESS)
      return std::unexpected(meter_failure(meter_error_name(code)));
  }
  // Example: 10000 frames of stereo use one 8192-float buffer, filled three times with 4096, 4096
  // and 1808 frames.
  std::vector<float> block(std::min(frames, kBlockFrames) * channels);
  for (std::uint64_t done = 0; done < frames;) {
    const std::uint64_t count = std::min(frames - done, kBlockFrames);
    for (std::uint64_t c = 0; c < channels; ++c) {
      // Sample k of channel c goes to slot k * channels + c of the interleaved block.
      const float* source = buffer.channels[c].data() + first + done;
      for (std::uint64_t k = 0; k < count; ++k) block[k * channels + c] = source[k];
    }
    if (int code = ebur128_add_frames_float(meter.get(), block.data(), count);
        code != EBUR128_SUCCESS)
      return std::unexpected(meter_failure(meter_error_name(code)));
    done += count;
  }
  double loudness = 0.0;
  if (int code = ebur128_loudness_global(meter.get(), &loudness); code != EBUR128_SUCCESS)
    return std::unexpected(meter_failure(meter_error_name(code)));
  return loudness;
}

}  // namespace

float window_rms(std::span<const std::span<const float>> channels) {
  float sum = 0.0f;
  for (std::span<const float> channel : channels) {
    if (channel.empty()) continue;
    double squares = 0.0;
    for (float x : channel) squares += static_cast<double>(x) * static_cast<double>(x);
    const float rms = static_cast<float>(std::sqrt(squares / static_cast<double>(channel.size())));
    sum += rms * rms;
  }
  return sum;
}

Result<WindowLoudness> measure_window_loudness(const AudioBuffer& buffer, double start,
                                               double duration, std::uint64_t output_channels) {
  const std::uint64_t n = buffer.frame_count();
  const double rate = static_cast<double>(buffer.sample_rate);
  // A start that is not above 0, NaN included, begins at frame 0. A start past the end is clamped
  // to n, which leaves no frames. Example: 1.5 s at 44100 Hz gives frame 66150.
  const std::uint64_t first =
      start > 0.0 ? std::min(saturating_u64(std::round(start * rate)), n) : 0;
  // fmax turns a NaN or negative duration into 0, and the window is cut at the buffer's end.
  const std::uint64_t frames =
      std::min(saturating_u64(std::round(std::fmax(duration, 0.0) * rate)), n - first);
  if (frames == 0) return WindowLoudness{kFloorDb};

  auto gated = gated_loudness(buffer, first, frames, output_channels);
  if (!gated) return std::unexpected(std::move(gated.error()));
  // No block above the gates gives -inf; anything at or below the floor or
  // not finite falls back to the RMS level.
  if (std::isfinite(*gated) && *gated > kFloorDb) return WindowLoudness{static_cast<float>(*gated)};

  std::vector<std::span<const float>> slices;
  slices.reserve(buffer.channel_count());
  for (const std::vector<float>& channel : buffer.channels)
    slices.emplace_back(channel.data() + first, frames);
  // Takes the mean over channels of each channel's squared RMS, then the root. Example: a stereo
  // window with RMS 0.1 in both channels gives 0.1, which becomes -20 dBFS.
  const float rms =
      std::fabs(std::sqrt(window_rms(slices) / static_cast<float>(buffer.channel_count())));
  // Near-silent or NaN levels go straight to the floor instead of through log10.
  if (rms <= 1e-9f || std::isnan(rms)) return WindowLoudness{kFloorDb};
  return WindowLoudness{std::fmax(20.0f * std::log10(rms), kFloorDb)};
}

}  // namespace cadrel
