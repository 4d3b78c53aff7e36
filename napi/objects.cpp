/*
 * Builds a JavaScript object from ordered key/value pairs with a single create call and a single
 * define call. make_object makes every value first and hands the finished list here.
 */
#include "napi/objects.h"

#include <vector>

namespace lumbra::napi {

AddonResult<napi_value> create_object_with_properties(napi_env env,
                                                      std::span<const JsProperty> properties) {
  napi_value object = nullptr;
  if (napi_status status = napi_create_object(env, &object); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create object"});
  // Descriptors carry only a plain value, no method or accessors, so each key becomes a data
  // property, defined in the span's order.
  std::vector<napi_property_descriptor> descriptors;
  descriptors.reserve(properties.size());
  for (const JsProperty& property : properties) {
    descriptors.push_back(napi_property_descriptor{
        property.key, nullptr, nullptr, nullptr, nullptr, property.value,
        static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable),
        nullptr});
  }
  if (napi_status status =
          napi_define_properties(env, object, descriptors.size(), descriptors.data());
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to define properties"});
  return object;
}

}  // namespace lumbra::napi
