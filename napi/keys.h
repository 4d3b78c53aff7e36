// Reading the keys of JavaScript input objects. A required key whose value
// is `undefined` fails with "Missing field `<key>`" ("InvalidArg"); a value
// that cannot be converted fails with its own message followed by
// " on <type>.<key>", one such suffix per level of nesting. JavaScript thread
// only.
//
// An object with several keys is read from a table of rows, each naming the
// key, the record member it fills and the conversion, read in table order so
// that the first failure wins:
//
//   constexpr napi::KeyRow<JsOptions> kOptionKeys[] = {
//       napi::required_key<&JsOptions::display_name, napi::to_utf8>("displayName"),
//       napi::optional_key<&JsOptions::hwnd, napi::to_f64>("hwnd")};
//   auto options = napi::read_record(env, object, "JsOptions", kOptionKeys);
#pragma once

#include <node_api.h>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "napi/addon_error.h"

namespace lumbra::napi {

// The value under `key`, or nothing when it reads as `undefined` (absent);
// `null` is present. An `undefined` or `null` object fails here with the
// host's status and "Failed to get property" (the host's own TypeError stays
// pending and wins when thrown); a number, boolean or string reads as an
// object without keys.
AddonResult<std::optional<napi_value>> read_key(napi_env env, napi_value object, const char* key);

// An optional key converted by `convert`; a conversion error gets the
// context " on <type_name>.<key>".
template <typename Convert>
auto read_optional_field(napi_env env, napi_value object, const char* type_name, const char* key,
                         Convert&& convert)
    -> AddonResult<
        std::optional<typename std::invoke_result_t<Convert&, napi_env, napi_value>::value_type>> {
  auto value = read_key(env, object, key);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!*value) return std::nullopt;
  auto converted = convert(env, **value);
  if (!converted)
    return std::unexpected(field_error_context(std::move(converted.error()), type_name, key));
  return std::move(*converted);
}

// A required key: absent gives "Missing field `<key>`" ("InvalidArg").
template <typename Convert>
auto read_required_field(napi_env env, napi_value object, const char* type_name, const char* key,
                         Convert&& convert)
    -> AddonResult<typename std::invoke_result_t<Convert&, napi_env, napi_value>::value_type> {
  auto field = read_optional_field(env, object, type_name, key, convert);
  if (!field) return std::unexpected(std::move(field.error()));
  if (!*field) return std::unexpected(missing_field_error(key));
  return std::move(**field);
}

// One row of a key table: the key and how it is read into a Record.
template <typename Record>
struct KeyRow {
  const char* key;
  AddonResult<void> (*read)(napi_env env, napi_value object, const char* type_name, const char* key,
                            Record& record);
};

namespace key_detail {
template <typename Member>
struct MemberOf;
template <typename Record, typename Type>
struct MemberOf<Type Record::*> {
  using RecordType = Record;
};
template <auto Member>
using RecordOf = typename MemberOf<decltype(Member)>::RecordType;

template <auto Member, auto Convert, bool Required>
constexpr KeyRow<RecordOf<Member>> key_row(const char* key) {
  return {key,
          [](napi_env env, napi_value object, const char* type_name, const char* name,
             RecordOf<Member>& record) -> AddonResult<void> {
            auto value = [&] {
              if constexpr (Required)
                return read_required_field(env, object, type_name, name, Convert);
              else
                return read_optional_field(env, object, type_name, name, Convert);
            }();
            if (!value) return std::unexpected(std::move(value.error()));
            record.*Member = std::move(*value);
            return {};
          }};
}
}  // namespace key_detail

// A required key converted by `Convert` into `Member`.
template <auto Member, auto Convert>
constexpr KeyRow<key_detail::RecordOf<Member>> required_key(const char* key) {
  return key_detail::key_row<Member, Convert, true>(key);
}

// An optional key converted by `Convert` into `Member`, a std::optional left
// empty when the key is absent.
template <auto Member, auto Convert>
constexpr KeyRow<key_detail::RecordOf<Member>> optional_key(const char* key) {
  return key_detail::key_row<Member, Convert, false>(key);
}

// Reads every row of the table into `record`, in order; the first failure
// ends the read and is returned.
template <typename Record, std::size_t N>
AddonResult<void> read_keys(napi_env env, napi_value object, const char* type_name,
                            const KeyRow<Record> (&rows)[N], Record& record) {
  for (const KeyRow<Record>& row : rows)
    if (auto read = row.read(env, object, type_name, row.key, record); !read) return read;
  return {};
}

// A new record read from every row of the table (see read_keys).
template <typename Record, std::size_t N>
AddonResult<Record> read_record(napi_env env, napi_value object, const char* type_name,
                                const KeyRow<Record> (&rows)[N]) {
  Record record{};
  if (auto read = read_keys(env, object, type_name, rows, record); !read)
    return std::unexpected(std::move(read.error()));
  return record;
}

}  // namespace lumbra::napi
