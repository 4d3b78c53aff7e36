// How a library error reaches JavaScript: a failed analysis or spectrogram
// rejects its Promise with "GenericFailure" and the error's display text; a
// refused render resolves with that text in `rejected`. Neither touches a
// JavaScript value, so worker threads call them.
#pragma once

#include <string>
#include <utility>

#include "cadrel/error.h"
#include "napi/addon_error.h"

namespace lumbra::audio {

// "GenericFailure" with the display text; the error is consumed.
napi::AddonError library_error_to_js(cadrel::CadrelError error);

// The display text alone; the error is consumed.
std::string library_error_text(cadrel::CadrelError error);

// A library result as the result of a task's compute step.
template <typename T>
napi::AddonResult<T> library_result(cadrel::Result<T> result) {
  if (!result) return std::unexpected(library_error_to_js(std::move(result.error())));
  return std::move(*result);
}

}  // namespace lumbra::audio
