// The media controls platform over the Windows Runtime (ABI interfaces
// through WRL). Compiled on Windows only; elsewhere the stand-in serves.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <restrictederrorinfo.h>
#include <roapi.h>
#include <systemmediatransportcontrolsinterop.h>
#include <windows.foundation.h>
#include <windows.media.h>
#include <windows.storage.streams.h>
#include <winstring.h>
#include <wrl/client.h>
#include <wrl/event.h>
#include <wrl/wrappers/corewrappers.h>

#include <string>

#include "media_addon/core/smtc_platform.h"

namespace lumbra::media {

namespace {

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HString;
using Microsoft::WRL::Wrappers::HStringReference;
namespace wm = ABI::Windows::Media;
namespace wf = ABI::Windows::Foundation;
namespace ws = ABI::Windows::Storage::Streams;

// A reference that releases the interface when the last copy goes; empty
// when the call gave no object.
template <typename Tag, typename Interface>
PlatformRef<Tag> hold(ComPtr<Interface> object) {
  // Detach hands the ComPtr's single reference over without releasing it, so the deleter below
  // ends up owning exactly that one reference.
  Interface* raw = object.Detach();
  // A call that produced no object yields an empty reference rather than a shared_ptr around null,
  // even if its HRESULT reported success, so callers can test the reference itself.
  if (raw == nullptr) return {};
  // The deleter casts back to the exact interface that was detached, so Release goes through that
  // interface's vtable; every copy of the reference shares this one COM reference.
  return {std::shared_ptr<void>(raw, [](void* held) { static_cast<Interface*>(held)->Release(); })};
}

// Casts back with no check that the tag matches the interface, so the caller must name the same
// interface that hold stored under that tag. An empty reference gives nullptr, so references that
// are dereferenced here must be non-empty.
template <typename Interface, typename Tag>
Interface* get(const PlatformRef<Tag>& ref) {
  return static_cast<Interface*>(ref.object.get());
}

// This is a two-pass conversion: with a null buffer the API returns the count of UTF-16 units
// needed, and the second call fills a string of exactly that size. Because the byte count is
// explicit, no terminator is read or written; for example, the two UTF-8 bytes of "é" give a
// length of 1.
std::wstring to_wide(const std::string& text) {
  // Returns early because the API treats a zero-length source as an error and would report 0.
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// length counts UTF-16 units with no terminator, so the result carries no trailing NUL; for
// example, L"abc" with length 3 gives a size of 3 and "abc".
std::string to_utf8(const wchar_t* text, std::size_t length) {
  if (text == nullptr || length == 0) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// Takes ownership of the BSTR: it converts using the length prefix, so embedded NULs are kept,
// then frees the string. SysFreeString accepts null, so a missing string costs nothing.
std::string take_bstr(BSTR text) {
  std::string out = text ? to_utf8(text, SysStringLen(text)) : std::string();
  SysFreeString(text);
  return out;
}

// HString::Set copies the characters, so the temporary wide string may end with this call; an
// empty text gives a zero-length HSTRING.
HResult make_hstring(const std::string& text, HString& out) {
  const std::wstring wide = to_wide(text);
  return out.Set(wide.c_str(), static_cast<unsigned int>(wide.size()));
}

// A failed read of the event arguments goes back to the platform with the
// error information it left, so that the caller sees it.
HRESULT hand_back(HRESULT result) {
  // GetErrorInfo takes and clears the thread's error object; SetErrorInfo puts it straight back so
  // it is still there for whoever receives the failed HRESULT from the delegate. When none is set
  // (S_FALSE), nothing is restored.
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, &info) == S_OK) SetErrorInfo(0, info.Get());
  return result;
}

// Calls the shared handler; an event that cannot be made is dropped.
HRESULT deliver_request(const SharedMediaEventHandler& handler, MediaControlEvent event) noexcept {
  // handler must be non-null since it is dereferenced. The catch-all stops any C++ exception from
  // crossing back into the runtime's COM event dispatch, which could not carry it.
  try {
    (*handler)(std::move(event));
  } catch (...) {
  }
  // Returned whether or not the handler threw, so the runtime treats the request as handled either
  // way.
  return S_OK;
}

using ButtonHandler =
    wf::ITypedEventHandler<wm::SystemMediaTransportControls*,
                           wm::SystemMediaTransportControlsButtonPressedEventArgs*>;
using PositionHandler = wf::ITypedEventHandler<wm::SystemMediaTransportControls*,
                                               wm::PlaybackPositionChangeRequestedEventArgs*>;
using ShuffleHandler = wf::ITypedEventHandler<wm::SystemMediaTransportControls*,
                                              wm::ShuffleEnabledChangeRequestedEventArgs*>;
using RepeatHandler = wf::ITypedEventHandler<wm::SystemMediaTransportControls*,
                                             wm::AutoRepeatModeChangeRequestedEventArgs*>;

// Each override forwards to one ABI call on the interface held in the reference and returns the
// runtime's HRESULT unchanged. Getters assign their out-reference even on failure, which then
// leaves it empty.
class WindowsSmtcPlatform final : public SmtcPlatform {
 public:
  // The interop interface is taken from the activation factory itself, not from an instance,
  // because GetForWindow is a factory method.
  HResult activate_interop_factory(InteropFactoryRef& factory) override {
    ComPtr<ISystemMediaTransportControlsInterop> interop;
    const HRESULT result = RoGetActivationFactory(
        HStringReference(RuntimeClass_Windows_Media_SystemMediaTransportControls).Get(),
        IID_PPV_ARGS(&interop));
    factory = hold<InteropFactoryTag>(std::move(interop));
    return result;
  }

