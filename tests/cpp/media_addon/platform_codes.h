// The platform's numbers that only the media tests need by name: codes of
// failures the stand-in has no use for, and the status the stand-in shows.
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

// The MediaPlaybackStatus number the stand-in shows for a status.
constexpr std::int32_t shown_status(PlaybackStatus status) {
  return static_cast<std::int32_t>(status);
}

}  // namespace lumbra::media
