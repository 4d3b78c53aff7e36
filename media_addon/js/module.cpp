// Start-up of lumbra_system_media: the host calls napi_register_module_v1,
// which defines the one class SystemMediaControls on the exports object.

#include <node_api.h>

#include "media_addon/js/system_media_controls.h"
#include "napi/addon_error.h"
#ifdef LUMBRA_MEDIA_TEST_BACKEND
#include "media_addon/js/testing_exports.h"
#endif

namespace lumbra::media {
namespace {

// Defines the class and sets it on exports; if either step fails, an error is thrown and the
// function returns, so exports lacks SystemMediaControls.
void register_module(napi_env env, napi_value exports) {
  auto constructor = define_system_media_controls_class(env);
  if (!constructor) return napi::throw_error(env, constructor.error());
  if (napi_status status =
          napi_set_named_property(env, exports, "SystemMediaControls", *constructor);
      status != napi_ok)
    return napi::throw_error(
        env, napi::AddonError{status, "Failed to register export `SystemMediaControls`"});
#ifdef LUMBRA_MEDIA_TEST_BACKEND
  // Only in builds with the test backend; a failure here throws, but SystemMediaControls stays
  // exported.
  if (auto added = register_testing_exports(env, exports); !added)
    napi::throw_error(env, added.error());
#endif
}

}  // namespace
}  // namespace lumbra::media

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  // Any C++ exception is caught here so that none leaves this C entry point; exports is returned
  // whether or not an error was thrown.
  try {
    lumbra::media::register_module(env, exports);
  } catch (...) {
    lumbra::napi::throw_error(env, lumbra::napi::current_exception_error());
  }
  return exports;
}
