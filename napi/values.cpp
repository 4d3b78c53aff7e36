/*
 * Implements the conversions between JavaScript and C++ values. Readers call the matching Node-API
 * getter and, when the host refuses, wrap its status in an AddonError whose message names or shows
 * the value. A Float32Array is held by a temporary reference and copied at once, with non-finite
 * samples zeroed. Output samples go back as an external buffer that a host finaliser frees. The
 * list helpers delegate to the to_list and make_list templates.
 */
#include "napi/values.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "napi/numbers.h"

namespace lumbra::napi {

namespace {

// Used by the number and boolean messages; if napi_typeof itself fails it says "Unknown" rather
// than raising a second failure, so the caller keeps the first status.
const char* type_name_of(napi_env env, napi_value value) {
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "Unknown";
  return value_type_name(type);
}

// How a value that is not a string shows in the string conversion's message.
std::string shown_value(napi_env env, napi_value value) {
  // Undefined, null and booleans are spelled as JavaScript writes them and numbers go through
  // text::format_number; any other type, or a boolean or number whose read fails, falls through to
  // the type name at the end.
  napi_valuetype type = napi_undefined;
  if (napi_typeof(env, value, &type) != napi_ok) return "Unknown";
  switch (type) {
    case napi_undefined:
      return "undefined";
    case napi_null:
      return "null";
    case napi_boolean: {
      bool flag = false;
      if (napi_get_value_bool(env, value, &flag) == napi_ok) return flag ? "true" : "false";
      break;
    }
    case napi_number: {
      double number = 0;
      if (napi_get_value_double(env, value, &number) == napi_ok) return text::format_number(number);
      break;
    }
    default:
      break;
  }
  return value_type_name(type);
}

// Only asked for a type that is not Float32, so Float32 needs no case; any unlisted type gives
// "Unknown".
const char* typed_array_name(napi_typedarray_type type) {
  switch (type) {
    case napi_int8_array:
      return "Int8";
    case napi_uint8_array:
      return "Uint8";
    case napi_uint8_clamped_array:
      return "Uint8Clamped";
    case napi_int16_array:
      return "Int16";
    case napi_uint16_array:
      return "Uint16";
    case napi_int32_array:
      return "Int32";
    case napi_uint32_array:
      return "Uint32";
    case napi_float64_array:
      return "Float64";
    default:
      return "Unknown";
  }
}

// The reference a borrowed typed array is held by while it is read; deleted
// on every path before the native callback returns.
class ScopedReference {
 public:
  ScopedReference(napi_env env, napi_ref ref) : env_(env), ref_(ref) {}
  ScopedReference(const ScopedReference&) = delete;
  ScopedReference& operator=(const ScopedReference&) = delete;
  ~ScopedReference() { napi_delete_reference(env_, ref_); }

