#pragma once
// The record of a CustomDialog request: the application sets the tag CustomDialog to the record's
// address and the driver shows the dialog the record names.
//
//   field    meaning
//   size     20, the record's size as applications declare it
//   owner    the window the dialog belongs to (the active window when it is not a window)
//   initial  the colour the dialog starts from
//   kind     1: the colour dropout dialog
//   spare    not read
//
// Applications lay the record out with a 32-bit word for the owner; on this build the owner is
// pointer-wide, which moves the fields behind it. The record is never probed: a null address
// clears the result, any record whose size or kind is not the above answers -4408.

#include <cstdint>

#include "platform/ui/WindowHandle.h"

struct CustomDialogRequest {
  uint32_t size = 0;
  platform::ui::HWND owner = nullptr;
  uint32_t initial = 0;
  uint32_t kind = 0;
  uint32_t spare = 0;
};

inline constexpr uint32_t kCustomDialogRequestSize = 20;
inline constexpr uint32_t kCustomDialogDropOut = 1;
