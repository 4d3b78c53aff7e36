#include "media_addon/js/testing_exports.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "media_addon/js/system_media_controls.h"
#include "media_addon/platform/standin_smtc_platform.h"
#include "napi/objects.h"
#include "napi/values.h"

namespace lumbra::media {

namespace {

using napi::AddonError;
using napi::AddonResult;

// Every testing function works on this single process-wide instance, the one default_smtc_platform
// returns off Windows, so state persists between calls until reset().
StandInSmtcPlatform& platform() { return standin_smtc_platform(); }

template <std::size_t N>
AddonResult<std::array<napi_value, N>> arguments(napi_env env, napi_callback_info info) {
  return napi::get_call_arguments<N>(env, info);
}

AddonResult<napi_value> undefined_value(napi_env env) {
  napi_value value = nullptr;
  if (napi_status status = napi_get_undefined(env, &value); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to get undefined"});
  return value;
}

// The window as the constructor names it from the same number.
AddonResult<std::uint64_t> to_hwnd(napi_env env, napi_value value) {
  auto number = napi::to_f64(env, value);
  if (!number) return std::unexpected(std::move(number.error()));
  return window_handle(*number);
}

// Only these four names are accepted; any other string fails with napi_invalid_arg and the name in
// the message, and a non-string fails in to_utf8.
AddonResult<RequestEvent> to_request_event(napi_env env, napi_value value) {
  auto name = napi::to_utf8(env, value);
  if (!name) return std::unexpected(std::move(name.error()));
  if (*name == "button") return RequestEvent::ButtonPressed;
  if (*name == "position") return RequestEvent::PlaybackPositionChange;
  if (*name == "shuffle") return RequestEvent::ShuffleEnabledChange;
  if (*name == "repeat") return RequestEvent::AutoRepeatModeChange;
  return std::unexpected(AddonError{napi_invalid_arg, "unknown request " + *name});
}

// One request to raise: the event kind and its numeric argument, interpreted per event by
// StandInSmtcPlatform::raise.
struct Request {
  RequestEvent event;
  std::int64_t value;
};

// [[event, value], ...]
AddonResult<std::vector<Request>> to_requests(napi_env env, napi_value value) {
  return napi::to_list(env, value, [](napi_env env, napi_value pair) -> AddonResult<Request> {
    napi_value event = nullptr;
    napi_value number = nullptr;
    if (napi_status status = napi_get_element(env, pair, 0, &event); status != napi_ok)
      return std::unexpected(AddonError{status, "bad request"});
    if (napi_status status = napi_get_element(env, pair, 1, &number); status != napi_ok)
      return std::unexpected(AddonError{status, "bad request"});
    auto kind = to_request_event(env, event);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto amount = napi::to_f64(env, number);
    if (!amount) return std::unexpected(std::move(amount.error()));
    return Request{*kind, static_cast<std::int64_t>(*amount)};
  });
}

// reset(): forgets windows, handlers, failures and the call log.
napi_value reset(napi_env env, napi_callback_info) {
  return napi::run_callback(env, [&] {
    platform().reset();
    return undefined_value(env);
  });
}

// failCall(call, code, description = "", count = 1, skip = 0)
napi_value fail_call(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&]() -> AddonResult<napi_value> {
    auto args = arguments<5>(env, info);
    if (!args) return std::unexpected(std::move(args.error()));
    auto call = napi::to_utf8(env, (*args)[0]);
    auto code = napi::to_f64(env, (*args)[1]);
    if (!call || !code)
      return std::unexpected(AddonError{napi_invalid_arg, "failCall(call, code)"});
    auto description = napi::to_utf8(env, (*args)[2]);
    auto count = napi::to_f64(env, (*args)[3]);
    auto skip = napi::to_f64(env, (*args)[4]);
    platform().fail_call(*call, static_cast<HResult>(static_cast<std::uint32_t>(*code)),
                         description ? *description : "", count ? static_cast<int>(*count) : 1,
                         skip ? static_cast<int>(*skip) : 0);
    return undefined_value(env);
  });
}

// requireApartment(required)
napi_value require_apartment(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&]() -> AddonResult<napi_value> {
    auto args = arguments<1>(env, info);
    if (!args) return std::unexpected(std::move(args.error()));
    auto required = napi::to_bool(env, (*args)[0]);
    if (!required) return std::unexpected(std::move(required.error()));
    platform().require_apartment(*required);
    return undefined_value(env);
  });
}

