// Windows only, and compiled into each module itself rather than the binding
// library: only the delay-load helper refers to the hook, so the linker must
// meet this definition before the helper library's default one.
//
// A module links the host's napi_* functions through an import library named
// for node.exe, loaded on first call. The host that loads the module may be
// node.exe or a desktop player's executable under its own name; either way
// those functions live in the running executable, so the request for node.exe
// is answered with it instead of a search for a file of that name.

#include <windows.h>

#include <delayimp.h>
#include <string.h>

namespace {

FARPROC WINAPI resolve_host(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || _stricmp(info->szDll, "node.exe") != 0)
    return nullptr;  // the delay loader goes on as usual
  return reinterpret_cast<FARPROC>(GetModuleHandle(nullptr));
}

}  // namespace

// The declaration is const in MSVC's delayimp.h and not in MinGW's.
extern "C" {
decltype(__pfnDliNotifyHook2) __pfnDliNotifyHook2 = resolve_host;
}
