// Start-up of lumbra_audio: the host calls napi_register_module_v1, which
// walks the fixed export table in order and then sets `analysisVersion`.
// The table is constexpr rather than filled by static constructors, whose
// order across source files C++ leaves open.
//
// To add an export: include its header and add its row at its place below.

#include <node_api.h>

#include <iterator>

#include "audio_addon/analyze_export.h"
#include "audio_addon/beat_spectrogram.h"
#include "audio_addon/render_planned_transition.h"
#include "audio_addon/render_transition.h"
#include "audio_addon/vocal_spectrogram.h"
#include "napi/addon_error.h"
#include "napi/values.h"
#include "text/format.h"

namespace lumbra::audio {
namespace {

using napi::AddonError;
using napi::AddonResult;

struct ExportEntry {
  const char* js_namespace;  // null: the export lands on the exports object itself
  const char* js_name;
  const char* failure_name;  // the name a failed registration reports
  napi_callback callback;
};

// The exports object receives its properties in this order, with
// `analysisVersion` after them all.
constexpr ExportEntry kExports[] = {
    {nullptr, "analyze", "analyze", analyze_callback},
    {nullptr, "beatSpectrogram", "beat_spectrogram", beat_spectrogram_callback},
    {nullptr, "renderTransition", "render_transition", render_transition_callback},
    {nullptr, "vocalSpectrogram", "vocal_spectrogram", vocal_spectrogram_callback},
    {nullptr, "renderPlannedTransition", "render_planned_transition",
     render_planned_transition_callback},
};

AddonResult<napi_value> make_export_function(napi_env env, const ExportEntry& entry) {
  napi_value function = nullptr;
  if (napi_status status = napi_create_function(env, entry.js_name, NAPI_AUTO_LENGTH,
                                                entry.callback, nullptr, &function);
      status != napi_ok)
    return std::unexpected(AddonError{
        status, text::format_text("Failed to register function `{}`", entry.failure_name)});
  return function;
}

AddonResult<void> module_init_hook(napi_env env, napi_value exports) {
  auto version = napi::make_u32(env, kAnalysisVersion);
  if (!version) return std::unexpected(std::move(version.error()));
  if (napi_status status = napi_set_named_property(env, exports, "analysisVersion", *version);
      status != napi_ok)
    return std::unexpected(AddonError{status, "Failed to set analysisVersion"});
  return {};
}

void register_exports(napi_env env, napi_value exports) {
  // A failing export is thrown into the host; the others are still registered.
  for (const ExportEntry& entry : kExports) {
    auto function = make_export_function(env, entry);
    if (!function) {
      napi::throw_error(env, function.error());
      continue;
    }
    if (napi_status status = napi_set_named_property(env, exports, entry.js_name, *function);
        status != napi_ok)
      napi::throw_error(env, AddonError{status, text::format_text("Failed to register export `{}`",
                                                                  entry.js_name)});
  }
  if (auto hooked = module_init_hook(env, exports); !hooked) napi::throw_error(env, hooked.error());
}

}  // namespace
}  // namespace lumbra::audio

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  try {
    lumbra::audio::register_exports(env, exports);
  } catch (...) {
    lumbra::napi::throw_error(env, lumbra::napi::current_exception_error());
  }
  return exports;
}
