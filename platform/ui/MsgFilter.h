#pragma once
// Message filters in the Win32 manner: a modal loop of the window system (dialog boxes, message
// boxes, property sheets) hands every message to CallMsgFilterA before the dialog manager sees
// it, so a program can take a message first (a dialog's accelerators) without a loop of its own.
// Hooks are the installing thread's; the newest is asked first and the first that answers non-zero
// keeps the message from the loop.

#include "platform/ui/UiTypes.h"

namespace platform::ui {

inline constexpr int WH_MSGFILTER = -1;
inline constexpr int MSGF_DIALOGBOX = 0;

struct HookObject;
using HHOOK = HookObject*;
// code: the MSGF_ value; lParam: the MSG*.
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);

// Only WH_MSGFILTER for the calling thread (threadId 0 or its own id); null otherwise.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
// Every hook is asked by CallMsgFilterA in turn; this only answers 0.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// TRUE when a hook took the message.
BOOL CallMsgFilterA(MSG* msg, int code);

}  // namespace platform::ui
