/*
 * The steps that end a queued task on the JavaScript thread, plus the release used when queueing
 * fails part-way. Each helper reports a host refusal by throwing a JavaScript error through
 * napi::throw_error, because no caller is left to receive a status. When the Error object itself
 * cannot be built, reject_without_error still rejects the Promise, so it is settled exactly once
 * and never resolved.
 */
#include "audio_addon/task_work.h"

namespace lumbra::audio::task_detail {

namespace {

// The Error could not be made. The Promise must still be settled once, or it
// stays pending forever, and as a rejection, never as a success: with the
// host's pending exception when there is one, else with `undefined`.
void reject_without_error(napi_env env, napi_deferred deferred) {
  napi_value reason = nullptr;
  bool pending = false;
  // The condition short-circuits: `undefined` is used when the pending check fails, when no
  // exception is pending, or when clearing it fails.
  if (napi_is_exception_pending(env, &pending) != napi_ok || !pending ||
      napi_get_and_clear_last_exception(env, &reason) != napi_ok)
    napi_get_undefined(env, &reason);
  napi_reject_deferred(env, deferred, reason);
}

}  // namespace

void reject_cancelled(napi_env env, napi_deferred deferred) {
  auto error = napi::to_js_error(env, AddonError{napi_cancelled, "AbortError"});
  napi_value name = nullptr;
  // Any failure below (building the Error, making the name string, setting `name`) skips the
  // remaining steps and leaves its status set.
  napi_status status = error ? napi_ok : error.error().status;
  if (status == napi_ok)
    status = napi_create_string_utf8(env, "AbortError", NAPI_AUTO_LENGTH, &name);
  if (status == napi_ok) status = napi_set_named_property(env, *error, "name", name);
  // After the fallback rejection, status still holds the failed step, so the throw below fires as
  // well.
  if (status != napi_ok)
    reject_without_error(env, deferred);
  else
    status = napi_reject_deferred(env, deferred, *error);
  if (status != napi_ok) napi::throw_error(env, AddonError{status, "Reject AbortError failed"});
}

void reject_status(napi_env env, napi_deferred deferred, napi_status status) {
  // The status alone carries the failure; the message text is empty.
  reject_with(env, deferred, AddonError{status, ""});
}

void reject_with(napi_env env, napi_deferred deferred, const AddonError& error) {
  auto js_error = napi::to_js_error(env, error);
  napi_status status = napi_ok;
  if (js_error) {
    status = napi_reject_deferred(env, deferred, *js_error);
  } else {
    // The conversion failure is kept so it is still thrown after the fallback rejection.
    status = js_error.error().status;
    reject_without_error(env, deferred);
  }
  if (status != napi_ok) napi::throw_error(env, AddonError{status, "Reject promise failed"});
}

void resolve_with(napi_env env, napi_deferred deferred, napi_value value) {
  if (napi_status status = napi_resolve_deferred(env, deferred, value); status != napi_ok)
    napi::throw_error(env, AddonError{status, "Resolve promise failed"});
}

void delete_work(napi_env env, napi_async_work work) {
  if (napi_status status = napi_delete_async_work(env, work); status != napi_ok)
    napi::throw_error(env, AddonError{status, "Delete async work failed"});
}

// The resolve status is ignored, since nothing observes this Promise; if `undefined` cannot be
// obtained, the deferred stays unsettled.
void abandon_deferred(napi_env env, napi_deferred deferred) {
  napi_value undefined = nullptr;
  if (napi_get_undefined(env, &undefined) == napi_ok)
    napi_resolve_deferred(env, deferred, undefined);
}

}  // namespace lumbra::audio::task_detail