  // Joins the process to an implicit multithreaded apartment, so runtime calls made from threads
  // without an apartment of their own can activate classes. Each call adds one usage.
  HResult increment_mta_usage() override {
    CO_MTA_USAGE_COOKIE cookie = nullptr;  // kept for the life of the process
    return CoIncrementMTAUsage(&cookie);
  }

  // The timeline properties class has a default constructor, so the generic ActivateInstance
  // creates it as IInspectable and As then asks it for the timeline interface.
  HResult activate_timeline_properties(TimelineRef& timeline) override {
    ComPtr<IActivationFactory> factory;
    HRESULT result = RoGetActivationFactory(
        HStringReference(RuntimeClass_Windows_Media_SystemMediaTransportControlsTimelineProperties)
            .Get(),
        IID_PPV_ARGS(&factory));
    if (FAILED(result)) return result;
    ComPtr<IInspectable> instance;
    // The if-initializer reassigns result, so an activation failure returns here and a success
    // falls through to report the query outcome.
    if (result = factory->ActivateInstance(&instance); FAILED(result)) return result;
    ComPtr<wm::ISystemMediaTransportControlsTimelineProperties> properties;
    // If activation succeeded but gave no object, properties stays null, and the caller gets an
    // empty timeline with a success code.
    if (instance) result = instance.As(&properties);
    timeline = hold<TimelineTag>(std::move(properties));
    return result;
  }

  HResult get_for_window(const InteropFactoryRef& factory, std::uint64_t hwnd,
                         ControlsRef& controls) override {
    ComPtr<wm::ISystemMediaTransportControls> result_controls;
    // The 64-bit handle passes through uintptr_t before becoming an HWND, so on a 32-bit build
    // only the low half is used. The controls returned are the ones tied to that window.
    const HRESULT result = get<ISystemMediaTransportControlsInterop>(factory)->GetForWindow(
        reinterpret_cast<HWND>(static_cast<std::uintptr_t>(hwnd)), IID_PPV_ARGS(&result_controls));
    controls = hold<ControlsTag>(std::move(result_controls));
    return result;
  }

  HResult query_controls2(const ControlsRef& controls, Controls2Ref& controls2) override {
    // The second interface carries shuffle, repeat, timeline and the change-request events.
    // QueryInterface reaches it on the same object, so both references keep that object alive
    // independently.
    ComPtr<wm::ISystemMediaTransportControls2> second;
    const HRESULT result =
        get<wm::ISystemMediaTransportControls>(controls)->QueryInterface(IID_PPV_ARGS(&second));
    controls2 = hold<Controls2Tag>(std::move(second));
    return result;
  }

