/*
 * Defines the JavaScript class SystemMediaControls, whose instances own an optional MediaControls
 * over an SmtcBackend. The constructor reads the options, builds the event handler over the
 * callback and then the backend, and finally wraps the instance on `this` and type-tags it.
 * setState and stop reach the instance only through unwrap_system_media_controls, which checks
 * that tag first. stop empties media_controls, after which setState accepts input and does
 * nothing; the wrap's finaliser deletes the instance when the object is collected.
 */
#include "media_addon/js/system_media_controls.h"

#include <cmath>
#include <limits>

#include "media_addon/core/smtc_backend.h"
#include "media_addon/js/event_delivery.h"
#include "napi/keys.h"
#include "napi/values.h"

namespace lumbra::media {

namespace {

using napi::AddonError;
using napi::AddonResult;

// Marks the objects this class made, so that no other object's native
// pointer is ever taken for an instance.
constexpr napi_type_tag kInstanceTag = {0x6c756d6272612d73ull, 0x6d74632d696e7374ull};

// One message for every unwrap failure (a failed tag check, a missing tag or a failed unwrap);
// only the status differs.
constexpr const char* kUnwrapFailure =
    "Failed to unwrap exclusive reference of `SystemMediaControls` type from napi value";

// The object path under which the player names its tracks.
constexpr const char* kTrackIdPrefix = "/app/lumbra/Player/Track";

// The constructor's first argument: three required strings and an optional window handle, read as
// a JavaScript number and converted later.
struct JsOptions {
  std::string display_name;
  std::string dbus_name;
  std::string desktop_entry;
  std::optional<double> hwnd;
};

AddonResult<JsOptions> read_options(napi_env env, napi_value options) {
  constexpr napi::KeyRow<JsOptions> kKeys[] = {
      napi::required_key<&JsOptions::display_name, napi::to_utf8>("displayName"),
      napi::required_key<&JsOptions::dbus_name, napi::to_utf8>("dbusName"),
      napi::required_key<&JsOptions::desktop_entry, napi::to_utf8>("desktopEntry"),
      napi::optional_key<&JsOptions::hwnd, napi::to_f64>("hwnd")};
  return napi::read_record(env, options, "JsOptions", kKeys);
}

// Builds the backend's configuration. The window handle is set only when given, through
// window_handle, so 1234.0 becomes 1234 and an absent hwnd leaves the config's default. The track
// id prefix and the five MIME types are fixed.
PlayerConfig player_config(JsOptions options) {
  PlayerConfig config;
  if (options.hwnd) config.hwnd = window_handle(*options.hwnd);
  config.display_name = std::move(options.display_name);
  config.dbus_name = std::move(options.dbus_name);
  config.desktop_entry = std::move(options.desktop_entry);
  config.track_id_prefix = kTrackIdPrefix;
  config.mime_types = {"audio/mpeg", "audio/mp4", "audio/webm", "video/mp4", "video/webm"};
  return config;
}

void finalize_instance(napi_env, void* data, void*) {
  // Dropping the instance shuts a backend that was never stopped down.
  delete static_cast<SystemMediaControls*>(data);
}

// The steps run in a fixed order: new.target check, options, event handler, backend, wrap, tag.
// Any failure before the wrap leaves `this` unwrapped.
AddonResult<napi_value> construct(napi_env env, napi_callback_info info) {
  napi_value new_target = nullptr;
  if (napi_status status = napi_get_new_target(env, info, &new_target); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to initialize napi function call."});
  if (new_target == nullptr) {
    // Called as a plain function, `this` would be the global object.
    napi_throw_type_error(env, "InvalidArg",
                          "Class constructor SystemMediaControls cannot be invoked without 'new'");
    // The TypeError is already pending; the status napi_pending_exception with an empty message
    // reports that to the caller.
    return std::unexpected(AddonError{napi_pending_exception, ""});
  }
  auto call = napi::get_method_call<2>(env, info);
  if (!call) return std::unexpected(std::move(call.error()));
  const auto [options_value, callback] = call->arguments;
  napi_value self = call->self;

  auto options = read_options(env, options_value);
  if (!options) return std::unexpected(std::move(options.error()));
  // Created only after the options are valid, so bad options leave no thread-safe function keeping
  // the event loop alive.
  auto handler = create_media_event_handler(env, callback);
  if (!handler) return std::unexpected(std::move(handler.error()));
  auto backend = [&] {
    const PlayerConfig config = player_config(std::move(*options));
    return SmtcBackend::create(config, std::move(*handler));
  }();
  if (!backend) return std::unexpected(AddonError{napi_generic_failure, backend.error().message()});

  auto instance = std::make_unique<SystemMediaControls>();
  instance->media_controls.emplace(std::move(*backend));
  if (napi_status status =
          napi_wrap(env, self, instance.get(), finalize_instance, nullptr, nullptr);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to initialize class `constructor`"});
  SystemMediaControls* wrapped = instance.release();  // the wrap owns it now
  // If tagging fails, the wrap is removed first so that its finaliser cannot also delete the
  // instance. Deleting it here shuts the backend down, and `this` ends up neither wrapped nor
  // tagged.
  if (napi_status status = napi_type_tag_object(env, self, &kInstanceTag); status != napi_ok) {
    void* removed = nullptr;
    napi_remove_wrap(env, self, &removed);
    delete wrapped;
    return std::unexpected(AddonError{status, "Failed to initialize class `constructor`"});
  }
  return self;
}

napi_value constructor_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&] { return construct(env, info); });
}

// stop takes no arguments and can be called again: a second call moves an already empty optional
// and does nothing else.
napi_value stop_callback(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&]() -> AddonResult<napi_value> {
    auto call = napi::get_method_call<0>(env, info);
    if (!call) return std::unexpected(std::move(call.error()));
    auto instance = unwrap_system_media_controls(env, call->self);
    if (!instance) return std::unexpected(std::move(instance.error()));
    // Taken out first: the instance is stopped even if shutting down throws.
    std::optional<MediaControls> controls = std::move((*instance)->media_controls);
    (*instance)->media_controls.reset();
    controls.reset();  // removes the handlers, disables the controls
    napi_value undefined = nullptr;
    napi_get_undefined(env, &undefined);
    return undefined;
  });
}

}  // namespace

