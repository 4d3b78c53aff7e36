// The platform's numbers that only the media tests need by name: codes of
// failures the stand-in has no use for, the values requests carry, and the
// unit of the timeline.
#pragma once

#include <cstdint>

#include "media_addon/core/smtc_platform.h"
#include "media_addon/platform/standin_smtc_platform.h"

namespace lumbra::media {

// E_UNEXPECTED: a code the system message table has no text for.
inline constexpr HResult kUnexpectedFailure = static_cast<HResult>(0x8000FFFFu);
// STATUS_ACCESS_DENIED as an HRESULT: bit 28 (FACILITY_NT_BIT) marks an NT status.
inline constexpr HResult kAccessDeniedNtResult =
    static_cast<HResult>(kStatusAccessDenied | 0x10000000u);

// SystemMediaTransportControlsButton.
inline constexpr std::int32_t kButtonPlay = 0;
inline constexpr std::int32_t kButtonPause = 1;
inline constexpr std::int32_t kButtonStop = 2;
inline constexpr std::int32_t kButtonRecord = 3;
inline constexpr std::int32_t kButtonFastForward = 4;
inline constexpr std::int32_t kButtonRewind = 5;
inline constexpr std::int32_t kButtonNext = 6;
inline constexpr std::int32_t kButtonPrevious = 7;
inline constexpr std::int32_t kButtonChannelUp = 8;
inline constexpr std::int32_t kButtonChannelDown = 9;

// MediaPlaybackAutoRepeatMode.
inline constexpr std::int32_t kAutoRepeatNone = 0;
inline constexpr std::int32_t kAutoRepeatTrack = 1;
inline constexpr std::int32_t kAutoRepeatList = 2;

// Timeline times and position requests are in 100-ns ticks.
inline constexpr std::int64_t kTicksPerSecond = 10'000'000;

// The MediaPlaybackStatus number the stand-in shows for a status.
constexpr std::int32_t shown_status(PlaybackStatus status) {
  return static_cast<std::int32_t>(status);
}

}  // namespace lumbra::media
