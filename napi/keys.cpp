/*
 * Looks up one named property and treats `undefined` as absence, so read_optional_field and
 * read_required_field can tell a missing key from a present one, `null` included.
 */
#include "napi/keys.h"

namespace lumbra::napi {

AddonResult<std::optional<napi_value>> read_key(napi_env env, napi_value object, const char* key) {
  napi_value value = nullptr;
  if (napi_status status = napi_get_named_property(env, object, key, &value); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to get property"});
  napi_valuetype type = napi_undefined;
  if (napi_status status = napi_typeof(env, value, &type); status != napi_ok)
    return std::unexpected(AddonError{status, ""});
  if (type == napi_undefined) return std::nullopt;
  return value;
}

}  // namespace lumbra::napi
