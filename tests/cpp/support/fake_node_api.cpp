/*
 * Keeps a Node-API host in memory: one process-wide Host owns every Value, and each napi_value
 * handle is the address of a Value it stored. Most faked calls first look up their own name in the
 * Host's refusals map and return the mapped status when one is set; otherwise they build or change
 * Values, and several append to the events log the tests compare. Pending exceptions, settlements
 * and external-buffer finalisers live on the same Host. reset() swaps in a fresh Host, freeing all
 * earlier Values and running the recorded finalisers, so no handle may be used across a reset.
 */
#include "tests/cpp/support/fake_node_api.h"

#include <cstring>
#include <memory>

namespace lumbra::fake_node_api {

namespace {

// A function-local static made on first use. Holding the Host through a pointer lets reset()
// replace the whole Host and destroy the old one.
std::unique_ptr<Host>& current() {
  static std::unique_ptr<Host> instance = std::make_unique<Host>();
  return instance;
}

// A function with no entry in refusals is not refused and gets napi_ok.
napi_status refused(const char* function) {
  auto found = host().refusals.find(function);
  return found == host().refusals.end() ? napi_ok : found->second;
}

// Storing a value cannot fail here, so this always reports napi_ok.
napi_status make_into(Value value, napi_value* result) {
  *result = host().make(std::move(value));
  return napi_ok;
}

// A configured refusal wins over a pending exception. Each settlement is appended, so a deferred
// settled twice shows two entries, and each one also logs resolved or rejected.
napi_status settle(napi_deferred deferred, bool resolved, napi_value value, const char* function) {
  if (napi_status status = refused(function); status != napi_ok) return status;
  // A settlement with an exception pending fails, as in the real host.
  if (host().pending) return napi_pending_exception;
  host().settled[deferred].emplace_back(resolved, value);
  host().events.push_back(resolved ? "resolved" : "rejected");
  return napi_ok;
}

}  // namespace

napi_value Host::make(Value value) {
  values.push_back(std::move(value));
  return reinterpret_cast<napi_value>(&values.back());
}

// Valid only for handles returned by make() on the current Host.
Value& Host::operator[](napi_value value) const { return *reinterpret_cast<Value*>(value); }

std::string Host::property_text(napi_value object, const std::string& key) const {
  const auto& properties = (*this)[object].properties;
  auto found = properties.find(key);
  return found == properties.end() ? "" : (*this)[found->second].text;
}

Host::~Host() {
  // Each finaliser gets a null env and null data and only its hint, so it must find what to free
  // through the hint.
  for (auto [finalise, hint] : finalisers) finalise(nullptr, nullptr, hint);
}

Host& host() { return *current(); }
// Destroying the old Host frees its Values and runs its finalisers, so every earlier handle then
// refers to freed memory.
void reset() { current() = std::make_unique<Host>(); }

// These turn test-chosen numbers into opaque handles. settle uses the deferred only as a map key,
// and napi_delete_async_work ignores the work, so neither is dereferenced.
napi_deferred deferred(std::uintptr_t id) { return reinterpret_cast<napi_deferred>(id); }
napi_async_work work(std::uintptr_t id) { return reinterpret_cast<napi_async_work>(id); }

}  // namespace lumbra::fake_node_api

using lumbra::fake_node_api::host;
using lumbra::fake_node_api::Value;

// ---- The calls the settling paths make -------------------------------------

napi_status napi_create_string_utf8(napi_env, const char* str, size_t length, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_string_utf8");
      status != napi_ok)
    return status;
  Value value{"string"};
  // NAPI_AUTO_LENGTH means str ends at its first NUL, while any other length copies exactly that
  // many bytes.
  value.text = length == NAPI_AUTO_LENGTH ? std::string(str) : std::string(str, length);
  return lumbra::fake_node_api::make_into(std::move(value), result);
}

napi_status napi_create_error(napi_env, napi_value code, napi_value msg, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_error"); status != napi_ok)
    return status;
  Value error{"error"};
  // The code and message handles are stored as given, without checks.
  error.properties = {{"code", code}, {"message", msg}};
  return lumbra::fake_node_api::make_into(std::move(error), result);
}

