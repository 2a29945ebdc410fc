#pragma once
// Callbacks of the driver module looked up by name: the dialog hooks ("<DIALOG>_start",
// "<DIALOG>_exit", "<DIALOG>_exitcancel") and the functions that push-function controls name.
// Only functions registered here can be reached: a name from a dialog resource or a setting never
// becomes a code address of its own.

#include <cstdint>

#include "platform/ui/UiTypes.h"

class SDKDriverBaseC;

extern "C" {
typedef int32_t (*SDKNamedHookFunc)(SDKDriverBaseC* driver, platform::ui::HWND window);
// The function an owner-draw control hands every message of its window to.
typedef int32_t (*SDKOwnerDrawFunc)(SDKDriverBaseC* driver, int32_t user, platform::ui::HWND window,
                                    platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
}

// Registers (or with null, forgets) the function under its export name: the plain form
// ("PROFILE_NEW_exit") or the decorated one ("_PROFILE_NEW_exit@8"). Thread-safe.
void SDKRegisterNamedHook(const char* name, SDKNamedHookFunc function);

// The hook for a name and suffix: "<name>_<suffix>" (joined) or "<name><suffix>", then the
// decorated "_<name>_<suffix>@8" or "_<name><suffix>@8". Null when neither is registered, or
// when name or suffix is empty.
SDKNamedHookFunc SDKFindNamedHook(const char* name, const char* suffix, bool joined = true);

// A function a control names ("SaveProfile"): the plain name, then the decorated "_<name>@8". Null
// when neither is registered or the name is empty.
SDKNamedHookFunc SDKFindNamedFunction(const char* name);

// Calls that hook with (driver, window) and returns its result; 0 when there is none.
int32_t SDKCallNamedHook(const char* name, const char* suffix, SDKDriverBaseC* driver,
                         platform::ui::HWND window, bool joined = true);

// Registers a hook for the lifetime of the program: a static object next to the function.
struct SDKNamedHookRegistrar {
  SDKNamedHookRegistrar(const char* name, SDKNamedHookFunc function) { SDKRegisterNamedHook(name, function); }
};

// Owner-draw functions, found by their plain export name only. Null registers nothing and forgets
// the name; an empty or unknown name finds none.
void SDKRegisterOwnerDrawFunction(const char* name, SDKOwnerDrawFunc function);
SDKOwnerDrawFunc SDKFindOwnerDrawFunction(const char* name);
