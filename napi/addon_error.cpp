/*
 * Turns AddonError values into JavaScript errors through Node-API, and names statuses and value
 * types for messages. make_js_error builds an Error whose code is the status name and whose
 * message is the error text, chaining each cause as a nested Error under `cause`. to_js_error
 * returns that Error, while throw_error throws it but first defers to any exception already
 * pending in the engine. current_exception_error must run inside a catch block.
 */
#include "napi/addon_error.h"

#include <exception>
#include <new>

#include "text/format.h"

namespace lumbra::napi {

namespace {

// Indexed by the napi_status value, so the order must follow the enum from napi_ok = 0; for
// example, status 9 gives "GenericFailure".
constexpr const char* kStatusNames[] = {
    "Ok",
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

// Builds the JavaScript Error; the host's own exception may be left pending
// by a refused call, and the caller's throw rule deals with it.
napi_status make_js_error(napi_env env, const AddonError& error, napi_value* result) {
  napi_value code = nullptr;
  napi_value message = nullptr;
  napi_status status =
      napi_create_string_utf8(env, status_name(error.status), NAPI_AUTO_LENGTH, &code);
  if (status != napi_ok) return status;
  status = napi_create_string_utf8(env, error.message.data(), error.message.size(), &message);
  if (status != napi_ok) return status;
  status = napi_create_error(env, code, message, result);
  if (status != napi_ok) return status;
  // Recursion follows each cause link, one nested Error per link; a failure at any depth returns
  // that status at once.
  if (error.cause) {
    napi_value cause = nullptr;
    status = make_js_error(env, *error.cause, &cause);
    if (status != napi_ok) return status;
    status = napi_set_named_property(env, *result, "cause", cause);
  }
  return status;
}

}  // namespace

const char* status_name(napi_status status) {
  const auto index = static_cast<unsigned>(status);
  // Casting to unsigned turns negative values into large ones, so anything at or past the table's
  // 23 entries gives "Unknown".
  if (index < std::size(kStatusNames)) return kStatusNames[index];
  return "Unknown";
}

const char* value_type_name(napi_valuetype type) {
  switch (type) {
    case napi_undefined:
      return "Undefined";
    case napi_null:
      return "Null";
    case napi_boolean:
      return "Boolean";
    case napi_number:
      return "Number";
    case napi_string:
      return "String";
    case napi_symbol:
      return "Symbol";
    case napi_object:
      return "Object";
    case napi_function:
      return "Function";
    case napi_external:
      return "External";
    // Types not listed, such as napi_bigint, end up here.
    default:
      return "Unknown";
  }
}

AddonError missing_field_error(const char* key) {
  // For example, key "title" gives "Missing field `title`" with napi_invalid_arg.
  return AddonError{napi_invalid_arg, text::format_text("Missing field `{}`", key)};
}

AddonError field_error_context(AddonError error, const char* type_name, const char* key) {
  // Keeps the status and appends the place; for example, "Expected string", "Track" and "title"
  // give "Expected string on Track.title".
  error.message = text::format_text("{} on {}.{}", error.message, type_name, key);
  return error;
}

AddonError current_exception_error() noexcept {
  // Short texts stay within the string's own storage, so making this error
  // cannot fail for want of memory.
  try {
    // Rethrows the exception being handled, so this must be called from inside a catch block; with
    // none active, std::terminate runs.
    throw;
  } catch (const std::bad_alloc&) {
    return AddonError{napi_generic_failure, "out of memory"};
  } catch (...) {
    return AddonError{napi_generic_failure, "internal error"};
  }
}

AddonResult<napi_value> to_js_error(napi_env env, const AddonError& error) {
  napi_value result = nullptr;
  if (napi_status status = make_js_error(env, error, &result); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create error"});
  return result;
}

void throw_error(napi_env env, const AddonError& error) noexcept {
  bool pending = false;
  // The host's pending exception takes precedence over the addon's error.
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
    // The pending exception already is this error, so it stays as it is.
    if (error.status == napi_pending_exception) return;
    napi_value exception = nullptr;
    // The pending exception is taken and thrown again, and the addon's error is dropped.
    if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_throw(env, exception);
    return;
  }
  // The catch keeps throw_error within its noexcept promise.
  try {
    napi_value js_error = nullptr;
    if (make_js_error(env, error, &js_error) == napi_ok) {
      napi_throw(env, js_error);
      return;
    }
  } catch (...) {
  }
  // The Error could not be built: throw the bare message, or leave the host's
  // own exception from the refused call in place.
  if (napi_is_exception_pending(env, &pending) == napi_ok && !pending)
    napi_throw_error(env, status_name(error.status), error.message.c_str());
}

}  // namespace lumbra::napi
