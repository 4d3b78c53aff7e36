// Delivery of platform requests to the JavaScript callback: the shared
// event handler over a thread-safe function, and the JavaScript-thread half
// that turns each queued event into an object and calls the callback.
#pragma once

#include <node_api.h>

#include <memory>

#include "media_addon/core/media_control_event.h"
#include "napi/addon_error.h"

namespace lumbra::media {

// Creates the unbounded thread-safe function over `callback` and the shared
// handler that owns it. The function keeps the event loop alive until the
// last reference to the handler is gone. JavaScript thread only.
napi::AddonResult<SharedMediaEventHandler> create_media_event_handler(napi_env env,
                                                                      napi_value callback);

// The call-into-JavaScript function of the thread-safe function: builds the
// event object of one queued JsMediaEvent, calls the callback with it and
// releases the event. Without an environment or callback (the function is
// being finalised) the event is only released.
void deliver_event_to_js(napi_env env, napi_value callback, void* context, void* data);

// Releases one queued JsMediaEvent.
void destroy_js_media_event(void* data);

}  // namespace lumbra::media