// calls(): the member names of every platform call, in order.
napi_value calls(napi_env env, napi_callback_info) {
  return napi::run_callback(env, [&] {
    return napi::make_list(env, platform().calls(), [](napi_env env, std::string name) {
      return napi::make_utf8(env, name);
    });
  });
}

// Ticks and counts reach JavaScript as doubles, so values beyond 2^53 lose precision.
AddonResult<napi_value> make_ticks(napi_env env, std::int64_t ticks) {
  return napi::make_f64(env, static_cast<double>(ticks));
}

AddonResult<napi_value> make_count(napi_env env, std::uint64_t count) {
  return napi::make_f64(env, static_cast<double>(count));
}

// The order play, pause, stop, next, previous, fastForward, rewind matches the indices
// set_button_enabled writes.
AddonResult<napi_value> buttons_to_js(napi_env env, const std::array<bool, 7>& b) {
  using napi::field;
  using napi::make_bool;
  return napi::make_object(env, field("play", make_bool, b[0]), field("pause", make_bool, b[1]),
                           field("stop", make_bool, b[2]), field("next", make_bool, b[3]),
                           field("previous", make_bool, b[4]),
                           field("fastForward", make_bool, b[5]), field("rewind", make_bool, b[6]));
}

AddonResult<napi_value> timeline_to_js(napi_env env, const StandInTimeline& t) {
  using napi::field;
  return napi::make_object(
      env, field("startTime", make_ticks, t.start_time),
      field("minSeekTime", make_ticks, t.min_seek_time), field("endTime", make_ticks, t.end_time),
      field("maxSeekTime", make_ticks, t.max_seek_time), field("position", make_ticks, t.position));
}

AddonResult<napi_value> display_to_js(napi_env env, const StandInDisplay& d) {
  using napi::field;
  using napi::make_utf8;
  return napi::make_object(env, field("playbackType", napi::make_f64, d.playback_type),
                           field("title", make_utf8, d.title), field("artist", make_utf8, d.artist),
                           field("albumArtist", make_utf8, d.album_artist),
                           field("albumTitle", make_utf8, d.album_title),
                           field("thumbnail", make_utf8, d.thumbnail));
}

// window(hwnd): what the system shows for the window, or undefined.
napi_value window(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&]() -> AddonResult<napi_value> {
    auto args = arguments<1>(env, info);
    if (!args) return std::unexpected(std::move(args.error()));
    auto hwnd = to_hwnd(env, (*args)[0]);
    if (!hwnd) return std::unexpected(std::move(hwnd.error()));
    const auto view = platform().window(*hwnd);
    if (!view) return undefined_value(env);
    using napi::field;
    return napi::make_object(env, field("enabled", napi::make_bool, view->enabled),
                             field("playbackStatus", napi::make_f64, view->playback_status),
                             field("buttons", buttons_to_js, view->buttons),
                             field("shuffleEnabled", napi::make_bool, view->shuffle_enabled),
                             field("autoRepeatMode", napi::make_f64, view->auto_repeat_mode),
                             field("timeline", timeline_to_js, view->timeline),
                             field("display", display_to_js, view->display),
                             field("displayUpdates", make_count, view->display_updates),
                             field("timelineUpdates", make_count, view->timeline_updates),
                             field("handlerCount", make_count, view->handler_count));
  });
}

