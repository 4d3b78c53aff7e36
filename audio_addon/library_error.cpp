/*
 * Turns a library error into a GenericFailure addon error or into its display text alone.
 */
#include "audio_addon/library_error.h"

namespace lumbra::audio {

napi::AddonError library_error_to_js(cadrel::CadrelError error) {
  return napi::AddonError{napi_generic_failure, error.message()};
}

std::string library_error_text(cadrel::CadrelError error) { return error.message(); }

}  // namespace lumbra::audio
