#pragma once
// The exports of the help library "oxahelp.dll" (C calling convention), as the driver's help holder
// calls them. A help request goes to the window system's help (platform/ui/Help.h) with the
// language last set.

#include <cstdint>

#include "platform/ui/WindowHandle.h"

#define OXAHELP_EXPORT extern "C" __attribute__((visibility("default")))

// The Windows help call (HELP_CONTEXT, HELP_FINDER, HELP_QUIT ...): non-zero when the request was
// taken; 0 for a missing file name.
OXAHELP_EXPORT int32_t OxaHelpA(platform::ui::HWND window, const char* file, uint32_t command, uintptr_t data);
// The UI language of later requests (the low 16 bits).
OXAHELP_EXPORT void OxaSetLanguageID(int32_t languageId);
// The module of the driver that asks for help. Kept for the library's caller to read back; our
// help needs nothing of the module's.
OXAHELP_EXPORT void OxaSetModuleHandle(uintptr_t module);
OXAHELP_EXPORT uintptr_t OxaGetModuleHandle();

using OxaHelpAFn = int32_t(platform::ui::HWND, const char*, uint32_t, uintptr_t);
using OxaSetLanguageIDFn = void(int32_t);
using OxaSetModuleHandleFn = void(uintptr_t);
