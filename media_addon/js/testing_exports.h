// Test-only controls of the stand-in platform, compiled only into the
// testing build of the module (LUMBRA_MEDIA_TEST_BACKEND) as the export
// `testing`. The default module exposes only SystemMediaControls.
#pragma once

#include <node_api.h>

#include "napi/addon_error.h"

namespace lumbra::media {

napi::AddonResult<void> register_testing_exports(napi_env env, napi_value exports);

}  // namespace lumbra::media
