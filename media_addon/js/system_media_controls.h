// The JavaScript class SystemMediaControls: one application window's system
// media controls. Everything here runs on the JavaScript thread.
#pragma once

#include <node_api.h>

#include <cstdint>
#include <optional>

#include "media_addon/core/media_controls_backend.h"
#include "napi/addon_error.h"

namespace lumbra::media {

// The native instance wrapped into each JavaScript object. media_controls is
// present from construction until stop() takes it.
struct SystemMediaControls {
  std::optional<MediaControls> media_controls;
};

// The window handle of the `hwnd` option: truncated toward zero and
// saturated; NaN and negative numbers give 0.
std::uint64_t window_handle(double number);

// The native instance behind `this` of a method call; fails with "Failed to
// unwrap exclusive reference of `SystemMediaControls` type from napi value"
// for anything that is not a constructed SystemMediaControls.
napi::AddonResult<SystemMediaControls*> unwrap_system_media_controls(napi_env env,
                                                                     napi_value object);

// The class with its members constructor, setState and stop.
napi::AddonResult<napi_value> define_system_media_controls_class(napi_env env);

// setState(state): reads the JsMediaState and publishes it.
napi_value set_state_callback(napi_env env, napi_callback_info info);

}  // namespace lumbra::media
