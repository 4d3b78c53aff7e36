// Result objects: every object the addons hand to JavaScript is made in one
// step, with all of its values made first, so that no failure leaves half an
// object behind and the keys keep their fixed order. Its properties are plain
// values, writable, enumerable and configurable. JavaScript thread only.
//
//   return napi::make_object(env,
//       napi::field("start", napi::make_f64, phrase.start),
//       napi::field("type", napi::make_utf8, phrase.type),
//       napi::optional_field("numberValue", napi::make_f64, event.number_value));
//
// The object holds exactly the fields named in the call, so its size comes
// from the call itself and can never disagree with the keys.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "napi/addon_error.h"

namespace lumbra::napi {

// One property of an object.
struct JsProperty {
  const char* key;  // NUL-terminated UTF-8
  napi_value value;
};

// A new object with every property in the given order, made with one create
// and one define call ("Failed to create object", "Failed to define
// properties").
AddonResult<napi_value> create_object_with_properties(napi_env env,
                                                      std::span<const JsProperty> properties);

// A key with the value `make(env, args...)`. It refers to its arguments, so
// it lives only inside the make_object call that names it.
template <typename Make, typename... Args>
struct Field {
  const char* key;
  Make&& make;
  std::tuple<Args&&...> args;

  bool present() const { return true; }
  AddonResult<napi_value> operator()(napi_env env) {
    return std::apply(
        [&](Args&&... values) {
          return std::forward<Make>(make)(env, std::forward<Args>(values)...);
        },
        std::move(args));
  }
};

template <typename Make, typename... Args>
Field<Make, Args...> field(const char* key, Make&& make, Args&&... args) {
  return {key, std::forward<Make>(make), std::forward_as_tuple(std::forward<Args>(args)...)};
}

// A key that exists only when `value` holds one: `make(env, *value)`.
template <typename Make, typename T>
struct OptionalField {
  const char* key;
  Make&& make;
  const std::optional<T>& value;

  bool present() const { return value.has_value(); }
  AddonResult<napi_value> operator()(napi_env env) { return std::forward<Make>(make)(env, *value); }
};

template <typename Make, typename T>
OptionalField<Make, T> optional_field(const char* key, Make&& make, const std::optional<T>& value) {
  return {key, std::forward<Make>(make), value};
}

// The object of the present fields, in order. Values are made in order and
// the first failure ends the build: no later value is made and no object is.
template <typename... Fields>
AddonResult<napi_value> make_object(napi_env env, Fields&&... fields) {
  std::array<JsProperty, sizeof...(Fields)> properties{};
  std::size_t count = 0;
  std::optional<AddonError> failure;
  auto add = [&](auto& field) {
    if (!field.present()) return true;
    AddonResult<napi_value> value = field(env);
    if (!value) {
      failure = std::move(value.error());
      return false;
    }
    properties[count++] = JsProperty{field.key, *value};
    return true;
  };
  if (!(add(fields) && ...)) return std::unexpected(std::move(*failure));
  return create_object_with_properties(env, std::span(properties.data(), count));
}

}  // namespace lumbra::napi