  HResult get_display_updater(const ControlsRef& controls,
                              DisplayUpdaterRef& display_updater) override {
    // The updater stages type, text and thumbnail; nothing reaches the system display until
    // update_display.
    ComPtr<wm::ISystemMediaTransportControlsDisplayUpdater> updater;
    const HRESULT result =
        get<wm::ISystemMediaTransportControls>(controls)->get_DisplayUpdater(&updater);
    display_updater = hold<DisplayUpdaterTag>(std::move(updater));
    return result;
  }

  HResult set_is_enabled(const ControlsRef& controls, bool enabled) override {
    return get<wm::ISystemMediaTransportControls>(controls)->put_IsEnabled(enabled);
  }

  // The number passes through unchanged, so PlaybackStatus values must match MediaPlaybackStatus
  // numbering.
  HResult set_playback_status(const ControlsRef& controls, PlaybackStatus status) override {
    return get<wm::ISystemMediaTransportControls>(controls)->put_PlaybackStatus(
        static_cast<wm::MediaPlaybackStatus>(status));
  }

  HResult set_button_enabled(const ControlsRef& controls, TransportButton button,
                             bool enabled) override {
    auto* target = get<wm::ISystemMediaTransportControls>(controls);
    // Each of the seven buttons maps to its own property setter on the controls.
    switch (button) {
      case TransportButton::Play:
        return target->put_IsPlayEnabled(enabled);
      case TransportButton::Pause:
        return target->put_IsPauseEnabled(enabled);
      case TransportButton::Stop:
        return target->put_IsStopEnabled(enabled);
      case TransportButton::Next:
        return target->put_IsNextEnabled(enabled);
      case TransportButton::Previous:
        return target->put_IsPreviousEnabled(enabled);
      case TransportButton::FastForward:
        return target->put_IsFastForwardEnabled(enabled);
      case TransportButton::Rewind:
        return target->put_IsRewindEnabled(enabled);
    }
    // Reached only for a value outside the named cases; it fails without touching the controls.
    return E_INVALIDARG;
  }

  HResult set_shuffle_enabled(const Controls2Ref& controls2, bool enabled) override {
    return get<wm::ISystemMediaTransportControls2>(controls2)->put_ShuffleEnabled(enabled);
  }

  HResult set_auto_repeat_mode(const Controls2Ref& controls2, std::int32_t mode) override {
    // The mode is cast unchecked to MediaPlaybackAutoRepeatMode, so the caller's number must use
    // the runtime's numbering.
    return get<wm::ISystemMediaTransportControls2>(controls2)->put_AutoRepeatMode(
        static_cast<wm::MediaPlaybackAutoRepeatMode>(mode));
  }

  HResult set_timeline_time(const TimelineRef& timeline, TimelineField field,
                            std::int64_t ticks) override {
    auto* target = get<wm::ISystemMediaTransportControlsTimelineProperties>(timeline);
    // TimeSpan counts 100-nanosecond ticks, so the value passes through unchanged; for example, 30
    // seconds is 300,000,000 ticks.
    const wf::TimeSpan span{ticks};
    switch (field) {
      case TimelineField::StartTime:
        return target->put_StartTime(span);
      case TimelineField::MinSeekTime:
        return target->put_MinSeekTime(span);
      case TimelineField::EndTime:
        return target->put_EndTime(span);
      case TimelineField::MaxSeekTime:
        return target->put_MaxSeekTime(span);
      case TimelineField::Position:
        return target->put_Position(span);
    }
    // An unknown field fails here without setting any time.
    return E_INVALIDARG;
  }

  HResult update_timeline_properties(const Controls2Ref& controls2,
                                     const TimelineRef& timeline) override {
    // Setting times changes only the properties object; this call is what hands the whole timeline
    // to the controls, so it must follow the set_timeline_time calls.
    return get<wm::ISystemMediaTransportControls2>(controls2)->UpdateTimelineProperties(
        get<wm::ISystemMediaTransportControlsTimelineProperties>(timeline));
  }