 private:
  napi_env env_;
  napi_ref ref_;
};

// The host's finaliser for an external buffer: the hint is the heap vector handed over by
// make_float32_array, and deleting it frees the samples the buffer pointed at, so the data
// argument goes unused.
void free_samples(napi_env, void*, void* hint) { delete static_cast<std::vector<float>*>(hint); }

// The sample copy runs on the JavaScript thread and writes fresh memory, which
// the kernel faults in one 4 KiB page at a time; on some virtual machines the
// faults of a long slice cost several times the copy itself. Asking for
// transparent huge pages over the 2 MiB-aligned interior of the buffer cuts
// them 512-fold where the kernel offers them; elsewhere it is a no-op.
void advise_huge_pages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Rounds the start up and the end down to 2 MiB boundaries so only whole huge pages inside the
  // buffer are advised. Example: data at 0x1000 with 5 MiB gives begin 2 MiB and end 4 MiB, one
  // huge page; a buffer holding no whole aligned 2 MiB span gives end <= begin and no call.
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (address + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t end = (address + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace

AddonResult<double> to_f64(napi_env env, napi_value value) {
  double result = 0;
  // A value that is not a number is refused by the host with a number-expected status, and that
  // status, not InvalidArg, becomes the error's code.
  if (napi_status status = napi_get_value_double(env, value, &result); status != napi_ok)
    return std::unexpected(AddonError{
        status,
        text::format_text("{} is not convertible into a 64-bit float", type_name_of(env, value))});
  return result;
}

AddonResult<std::uint32_t> to_u32(napi_env env, napi_value value) {
  // Read as a double rather than through the host's 32-bit getter so that saturating_u32 applies:
  // 3.9 gives 3, -1 gives 0, 5e9 gives 4294967295.
  double number = 0;
  if (napi_status status = napi_get_value_double(env, value, &number); status != napi_ok)
    return std::unexpected(AddonError{
        status, text::format_text("{} is not convertible into an unsigned 32-bit integer",
                                  type_name_of(env, value))});
  return saturating_u32(number);
}

AddonResult<bool> to_bool(napi_env env, napi_value value) {
  bool result = false;
  if (napi_status status = napi_get_value_bool(env, value, &result); status != napi_ok)
    return std::unexpected(AddonError{
        status,
        text::format_text("{} is not convertible into a boolean", type_name_of(env, value))});
  return result;
}

AddonResult<std::string> to_utf8(napi_env env, napi_value value) {
  std::size_t length = 0;
  // With no buffer this call only measures: length is the UTF-8 byte count without a terminator. A
  // non-string is refused here.
  if (napi_status status = napi_get_value_string_utf8(env, value, nullptr, 0, &length);
      status != napi_ok)
    return std::unexpected(AddonError{
        status, text::format_text("Expected a string, found {}", shown_value(env, value))});
  // The host ends what it writes with a NUL counted inside the buffer size, so the buffer needs
  // one byte more than the text: "héllo" is 6 bytes, gets a 7-byte buffer, and written comes back
  // as 6.
  std::string text(length + 1, '\0');
  std::size_t written = 0;
  if (napi_status status =
          napi_get_value_string_utf8(env, value, text.data(), text.size(), &written);
      status != napi_ok)
    return std::unexpected(AddonError{
        status, text::format_text("Expected a string, found {}", shown_value(env, value))});
  text.resize(written);
  return text;
}

std::vector<float> copy_finite_samples(std::span<const float> samples) {
  std::vector<float> copy;
  // Reserving first gives the copy its memory before any sample is written, so the huge-page
  // advice lands before assign faults the pages in. An empty span gives zero bytes and no advice.
  copy.reserve(samples.size());
  advise_huge_pages(copy.data(), samples.size() * sizeof(float));
  copy.assign(samples.begin(), samples.end());
  for (float& sample : copy)
    if (!std::isfinite(sample)) sample = 0.0f;
  return copy;
}

AddonResult<std::vector<float>> copy_float32_array(napi_env env, napi_value value) {
  napi_ref ref = nullptr;
  // A count of 1 makes the reference strong, keeping the array alive while its buffer is read;
  // `hold` deletes it on every return below.
  if (napi_status status = napi_create_reference(env, value, 1, &ref); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create reference from TypedArray"});
  ScopedReference hold(env, ref);
  napi_typedarray_type type = napi_float32_array;
  std::size_t count = 0;
  void* data = nullptr;
  if (napi_status status =
          napi_get_typedarray_info(env, value, &type, &count, &data, nullptr, nullptr);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Get TypedArray info failed"});
  // Other typed arrays are refused by name: an Int16Array gives "Expected Float32Array, got
  // Int16Array".
  if (type != napi_float32_array)
    return std::unexpected(AddonError{
        napi_invalid_arg,
        text::format_text("Expected Float32Array, got {}Array", typed_array_name(type))});
  // A detached buffer reports no data; it is read as no samples.
  if (data == nullptr) return std::vector<float>{};
  // count is in elements, not bytes, so it sizes the span directly.
  return copy_finite_samples({static_cast<const float*>(data), count});
}

AddonResult<std::vector<double>> to_f64_list(napi_env env, napi_value value) {
  return to_list(env, value, to_f64);
}

AddonResult<std::vector<std::uint32_t>> to_u32_list(napi_env env, napi_value value) {
  return to_list(env, value, to_u32);
}

// Each element goes through copy_float32_array, so the first element that is not a Float32Array
// ends the whole list with that element's error.
AddonResult<std::vector<std::vector<float>>> to_float32_array_list(napi_env env, napi_value value) {
  return to_list(env, value, copy_float32_array);
}

AddonResult<napi_value> make_f64(napi_env env, double value) {
  napi_value result = nullptr;
  if (napi_status status = napi_create_double(env, value, &result); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create a 64-bit float value"});
  return result;
}

AddonResult<napi_value> make_u32(napi_env env, std::uint32_t value) {
  napi_value result = nullptr;
  if (napi_status status = napi_create_uint32(env, value, &result); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create an unsigned 32-bit integer value"});
  return result;
}

AddonResult<napi_value> make_bool(napi_env env, bool value) {
  napi_value result = nullptr;
  if (napi_status status = napi_get_boolean(env, value, &result); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create a boolean value"});
  return result;
}

// The view's size is passed explicitly, so the text need not be NUL-terminated.
AddonResult<napi_value> make_utf8(napi_env env, std::string_view text) {
  napi_value result = nullptr;
  if (napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &result);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create a string value"});
  return result;
}

AddonResult<napi_value> make_float32_array(napi_env env, std::vector<float> samples) {
  // The host keeps the vector alive as long as the array, which only sees count elements, so spare
  // capacity is asked back first; the request is non-binding.
  samples.shrink_to_fit();
  const std::size_t count = samples.size();
  const std::size_t bytes = count * sizeof(float);
  napi_value buffer = nullptr;
  // An empty vector gets an ordinary zero-length buffer instead of an external buffer over its
  // storage.
  if (count > 0) {
    // The vector object moves to the heap because the finaliser deletes it through the hint; until
    // ownership passes, unique_ptr frees it on every failing return.
    auto owned = std::make_unique<std::vector<float>>(std::move(samples));
    void* data = owned->data();
    napi_status status =
        napi_create_external_arraybuffer(env, data, bytes, free_samples, owned.get(), &buffer);
    if (status == napi_ok) {
      // Released only after the host accepts the buffer; keeping ownership would free memory the
      // array still uses.
      owned.release();  // the host's finaliser frees it now
    } else if (status == napi_no_external_buffers_allowed) {
      void* copy = nullptr;
      status = napi_create_arraybuffer(env, bytes, &copy, &buffer);
      if (status != napi_ok)
        return std::unexpected(AddonError{status, "Create external arraybuffer failed"});
      std::memcpy(copy, owned->data(), bytes);
    } else {
      return std::unexpected(AddonError{status, "Create external arraybuffer failed"});
    }
  } else {
    void* unused = nullptr;
    if (napi_status status = napi_create_arraybuffer(env, 0, &unused, &buffer); status != napi_ok)
      return std::unexpected(AddonError{status, "Create external arraybuffer failed"});
  }
  napi_value array = nullptr;
  // count elements from byte offset 0 cover the whole buffer, empty or not.
  if (napi_status status =
          napi_create_typedarray(env, napi_float32_array, count, buffer, 0, &array);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Create TypedArray failed"});
  return array;
}

AddonResult<napi_value> make_array(napi_env env, std::size_t length) {
  napi_value array = nullptr;
  if (napi_status status = napi_create_array_with_length(env, length, &array); status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to create napi Array"});
  return array;
}

AddonResult<void> set_element(napi_env env, napi_value array, std::uint32_t index,
                              napi_value element) {
  if (napi_status status = napi_set_element(env, array, index, element); status != napi_ok)
    return std::unexpected(
        AddonError{status, text::format_text("Failed to set element with index `{}`", index)});
  return {};
}

// NaN and the infinities pass through unchanged, since make_f64 hands any double to the host.
AddonResult<napi_value> make_f64_list(napi_env env, std::vector<double> list) {
  return make_list(env, std::move(list), make_f64);
}

}  // namespace lumbra::napi
