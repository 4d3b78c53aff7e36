#include "cadrel/engine/time_stretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace cadrel {

namespace {

// The library reports its doubts on stderr; a library that keeps no log
// says nothing.
struct SilentLogger : RubberBand::RubberBandStretcher::Logger {
  void log(const char*) override {}
  void log(const char*, double) override {}
  void log(const char*, double, double) override {}
};

}  // namespace

struct TimeStretcher {
  RubberBand::RubberBandStretcher engine;
  std::uint32_t channel_count;
  std::uint64_t sample_rate;  // whole Hz
  double pitch_scale = 1.0;
  // Planar staging of one block in and of the retrieved output.
  std::vector<std::vector<float>> block_in;
  std::vector<std::vector<float>> block_out;
  std::vector<const float*> in_pointers;
  std::vector<float*> out_pointers;

  TimeStretcher(std::uint32_t channels, std::uint64_t rate,
                RubberBand::RubberBandStretcher::Options options)
      : engine(rate, channels, std::make_shared<SilentLogger>(), options),
        channel_count(channels),
        sample_rate(rate),
        block_in(channels),
        block_out(channels),
        in_pointers(channels),
        out_pointers(channels) {}
};

namespace {

// Blocks handed to the library per study and process call. A whole segment in
// one process call would make the library drop output it cannot buffer.
constexpr std::uint64_t kBlockFrames = 4096;

// The time ratios the library is trusted with; a transition between two
// tracks never comes near. Below the first its hops degenerate (it says so
// itself). Above the second its output buffer overflows, more so the deeper
// the pitch goes down (from 6 at -48 semitones, from 10 unshifted), and it
// silently drops output that would end as padding.
constexpr double kMinTimeRatio = 1.0 / 16.0;
constexpr double kMaxTimeRatio = 4.0;

// Offline, on the caller's thread only (a render job owns one worker thread),
// with the channels analysed together so that a stereo image stays put.
constexpr RubberBand::RubberBandStretcher::Options engine_options(detail::StretchEngine engine) {
  using RB = RubberBand::RubberBandStretcher;
  const RB::Options common = RB::OptionProcessOffline | RB::OptionThreadingNever |
                             RB::OptionPitchHighQuality | RB::OptionChannelsTogether;
  switch (engine) {
    case detail::StretchEngine::Finer:
      return common | RB::OptionEngineFiner;
    case detail::StretchEngine::FinerShortWindow:
      return common | RB::OptionEngineFiner | RB::OptionWindowShort;
    case detail::StretchEngine::Faster:
      break;
  }
  return common | RB::OptionEngineFaster;
}

// Moves what the library has ready into `output` (interleaved), at most up to
// `capacity` frames in all; what lies beyond is read and dropped.
void drain(TimeStretcher& stretcher, float* output, std::uint64_t capacity,
           std::uint64_t& written) {
  for (;;) {
    const int ready = stretcher.engine.available();
    if (ready <= 0) return;
    const std::uint64_t count = std::min<std::uint64_t>(ready, kBlockFrames);
    for (std::uint32_t c = 0; c < stretcher.channel_count; ++c) {
      stretcher.block_out[c].resize(kBlockFrames);
      stretcher.out_pointers[c] = stretcher.block_out[c].data();
    }
    const std::uint64_t got = stretcher.engine.retrieve(stretcher.out_pointers.data(), count);
    if (got == 0) return;
    const std::uint64_t kept = written < capacity ? std::min(got, capacity - written) : 0;
    for (std::uint64_t i = 0; i < kept; ++i)
      for (std::uint32_t c = 0; c < stretcher.channel_count; ++c)
        output[(written + i) * stretcher.channel_count + c] = stretcher.block_out[c][i];
    written += kept;
  }
}

// Hands frames [from, from + count) of the interleaved input to the library
// in planar form, for study or for processing.
template <typename Call>
void feed(TimeStretcher& stretcher, const float* input, std::uint64_t from, std::uint64_t count,
          Call&& call) {
  for (std::uint32_t c = 0; c < stretcher.channel_count; ++c) {
    auto& channel = stretcher.block_in[c];
    channel.resize(count);
    for (std::uint64_t i = 0; i < count; ++i)
      channel[i] = input[(from + i) * stretcher.channel_count + c];
    stretcher.in_pointers[c] = channel.data();
  }
  call(stretcher.in_pointers.data(), count);
}

}  // namespace

