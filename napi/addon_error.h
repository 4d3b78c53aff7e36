// The error value of the addons and how it reaches JavaScript. An AddonError
// carries a Node-API status (shown to JavaScript by its name as the Error's
// `code`), a message and an optional cause. Argument errors are thrown from
// native callbacks; later failures reject the call's Promise.
#pragma once

#include <node_api.h>

#include <expected>
#include <memory>
#include <string>

namespace lumbra::napi {

struct AddonError {
  napi_status status = napi_generic_failure;
  std::string message;                // UTF-8, may be empty
  std::shared_ptr<AddonError> cause;  // absent for every error the addons make themselves

  AddonError() = default;
  AddonError(napi_status status, std::string message)
      : status(status), message(std::move(message)) {}
};

template <typename T>
using AddonResult = std::expected<T, AddonError>;

// The name of a Node-API status as JavaScript sees it in `code`: "Ok",
// "InvalidArg", ..., "NoExternalBuffersAllowed"; "Unknown" outside 0..22.
const char* status_name(napi_status status);

// The name of a JavaScript value type in conversion messages: "Undefined",
// "Null", "Boolean", "Number", "String", "Symbol", "Object", "Function",
// "External"; "Unknown" for anything else (a BigInt).
const char* value_type_name(napi_valuetype type);

// "InvalidArg" with "Missing field `<key>`".
AddonError missing_field_error(const char* key);

// Appends " on <type_name>.<key>" to the message; status and cause stay.
AddonError field_error_context(AddonError error, const char* type_name, const char* key);

// The failure of a C++ exception that reached the edge of a callback or a
// worker: "GenericFailure", never an escaping exception. Call only inside a
// catch block.
AddonError current_exception_error() noexcept;

// The JavaScript Error of an AddonError: `code` = status name, `message` =
// the message, and the cause's own Error as the property `cause`.
AddonResult<napi_value> to_js_error(napi_env env, const AddonError& error);

// Throws inside a native callback. A pending host exception wins over the
// addon's own error: it stays (or is thrown again) and the error is dropped.
void throw_error(napi_env env, const AddonError& error) noexcept;

// Runs the body of a native callback: an error is thrown by the rule above
// and no value is returned; no C++ exception leaves the callback.
template <typename Body>
napi_value run_callback(napi_env env, Body&& body) noexcept {
  try {
    AddonResult<napi_value> result = body();
    if (result) return *result;
    throw_error(env, result.error());
  } catch (...) {
    throw_error(env, current_exception_error());
  }
  return nullptr;
}

}  // namespace lumbra::napi