  HResult set_playback_type(const DisplayUpdaterRef& display_updater, std::int32_t type) override {
    // The type number is cast unchecked to MediaPlaybackType.
    return get<wm::ISystemMediaTransportControlsDisplayUpdater>(display_updater)
        ->put_Type(static_cast<wm::MediaPlaybackType>(type));
  }

  HResult get_music_properties(const DisplayUpdaterRef& display_updater,
                               MusicPropertiesRef& music) override {
    ComPtr<wm::IMusicDisplayProperties> properties;
    const HRESULT result = get<wm::ISystemMediaTransportControlsDisplayUpdater>(display_updater)
                               ->get_MusicProperties(&properties);
    music = hold<MusicPropertiesTag>(std::move(properties));
    return result;
  }

  HResult set_music_text(const MusicPropertiesRef& music, MusicText field,
                         const std::string& text) override {
    HString value;
    // The conversion happens before the field is chosen; if it fails, the function returns before
    // any property is touched.
    if (const HRESULT result = make_hstring(text, value); FAILED(result)) return result;
    auto* target = get<wm::IMusicDisplayProperties>(music);
    switch (field) {
      case MusicText::Title:
        return target->put_Title(value.Get());
      case MusicText::Artist:
        return target->put_Artist(value.Get());
      case MusicText::AlbumArtist:
        return target->put_AlbumArtist(value.Get());
    }
    // Reached only for a value outside the three text fields.
    return E_INVALIDARG;
  }

  HResult query_music_properties2(const MusicPropertiesRef& music,
                                  MusicProperties2Ref& music2) override {
    ComPtr<wm::IMusicDisplayProperties2> second;
    // The album title lives only on the second music interface, so it is queried from the same
    // properties object.
    const HRESULT result =
        get<wm::IMusicDisplayProperties>(music)->QueryInterface(IID_PPV_ARGS(&second));
    music2 = hold<MusicProperties2Tag>(std::move(second));
    return result;
  }

  HResult set_album_title(const MusicProperties2Ref& music2, const std::string& text) override {
    HString value;
    if (const HRESULT result = make_hstring(text, value); FAILED(result)) return result;
    return get<wm::IMusicDisplayProperties2>(music2)->put_AlbumTitle(value.Get());
  }

  // A Uri can only be built through its class factory's CreateUri; a text it cannot parse makes
  // that call fail and leaves uri empty.
  HResult create_uri(const std::string& text, UriRef& uri) override {
    ComPtr<wf::IUriRuntimeClassFactory> factory;
    HRESULT result = RoGetActivationFactory(
        HStringReference(RuntimeClass_Windows_Foundation_Uri).Get(), IID_PPV_ARGS(&factory));
    if (FAILED(result)) return result;
    HString value;
    if (result = make_hstring(text, value); FAILED(result)) return result;
    ComPtr<wf::IUriRuntimeClass> created;
    result = factory->CreateUri(value.Get(), &created);
    uri = hold<UriTag>(std::move(created));
    return result;
  }

  HResult create_stream_reference(const UriRef& uri, StreamReferenceRef& reference) override {
    // CreateFromUri is a static method, so it is reached through the statics interface fetched as
    // the activation factory.
    ComPtr<ws::IRandomAccessStreamReferenceStatics> statics;
    HRESULT result = RoGetActivationFactory(
        HStringReference(RuntimeClass_Windows_Storage_Streams_RandomAccessStreamReference).Get(),
        IID_PPV_ARGS(&statics));
    if (FAILED(result)) return result;
    ComPtr<ws::IRandomAccessStreamReference> created;
    result = statics->CreateFromUri(get<wf::IUriRuntimeClass>(uri), &created);
    reference = hold<StreamReferenceTag>(std::move(created));
    return result;
  }

  HResult set_thumbnail(const DisplayUpdaterRef& display_updater,
                        const StreamReferenceRef& reference) override {
    // Only stages the thumbnail on the updater; it appears after update_display.
    return get<wm::ISystemMediaTransportControlsDisplayUpdater>(display_updater)
        ->put_Thumbnail(get<ws::IRandomAccessStreamReference>(reference));
  }

  HResult update_display(const DisplayUpdaterRef& display_updater) override {
    // Pushes everything staged on the updater to the system display in one step.
    return get<wm::ISystemMediaTransportControlsDisplayUpdater>(display_updater)->Update();
  }

