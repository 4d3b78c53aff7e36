// Reading JavaScript values into C++ and making JavaScript values from C++,
// directly on the C Node-API. Every failure is an AddonError carrying the
// status of the host call that refused; JavaScript thread only.
#pragma once

#include <node_api.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "napi/addon_error.h"
#include "text/format.h"

namespace lumbra::napi {

// ---- Call arguments --------------------------------------------------------

// The arguments of a method call and the object it was called on.
template <std::size_t N>
struct MethodCall {
  std::array<napi_value, N> arguments;
  napi_value self;
};

// The first N arguments of a native call and its `this`; arguments the caller
// left out read as `undefined`. Refusal: "Failed to initialize napi function
// call.".
template <std::size_t N>
AddonResult<MethodCall<N>> get_method_call(napi_env env, napi_callback_info info) {
  MethodCall<N> call{};
  std::size_t count = N;
  if (napi_status status =
          napi_get_cb_info(env, info, &count, call.arguments.data(), &call.self, nullptr);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to initialize napi function call."});
  return call;
}

// The first N arguments alone, for the exports, which never read `this`.
template <std::size_t N>
AddonResult<std::array<napi_value, N>> get_call_arguments(napi_env env, napi_callback_info info) {
  auto call = get_method_call<N>(env, info);
  if (!call) return std::unexpected(std::move(call.error()));
  return call->arguments;
}

// ---- Conversions in --------------------------------------------------------

// Any number passes, NaN and the infinities included; ranges are the
// caller's to check.
AddonResult<double> to_f64(napi_env env, napi_value value);
// Any number, truncated toward zero and saturated: NaN and negative numbers
// give 0, numbers past 4294967295 give 4294967295.
AddonResult<std::uint32_t> to_u32(napi_env env, napi_value value);
AddonResult<bool> to_bool(napi_env env, napi_value value);
AddonResult<std::string> to_utf8(napi_env env, napi_value value);

// The samples of a Float32Array, copied the moment it is read: a getter run
// later (another key, another element) may resize, detach or transfer the
// buffer, so no pointer into it is kept past this call. Non-finite samples
// become 0 in the copy. Failures, in order: "Failed to create reference from
// TypedArray" (not an object), "Get TypedArray info failed" (not a typed
// array), "InvalidArg" "Expected Float32Array, got <Type>Array".
AddonResult<std::vector<float>> copy_float32_array(napi_env env, napi_value value);

// The one sample copy of every export: NaN and the infinities become 0.
std::vector<float> copy_finite_samples(std::span<const float> samples);

// The elements of a JavaScript array, in index order, each converted by
// `convert(env, element)`. Refusals: "Failed to get Array length", "Failed
// to get element with index `<i>`"; the first failing element ends it.
template <typename Convert>
auto to_list(napi_env env, napi_value value, Convert&& convert) -> AddonResult<
    std::vector<typename std::invoke_result_t<Convert&, napi_env, napi_value>::value_type>> {
  using Element = typename std::invoke_result_t<Convert&, napi_env, napi_value>::value_type;
  std::uint32_t length = 0;
  if (napi_status status = napi_get_array_length(env, value, &length); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to get Array length"});
  // A sparse array may claim billions of elements; storage grows only with
  // the elements actually read, and the first hole fails its conversion.
  std::vector<Element> list;
  for (std::uint32_t index = 0; index < length; ++index) {
    napi_value element = nullptr;
    if (napi_status status = napi_get_element(env, value, index, &element); status != napi_ok)
      return std::unexpected(
          AddonError{status, text::format_text("Failed to get element with index `{}`", index)});
    auto converted = convert(env, element);
    if (!converted) return std::unexpected(std::move(converted.error()));
    list.push_back(std::move(*converted));
  }
  return list;
}

AddonResult<std::vector<double>> to_f64_list(napi_env env, napi_value value);
AddonResult<std::vector<std::uint32_t>> to_u32_list(napi_env env, napi_value value);
// Each array is copied at its own read (see copy_float32_array).
AddonResult<std::vector<std::vector<float>>> to_float32_array_list(napi_env env, napi_value value);

// ---- Conversions out -------------------------------------------------------

AddonResult<napi_value> make_f64(napi_env env, double value);
AddonResult<napi_value> make_u32(napi_env env, std::uint32_t value);
AddonResult<napi_value> make_bool(napi_env env, bool value);
AddonResult<napi_value> make_utf8(napi_env env, std::string_view text);

// A Float32Array over the vector's own memory, handed to the host without a
// copy; copied into an ordinary buffer when the host refuses external memory.
AddonResult<napi_value> make_float32_array(napi_env env, std::vector<float> samples);

// An array of the given length ("Failed to create napi Array") and the
// storing of one element ("Failed to set element with index `<i>`").
AddonResult<napi_value> make_array(napi_env env, std::size_t length);
AddonResult<void> set_element(napi_env env, napi_value array, std::uint32_t index,
                              napi_value element);

// An array of the list's elements, each made by `convert(env, element&&)` and
// stored before the next is made. The list is consumed whatever the outcome.
template <typename T, typename Convert>
AddonResult<napi_value> make_list(napi_env env, std::vector<T> list, Convert&& convert) {
  auto array = make_array(env, list.size());
  if (!array) return array;
  for (std::size_t index = 0; index < list.size(); ++index) {
    auto element = convert(env, std::move(list[index]));
    if (!element) return std::unexpected(std::move(element.error()));
    auto stored = set_element(env, *array, static_cast<std::uint32_t>(index), *element);
    if (!stored) return std::unexpected(std::move(stored.error()));
  }
  return array;
}

AddonResult<napi_value> make_f64_list(napi_env env, std::vector<double> list);

}  // namespace lumbra::napi
