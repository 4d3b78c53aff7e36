// A stand-in for the host's Node-API, so that the binding layer's settling
// paths can be driven here, including the host refusals that a real host
// never produces on demand. Values are records owned by the fake host; a
// call named in `refusals` returns its status instead of doing its work.
#pragma once

#include <node_api.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumbra::fake_node_api {

struct Value {
  explicit Value(std::string kind, std::string text = {})
      : kind(std::move(kind)), text(std::move(text)) {}

  // "undefined", "string", "number", "array", "object", "error", "arraybuffer",
  // "external arraybuffer", "typedarray"
  std::string kind;
  std::string text;
  double number = 0;
  std::map<std::string, napi_value> properties;
  std::vector<std::string> defined_keys;  // in the order napi_define_properties got them
  std::map<std::uint32_t, napi_value> elements;
  // Array buffers: their bytes (ordinary) or the memory they were handed
  // (external); typed arrays: their buffer and element count.
  std::vector<unsigned char> bytes;
  const void* external = nullptr;
  napi_value buffer = nullptr;
  std::size_t length = 0;
};

struct Host {
  Host() = default;
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  ~Host();  // runs the finalisers of external memory, as a host's collection would

  std::deque<Value> values;
  std::vector<std::pair<node_api_basic_finalize, void*>> finalisers;
  std::map<std::string, napi_status> refusals;   // by function name
  std::optional<std::uint32_t> refused_element;  // napi_set_element at this index
  napi_value pending = nullptr;                  // the pending exception
  std::vector<std::string> events;               // settlements and deletions in order
  std::map<napi_deferred, std::vector<std::pair<bool, napi_value>>> settled;  // resolved?, value

  napi_value make(Value value);
  Value& operator[](napi_value value) const;
  // The text of a string value's property, or "" when absent.
  std::string property_text(napi_value object, const std::string& key) const;
};

// The host of the current test; reset by each test.
Host& host();
void reset();

// A distinct handle of the given kind per `id`, for deferreds and works.
napi_deferred deferred(std::uintptr_t id);
napi_async_work work(std::uintptr_t id);

}  // namespace lumbra::fake_node_api