napi_status napi_set_named_property(napi_env, napi_value object, const char* utf8name,
                                    napi_value value) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_set_named_property");
      status != napi_ok)
    return status;
  host()[object].properties[utf8name] = value;
  return napi_ok;
}

napi_status napi_is_exception_pending(napi_env, bool* result) {
  *result = host().pending != nullptr;
  return napi_ok;
}

napi_status napi_get_and_clear_last_exception(napi_env, napi_value* result) {
  *result = host().pending;
  host().pending = nullptr;
  // With nothing pending, the result is a fresh undefined value and the status of
  // napi_get_undefined is returned.
  if (!*result) return napi_get_undefined(nullptr, result);
  return napi_ok;
}

napi_status napi_throw(napi_env, napi_value error) {
  // No refusal check here, and a later throw replaces an earlier pending exception.
  host().pending = error;
  return napi_ok;
}

napi_status napi_throw_error(napi_env, const char* code, const char* msg) {
  Value error{"error"};
  error.properties = {{"code", host().make(Value{"string", code})},
                      {"message", host().make(Value{"string", msg})}};
  // Three values are made, two strings and the error, and the error becomes the pending exception,
  // replacing any earlier one.
  host().pending = host().make(std::move(error));
  return napi_ok;
}

napi_status napi_get_undefined(napi_env, napi_value* result) {
  return lumbra::fake_node_api::make_into(Value{"undefined"}, result);
}

napi_status napi_reject_deferred(napi_env, napi_deferred deferred, napi_value rejection) {
  return lumbra::fake_node_api::settle(deferred, false, rejection, "napi_reject_deferred");
}

napi_status napi_resolve_deferred(napi_env, napi_deferred deferred, napi_value resolution) {
  return lumbra::fake_node_api::settle(deferred, true, resolution, "napi_resolve_deferred");
}

napi_status napi_delete_async_work(napi_env, napi_async_work) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_delete_async_work");
      status != napi_ok)
    return status;
  host().events.push_back("work deleted");
  return napi_ok;
}

napi_status napi_create_array_with_length(napi_env, size_t, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_array_with_length");
      status != napi_ok)
    return status;
  // The requested length is ignored, and elements appear only through napi_set_element.
  return lumbra::fake_node_api::make_into(Value{"array"}, result);
}

napi_status napi_set_element(napi_env, napi_value object, uint32_t index, napi_value value) {
  // Uses refused_element rather than the refusals map, failing with napi_generic_failure only at
  // that one index.
  if (host().refused_element == index) return napi_generic_failure;
  host()[object].elements[index] = value;
  return napi_ok;
}

napi_status napi_create_double(napi_env, double number, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_double"); status != napi_ok)
    return status;
  Value value{"number"};
  value.number = number;
  return lumbra::fake_node_api::make_into(std::move(value), result);
}

napi_status napi_create_uint32(napi_env env, uint32_t number, napi_value* result) {
  // Routed through napi_create_double, so a refusal of "napi_create_double" refuses this too and
  // the value is kept as a number.
  return napi_create_double(env, number, result);
}

napi_status napi_create_object(napi_env, napi_value* result) {
  // No refusal check, and the event is logged before the value exists, which lets tests see
  // whether any object was created.
  host().events.push_back("object created");
  return lumbra::fake_node_api::make_into(Value{"object"}, result);
}

napi_status napi_create_arraybuffer(napi_env, size_t byte_length, void** data, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_arraybuffer");
      status != napi_ok)
    return status;
  *result = host().make(Value{"arraybuffer"});
  // data points into the Value's own bytes, so what the caller writes is what the test later
  // reads, and a zero length leaves them empty.
  host()[*result].bytes.resize(byte_length);
  *data = host()[*result].bytes.data();
  return napi_ok;
}

napi_status napi_create_external_arraybuffer(napi_env, void* external_data, size_t,
                                             node_api_basic_finalize finalize_cb,
                                             void* finalize_hint, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_external_arraybuffer");
      status != napi_ok)
    return status;
  *result = host().make(Value{"external arraybuffer"});
  // The byte length is ignored. The pointer is only recorded, and its finaliser runs when this
  // Host is destroyed.
  host()[*result].external = external_data;
  host().finalisers.emplace_back(finalize_cb, finalize_hint);
  return napi_ok;
}