// raise(hwnd, [[event, value], ...], threads = 1): each of `threads` new
// threads raises every request in order, all started together; returns
// after they finished queueing, with the number of handler calls made.
napi_value raise(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&]() -> AddonResult<napi_value> {
    auto args = arguments<3>(env, info);
    if (!args) return std::unexpected(std::move(args.error()));
    auto hwnd = to_hwnd(env, (*args)[0]);
    if (!hwnd) return std::unexpected(std::move(hwnd.error()));
    auto requests = to_requests(env, (*args)[1]);
    if (!requests) return std::unexpected(std::move(requests.error()));
    auto threads = napi::to_f64(env, (*args)[2]);
    const int thread_count = threads ? std::max(1, static_cast<int>(*threads)) : 1;
    // Atomic because all raiser threads add to it concurrently.
    std::atomic<std::size_t> handled{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> raisers;
    // The threads capture `requests`, `handled` and `go` by reference; those live until the join
    // below, which finishes before the lambda returns.
    for (int i = 0; i < thread_count; ++i)
      raisers.emplace_back([&, hwnd = *hwnd] {
        while (!go.load()) std::this_thread::yield();
        for (const Request& request : *requests)
          handled += platform().raise(hwnd, request.event, request.value);
      });
    go = true;
    // The handlers never wait for JavaScript, so joining here cannot block.
    for (auto& raiser : raisers) raiser.join();
    return napi::make_f64(env, static_cast<double>(handled.load()));
  });
}

// The delegates a platform thread is still running, kept past removal.
struct HeldRaiser {
  std::atomic<bool> running{true};
};
// Points at the most recent raiser only; a second startRaising replaces it, and stopRaising then
// reaches just that one.
HeldRaiser* held_raiser = nullptr;

// startRaising(hwnd): a detached platform thread keeps invoking the
// window's current handlers (Play) from copies of their references, as a
// delegate still running after removal or teardown would.
napi_value start_raising(napi_env env, napi_callback_info info) {
  return napi::run_callback(env, [&]() -> AddonResult<napi_value> {
    auto args = arguments<1>(env, info);
    if (!args) return std::unexpected(std::move(args.error()));
    auto hwnd = to_hwnd(env, (*args)[0]);
    if (!hwnd) return std::unexpected(std::move(hwnd.error()));
    auto handlers = platform().handlers(*hwnd, RequestEvent::ButtonPressed);
    // Never freed: the thread may outlive the module's environment.
    auto* raiser = new HeldRaiser();
    held_raiser = raiser;
    std::thread([raiser, handlers = std::move(handlers)] {
      while (raiser->running.load()) {
        for (const auto& handler : handlers) (*handler)(*event_for_button(0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }).detach();
    return napi::make_f64(env, static_cast<double>(handlers.size()));
  });
}

// stopRaising(): ends the thread of startRaising; its references stay held.
napi_value stop_raising(napi_env env, napi_callback_info) {
  return napi::run_callback(env, [&] {
    if (held_raiser) held_raiser->running = false;
    return undefined_value(env);
  });
}

}  // namespace

// Recording is switched on first so calls made while tests run are logged. Each row becomes a
// native function, and all of them become properties of one object set as exports.testing. The
// first creation failure returns early without setting the export.
AddonResult<void> register_testing_exports(napi_env env, napi_value exports) {
  platform().set_recording(true);
  const struct {
    const char* name;
    napi_callback callback;
  } functions[] = {{"reset", reset},
                   {"failCall", fail_call},
                   {"requireApartment", require_apartment},
                   {"calls", calls},
                   {"window", window},
                   {"raise", raise},
                   {"startRaising", start_raising},
                   {"stopRaising", stop_raising}};
  std::vector<napi::JsProperty> properties;
  for (const auto& row : functions) {
    napi_value function = nullptr;
    if (napi_status status =
            napi_create_function(env, row.name, NAPI_AUTO_LENGTH, row.callback, nullptr, &function);
        status != napi_ok)
      return std::unexpected(AddonError{status, "Failed to create testing function"});
    properties.push_back({row.name, function});
  }
  auto testing = napi::create_object_with_properties(env, properties);
  if (!testing) return std::unexpected(std::move(testing.error()));
  if (napi_status status = napi_set_named_property(env, exports, "testing", *testing);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to register export `testing`"});
  return {};
}

}  // namespace lumbra::media
