/*
 * Works out the rendered transition's sample rate and channel count from the configuration and the
 * two decoded tracks, and refuses rate or channel combinations it cannot reconcile.
 */
#include "audio_addon/render_output_layout.h"

namespace lumbra::audio {

cadrel::Result<cadrel::OutputLayout> output_layout(const cadrel::TransitionConfig& config,
                                                   const cadrel::AudioBuffer& outgoing,
                                                   const cadrel::AudioBuffer& incoming) {
  cadrel::OutputLayout layout;
  // A configured output rate wins outright, so the rate-mismatch test below is skipped even when
  // resampling is disallowed.
  if (config.output_sample_rate) {
    layout.sample_rate = *config.output_sample_rate;
  } else {
    if (outgoing.sample_rate != incoming.sample_rate && !config.allow_resampling)
      return std::unexpected(
          cadrel::CadrelError::sample_rate_mismatch(outgoing.sample_rate, incoming.sample_rate));
    layout.sample_rate = incoming.sample_rate;
  }
  const std::uint64_t outgoing_channels = outgoing.channel_count();
  const std::uint64_t incoming_channels = incoming.channel_count();
  // Example: counts 1 and 2 give 2, and counts 2 and 2 give 2; counts 2 and 6 have no mono side
  // and fail with ChannelCountMismatch.
  if (outgoing_channels == incoming_channels)
    layout.channels = outgoing_channels;
  else if (outgoing_channels == 1)
    layout.channels = incoming_channels;
  else if (incoming_channels == 1)
    layout.channels = outgoing_channels;
  else
    return std::unexpected(
        cadrel::CadrelError::channel_count_mismatch(outgoing_channels, incoming_channels));
  return layout;
}

}  // namespace lumbra::audio