napi_status napi_create_typedarray(napi_env, napi_typedarray_type, size_t length,
                                   napi_value arraybuffer, size_t, napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_create_typedarray");
      status != napi_ok)
    return status;
  *result = host().make(Value{"typedarray"});
  // Type and byte offset are ignored, and length is the element count, 3 for three floats.
  host()[*result].buffer = arraybuffer;
  host()[*result].length = length;
  return napi_ok;
}

// ---- Objects: defining result objects and reading input keys ----------------

napi_status napi_define_properties(napi_env, napi_value object, size_t property_count,
                                   const napi_property_descriptor* properties) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_define_properties");
      status != napi_ok)
    return status;
  // Only utf8name and value of each descriptor are used. A repeated name overwrites the property
  // but is listed twice in defined_keys.
  for (size_t i = 0; i < property_count; ++i) {
    host()[object].properties[properties[i].utf8name] = properties[i].value;
    host()[object].defined_keys.push_back(properties[i].utf8name);
  }
  // One event per call, whatever the count, so a single entry shows all fields were defined in one
  // step.
  host().events.push_back("properties defined");
  return napi_ok;
}

napi_status napi_get_named_property(napi_env, napi_value object, const char* utf8name,
                                    napi_value* result) {
  if (napi_status status = lumbra::fake_node_api::refused("napi_get_named_property");
      status != napi_ok)
    return status;
  // The read is logged before the lookup, so absent keys still show as reads. A refusal returns
  // earlier and logs nothing.
  host().events.push_back(std::string("read ") + utf8name);
  const auto& properties = host()[object].properties;
  if (auto found = properties.find(utf8name); found != properties.end()) {
    *result = found->second;
    return napi_ok;
  }
  // An absent key gives a fresh undefined value with napi_ok, not an error.
  return napi_get_undefined(nullptr, result);
}

napi_status napi_typeof(napi_env, napi_value value, napi_valuetype* result) {
  // Only undefined, number and string are told apart, and every other kind, including array, error
  // and typedarray, reports napi_object.
  const std::string& kind = host()[value].kind;
  *result = kind == "undefined" ? napi_undefined
            : kind == "number"  ? napi_number
            : kind == "string"  ? napi_string
                                : napi_object;
  return napi_ok;
}

napi_status napi_get_value_double(napi_env, napi_value value, double* result) {
  // Any non-number kind gives napi_number_expected without a refusals lookup, which is how a
  // string such as "loud" fails in the key tests.
  if (host()[value].kind != "number") return napi_number_expected;
  *result = host()[value].number;
  return napi_ok;
}

// ---- Calls these tests never reach -----------------------------------------

napi_status napi_create_async_work(napi_env, napi_value, napi_value, napi_async_execute_callback,
                                   napi_async_complete_callback, void*, napi_async_work*) {
  // Each of these fails with napi_generic_failure and changes nothing, so a path that reaches one
  // surfaces as an error.
  return napi_generic_failure;
}
napi_status napi_create_promise(napi_env, napi_deferred*, napi_value*) {
  return napi_generic_failure;
}
napi_status napi_create_reference(napi_env, napi_value, uint32_t, napi_ref*) {
  return napi_generic_failure;
}
napi_status napi_delete_reference(node_api_basic_env, napi_ref) { return napi_generic_failure; }
napi_status napi_get_array_length(napi_env, napi_value, uint32_t*) { return napi_generic_failure; }
napi_status napi_get_boolean(napi_env, bool, napi_value*) { return napi_generic_failure; }
napi_status napi_get_cb_info(napi_env, napi_callback_info, size_t*, napi_value*, napi_value*,
                             void**) {
  return napi_generic_failure;
}
napi_status napi_get_element(napi_env, napi_value, uint32_t, napi_value*) {
  return napi_generic_failure;
}
napi_status napi_get_typedarray_info(napi_env, napi_value, napi_typedarray_type*, size_t*, void**,
                                     napi_value*, size_t*) {
  return napi_generic_failure;
}
napi_status napi_get_value_bool(napi_env, napi_value, bool*) { return napi_generic_failure; }
napi_status napi_get_value_string_utf8(napi_env, napi_value, char*, size_t, size_t*) {
  return napi_generic_failure;
}
napi_status napi_queue_async_work(node_api_basic_env, napi_async_work) {
  return napi_generic_failure;
}