  HResult add_button_pressed(const ControlsRef& controls, SharedMediaEventHandler handler,
                             std::int64_t& token) override {
    // The delegate owns a copy of the shared handler, so the handler stays alive for as long as
    // the runtime holds the delegate.
    auto delegate = Callback<ButtonHandler>(
        [handler = std::move(handler)](
            wm::ISystemMediaTransportControls*,
            wm::ISystemMediaTransportControlsButtonPressedEventArgs* args) -> HRESULT {
          // A null argument object is ignored rather than dereferenced.
          if (args == nullptr) return S_OK;
          wm::SystemMediaTransportControlsButton button{};
          if (const HRESULT result = args->get_Button(&button); FAILED(result))
            return hand_back(result);
          // event_for_button yields nothing for buttons it does not map, and those presses are
          // dropped with S_OK.
          if (auto event = event_for_button(static_cast<std::int32_t>(button)))
            return deliver_request(handler, std::move(*event));
          return S_OK;
        });
    // Callback gives a null pointer when it cannot allocate the delegate, and nothing is
    // registered.
    if (!delegate) return E_OUTOFMEMORY;
    EventRegistrationToken registration{};
    const HRESULT result = get<wm::ISystemMediaTransportControls>(controls)->add_ButtonPressed(
        delegate.Get(), &registration);
    // Written even when registration failed, so callers must check the result before keeping the
    // token for remove_button_pressed.
    token = registration.value;
    return result;
  }

  HResult add_playback_position_change_requested(const Controls2Ref& controls2,
                                                 SharedMediaEventHandler handler,
                                                 std::int64_t& token) override {
    auto delegate = Callback<PositionHandler>(
        [handler = std::move(handler)](
            wm::ISystemMediaTransportControls*,
            wm::IPlaybackPositionChangeRequestedEventArgs* args) -> HRESULT {
          if (args == nullptr) return S_OK;
          wf::TimeSpan position{};
          if (const HRESULT result = args->get_RequestedPlaybackPosition(&position); FAILED(result))
            return hand_back(result);
          // Duration is already in ticks and is passed on unchanged.
          return deliver_request(handler, event_for_playback_position_request(position.Duration));
        });
    if (!delegate) return E_OUTOFMEMORY;
    EventRegistrationToken registration{};
    const HRESULT result =
        get<wm::ISystemMediaTransportControls2>(controls2)->add_PlaybackPositionChangeRequested(
            delegate.Get(), &registration);
    token = registration.value;
    return result;
  }

  HResult add_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                               SharedMediaEventHandler handler,
                                               std::int64_t& token) override {
    auto delegate =
        Callback<ShuffleHandler>([handler = std::move(handler)](
                                     wm::ISystemMediaTransportControls*,
                                     wm::IShuffleEnabledChangeRequestedEventArgs* args) -> HRESULT {
          if (args == nullptr) return S_OK;
          boolean enabled = false;
          if (const HRESULT result = args->get_RequestedShuffleEnabled(&enabled); FAILED(result))
            return hand_back(result);
          // boolean is an unsigned byte, so any non-zero value counts as enabled.
          return deliver_request(handler, event_for_shuffle_request(enabled != 0));
        });
    if (!delegate) return E_OUTOFMEMORY;
    EventRegistrationToken registration{};
    const HRESULT result =
        get<wm::ISystemMediaTransportControls2>(controls2)->add_ShuffleEnabledChangeRequested(
            delegate.Get(), &registration);
    token = registration.value;
    return result;
  }

  HResult add_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                SharedMediaEventHandler handler,
                                                std::int64_t& token) override {
    auto delegate =
        Callback<RepeatHandler>([handler = std::move(handler)](
                                    wm::ISystemMediaTransportControls*,
                                    wm::IAutoRepeatModeChangeRequestedEventArgs* args) -> HRESULT {
          if (args == nullptr) return S_OK;
          wm::MediaPlaybackAutoRepeatMode mode{};
          if (const HRESULT result = args->get_RequestedAutoRepeatMode(&mode); FAILED(result))
            return hand_back(result);
          // The runtime's mode is passed on as its plain number.
          return deliver_request(handler,
                                 event_for_repeat_request(static_cast<std::int32_t>(mode)));
        });
    if (!delegate) return E_OUTOFMEMORY;
    EventRegistrationToken registration{};
    const HRESULT result =
        get<wm::ISystemMediaTransportControls2>(controls2)->add_AutoRepeatModeChangeRequested(
            delegate.Get(), &registration);
    token = registration.value;
    return result;
  }

