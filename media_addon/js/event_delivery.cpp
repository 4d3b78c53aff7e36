#include "media_addon/js/event_delivery.h"

#include <mutex>
#include <shared_mutex>

#include "napi/objects.h"
#include "napi/values.h"

namespace lumbra::media {

namespace {

// Whether the thread-safe function still exists. The host finalises it when
// the environment shuts down; after that no thread may touch its handle.
struct FunctionState {
  std::shared_mutex mutex;
  bool closed = false;
};

void mark_function_closed(napi_env, void* finalize_data, void*) {
  std::unique_ptr<std::shared_ptr<FunctionState>> state(
      static_cast<std::shared_ptr<FunctionState>*>(finalize_data));
  std::unique_lock lock((*state)->mutex);
  (*state)->closed = true;
}

class ThreadsafeEventHandler final : public MediaEventHandler {
 public:
  explicit ThreadsafeEventHandler(std::shared_ptr<FunctionState> state)
      : state_(std::move(state)) {}

  ~ThreadsafeEventHandler() override {
    // The last reference: this handler was the function's only thread.
    std::shared_lock lock(state_->mutex);
    if (function_ != nullptr && !state_->closed)
      napi_release_threadsafe_function(function_, napi_tsfn_release);
  }

  // Set once, right after creation, before any other thread sees the handler.
  napi_threadsafe_function* function_slot() { return &function_; }

  // Any thread; never waits for JavaScript. An event that cannot be queued
  // (no memory, the function closing) is dropped and released.
  void operator()(MediaControlEvent event) noexcept override {
    try {
      auto queued = std::make_unique<JsMediaEvent>(JsMediaEvent::from_event(std::move(event)));
      // Held shared across the call, so the host cannot finalise the function
      // in between; the finaliser takes it exclusively.
      std::shared_lock lock(state_->mutex);
      if (function_ == nullptr || state_->closed) return;
      if (napi_call_threadsafe_function(function_, queued.get(), napi_tsfn_nonblocking) == napi_ok)
        queued.release();  // the queue owns it now
    } catch (...) {
    }
  }

 private:
  napi_threadsafe_function function_ = nullptr;
  std::shared_ptr<FunctionState> state_;
};

// Hands an error to the host as an uncaught exception, as a throwing
// callback is.
void raise_uncaught(napi_env env, const napi::AddonError& error) {
  bool pending = false;
  napi_value exception = nullptr;
  if (napi_is_exception_pending(env, &pending) == napi_ok && pending &&
      napi_get_and_clear_last_exception(env, &exception) == napi_ok) {
    napi_fatal_exception(env, exception);
    return;
  }
  if (auto js_error = napi::to_js_error(env, error)) napi_fatal_exception(env, *js_error);
}

// `type` first, then each payload key only when present.
napi::AddonResult<napi_value> make_event_object(napi_env env, const JsMediaEvent& event) {
  return napi::make_object(
      env, napi::field("type", napi::make_utf8, event.type),
      napi::optional_field("numberValue", napi::make_f64, event.number_value),
      napi::optional_field("boolValue", napi::make_bool, event.bool_value),
      napi::optional_field("stringValue", napi::make_utf8, event.string_value));
}

}  // namespace

void destroy_js_media_event(void* data) { delete static_cast<JsMediaEvent*>(data); }

void deliver_event_to_js(napi_env env, napi_value callback, void*, void* data) {
  // Released on every path, delivered or not.
  const std::unique_ptr<JsMediaEvent, void (*)(void*)> event(static_cast<JsMediaEvent*>(data),
                                                             destroy_js_media_event);
  if (env == nullptr || callback == nullptr) return;
  try {
    auto object = make_event_object(env, *event);
    if (!object) return raise_uncaught(env, object.error());
    napi_value undefined = nullptr;
    if (napi_status status = napi_get_undefined(env, &undefined); status != napi_ok)
      return raise_uncaught(env,
                            {status, "Call JavaScript callback failed in threadsafe function"});
    napi_value argument = *object;
    napi_value ignored = nullptr;
    const napi_status status = napi_call_function(env, undefined, callback, 1, &argument, &ignored);
    if (status == napi_pending_exception) {
      napi_value exception = nullptr;
      if (napi_get_and_clear_last_exception(env, &exception) == napi_ok)
        napi_fatal_exception(env, exception);
    } else if (status != napi_ok) {
      raise_uncaught(env, {status, "Call JavaScript callback failed in threadsafe function"});
    }
  } catch (...) {
    raise_uncaught(env, napi::current_exception_error());
  }
}

napi::AddonResult<SharedMediaEventHandler> create_media_event_handler(napi_env env,
                                                                      napi_value callback) {
  napi_value resource_name = nullptr;
  if (napi_status status = napi_create_string_utf8(env, "lumbra_system_media.events",
                                                   NAPI_AUTO_LENGTH, &resource_name);
      status != napi_ok)
    return std::unexpected(napi::AddonError{status, "Failed to create threadsafe function"});
  // Everything that can fail for want of memory is made before the function.
  auto state = std::make_shared<FunctionState>();
  auto finalize_data = std::make_unique<std::shared_ptr<FunctionState>>(state);
  auto handler = std::make_shared<ThreadsafeEventHandler>(state);
  // Queue size 0 is unbounded: the platform's threads never wait.
  if (napi_status status = napi_create_threadsafe_function(
          env, callback, nullptr, resource_name, 0, 1, finalize_data.get(), mark_function_closed,
          nullptr, deliver_event_to_js, handler->function_slot());
      status != napi_ok)
    return std::unexpected(napi::AddonError{status, "Failed to create threadsafe function"});
  finalize_data.release();  // the function's finaliser owns it now
  return SharedMediaEventHandler(std::move(handler));
}

}  // namespace lumbra::media