namespace detail {

TimeStretcher* time_stretcher_create_with_engine(std::uint32_t channel_count, float sample_rate,
                                                 StretchEngine engine) {
  // The library serves rates far outside the usual 8 to 192 kHz (tried from
  // 1 Hz to the largest 32-bit rate); only a rate below 1 Hz, which truncates
  // to 0, has no time base.
  if (channel_count == 0 || !(sample_rate >= 1.0f) || !(sample_rate <= 4294967296.0f))
    return nullptr;
  const auto rate = static_cast<std::uint64_t>(sample_rate);
  return new TimeStretcher(channel_count, rate, engine_options(engine));
}

}  // namespace detail

TimeStretcher* time_stretcher_create(std::uint32_t channel_count, float sample_rate) {
  return detail::time_stretcher_create_with_engine(channel_count, sample_rate,
                                                   detail::kDefaultStretchEngine);
}

void time_stretcher_delete(TimeStretcher* stretcher) { delete stretcher; }

std::uint64_t time_stretcher_output_latency(const TimeStretcher* stretcher) {
  // Half an analysis block of the default preset, floor(0.12 x rate), counted
  // in integers so that 44100 Hz gives exactly 5292 / 2.
  return stretcher->sample_rate * 12 / 100 / 2;
}

void time_stretcher_reset(TimeStretcher* stretcher) {
  stretcher->engine.reset();
  stretcher->pitch_scale = 1.0;
}

bool time_stretcher_set_transposition(TimeStretcher* stretcher, float semitones,
                                      float tonality_limit) {
  if (!std::isfinite(semitones) || std::fabs(semitones) > kMaxTranspositionSemitones ||
      tonality_limit != 0.0f)
    return false;
  stretcher->pitch_scale = std::pow(2.0, static_cast<double>(semitones) / 12.0);
  return true;
}

bool time_stretcher_process(TimeStretcher* stretcher, const float* input,
                            std::uint64_t input_frames, float* output,
                            std::uint64_t output_frames) {
  const std::uint64_t latency = time_stretcher_output_latency(stretcher);
  if (output_frames < 2 * latency) return false;
  const std::uint64_t channels = stretcher->channel_count;
  if (input_frames == 0) {
    std::fill_n(output, output_frames * channels, 0.0f);
    return true;
  }
  const double ratio = static_cast<double>(output_frames) / static_cast<double>(input_frames);
  if (!(ratio >= kMinTimeRatio && ratio <= kMaxTimeRatio)) return false;
  if (input_frames > std::numeric_limits<std::size_t>::max() / channels) return false;

  auto& engine = stretcher->engine;
  engine.reset();
  engine.setTimeRatio(ratio);
  engine.setPitchScale(stretcher->pitch_scale);
  engine.setExpectedInputDuration(input_frames);
  engine.setMaxProcessSize(kBlockFrames);

  for (std::uint64_t at = 0; at < input_frames; at += kBlockFrames) {
    const std::uint64_t count = std::min(kBlockFrames, input_frames - at);
    feed(*stretcher, input, at, count, [&](const float* const* planar, std::uint64_t n) {
      engine.study(planar, n, at + n == input_frames);
    });
  }
  std::uint64_t written = 0;
  for (std::uint64_t at = 0; at < input_frames; at += kBlockFrames) {
    const std::uint64_t count = std::min(kBlockFrames, input_frames - at);
    feed(*stretcher, input, at, count, [&](const float* const* planar, std::uint64_t n) {
      engine.process(planar, n, at + n == input_frames);
    });
    drain(*stretcher, output, output_frames, written);
  }
  // The library rounds its own output length; whatever it left short of the
  // requested length is silence.
  while (engine.available() > 0) drain(*stretcher, output, output_frames, written);
  std::fill(output + written * channels, output + output_frames * channels, 0.0f);
  return true;
}

}  // namespace cadrel