  HResult remove_button_pressed(const ControlsRef& controls, std::int64_t token) override {
    // The token is rebuilt from the 64-bit value the matching add call wrote; it must come from
    // that call on these same controls.
    return get<wm::ISystemMediaTransportControls>(controls)->remove_ButtonPressed(
        EventRegistrationToken{token});
  }

  HResult remove_playback_position_change_requested(const Controls2Ref& controls2,
                                                    std::int64_t token) override {
    return get<wm::ISystemMediaTransportControls2>(controls2)
        ->remove_PlaybackPositionChangeRequested(EventRegistrationToken{token});
  }

  HResult remove_shuffle_enabled_change_requested(const Controls2Ref& controls2,
                                                  std::int64_t token) override {
    return get<wm::ISystemMediaTransportControls2>(controls2)->remove_ShuffleEnabledChangeRequested(
        EventRegistrationToken{token});
  }

  HResult remove_auto_repeat_mode_change_requested(const Controls2Ref& controls2,
                                                   std::int64_t token) override {
    return get<wm::ISystemMediaTransportControls2>(controls2)->remove_AutoRepeatModeChangeRequested(
        EventRegistrationToken{token});
  }

  // Fields are filled only when the information exists, and any field not filled keeps the value
  // it had. The restricted details provide the two descriptions, and the error object's own
  // description is read separately.
  bool take_error_info(PlatformErrorInfo& info) override {
    ComPtr<IErrorInfo> error;
    // GetErrorInfo returns S_FALSE when no error object is set, and it clears the one it returns,
    // so each failure's information can be taken only once.
    if (GetErrorInfo(0, &error) != S_OK || !error) return false;
    ComPtr<IRestrictedErrorInfo> restricted;
    if (SUCCEEDED(error.As(&restricted))) {
      BSTR description = nullptr;
      BSTR restricted_description = nullptr;
      BSTR capability = nullptr;
      HRESULT code = S_OK;
      if (SUCCEEDED(restricted->GetErrorDetails(&description, &code, &restricted_description,
                                                &capability))) {
        info.description = take_bstr(description);
        info.restricted_description = take_bstr(restricted_description);
        // The capability string is freed unread, and the code from the details is not used.
        SysFreeString(capability);
      }
    }
    BSTR own = nullptr;
    if (SUCCEEDED(error->GetDescription(&own))) info.error_object_description = take_bstr(own);
    return true;
  }

  std::string system_message(std::uint32_t code) override {
    return format_message(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code);
  }

  std::string nt_status_message(std::uint32_t status) override {
    // NTSTATUS texts live in ntdll's message table, so they are formatted from that module; ntdll
    // is loaded in every process, and GetModuleHandleW adds no load count.
    return format_message(FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleW(L"ntdll.dll"), status);
  }

 private:
  // ALLOCATE_BUFFER makes FormatMessageW allocate the text and store its pointer through &buffer,
  // which explains the cast. IGNORE_INSERTS leaves %1-style inserts literal because no arguments
  // are given. A length of 0 means no message, and LocalFree accepts the null buffer left then.
  // The result keeps any line break the message ends with.
  static std::string format_message(DWORD source, HMODULE module, std::uint32_t code) {
    wchar_t* buffer = nullptr;
    const DWORD length =
        FormatMessageW(source | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       module, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string out = length ? to_utf8(buffer, length) : std::string();
    LocalFree(buffer);
    return out;
  }
};

}  // namespace

// The function-local static is built once, thread-safely, on first call, and every caller in the
// process shares it.
SmtcPlatform& default_smtc_platform() {
  static WindowsSmtcPlatform platform;
  return platform;
}

}  // namespace lumbra::media