// NaN, zero and negatives give 0, values of 2^64 or more saturate at the largest handle, and the
// rest are truncated: 123.9 gives 123, and 1e20 gives the maximum.
std::uint64_t window_handle(double number) {
  if (!(number > 0.0)) return 0;
  if (number >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(number);
}

// The tag is checked before unwrapping, so an object of another class, or one whose construction
// failed, is refused with napi_invalid_arg instead of having its native pointer cast.
AddonResult<SystemMediaControls*> unwrap_system_media_controls(napi_env env, napi_value object) {
  bool tagged = false;
  if (napi_status status = napi_check_object_type_tag(env, object, &kInstanceTag, &tagged);
      status != napi_ok)
    return std::unexpected(AddonError{status, kUnwrapFailure});
  if (!tagged) return std::unexpected(AddonError{napi_invalid_arg, kUnwrapFailure});
  void* data = nullptr;
  if (napi_status status = napi_unwrap(env, object, &data); status != napi_ok)
    return std::unexpected(AddonError{status, kUnwrapFailure});
  return static_cast<SystemMediaControls*>(data);
}

// Defines the class with its constructor and two prototype methods, setState and stop, each
// writable, enumerable and configurable; no data pointer is passed.
AddonResult<napi_value> define_system_media_controls_class(napi_env env) {
  constexpr auto kAttributes =
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable);
  const napi_property_descriptor members[] = {
      {"setState", nullptr, set_state_callback, nullptr, nullptr, nullptr, kAttributes, nullptr},
      {"stop", nullptr, stop_callback, nullptr, nullptr, nullptr, kAttributes, nullptr},
  };
  napi_value constructor = nullptr;
  if (napi_status status =
          napi_define_class(env, "SystemMediaControls", NAPI_AUTO_LENGTH, constructor_callback,
                            nullptr, std::size(members), members, &constructor);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to register class `SystemMediaControls`"});
  return constructor;
}

}  // namespace lumbra::media
