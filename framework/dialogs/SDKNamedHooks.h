#pragma once
// Callbacks of the driver module looked up by name: the dialog hooks ("<DIALOG>_start",
// "<DIALOG>_exit", "<DIALOG>_exitcancel") and the functions that push-function controls name.
// Only functions registered here can be reached: a name from a dialog resource or a setting never
// becomes a code address of its own.

#include <cstdint>

#include "platform/ui/WindowHandle.h"

class SDKDriverBaseC;

extern "C" {
typedef int32_t (*SDKNamedHookFunc)(SDKDriverBaseC* driver, platform::ui::HWND window);
}

// Registers (or with null, forgets) the function under its export name: the plain form
// ("PROFILE_NEW_exit") or the decorated one ("_PROFILE_NEW_exit@8"). Thread-safe.
void SDKRegisterNamedHook(const char* name, SDKNamedHookFunc function);

// The hook for a name and suffix: "<name>_<suffix>" (joined) or "<name><suffix>", then the
// decorated "_<name>_<suffix>@8" or "_<name><suffix>@8". Null when neither is registered, or
// when name or suffix is empty.
SDKNamedHookFunc SDKFindNamedHook(const char* name, const char* suffix, bool joined = true);

// A function named whole, as a push-function control names it: "<name>", then "_<name>@8".
SDKNamedHookFunc SDKFindNamedExport(const char* name);

// Calls that hook with (driver, window) and returns its result; 0 when there is none.
int32_t SDKCallNamedHook(const char* name, const char* suffix, SDKDriverBaseC* driver,
                         platform::ui::HWND window, bool joined = true);

// Registers a hook for the lifetime of the program: a static object next to the function.
struct SDKNamedHookRegistrar {
  SDKNamedHookRegistrar(const char* name, SDKNamedHookFunc function) { SDKRegisterNamedHook(name, function); }
};
