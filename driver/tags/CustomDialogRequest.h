#pragma once
// The record of a CustomDialog request: the application sets the tag CustomDialog to the record's
// address and the driver shows the dialog the record names.
//
//   field    meaning
//   size     the record's size, which names its layout (below)
//   owner    the window the dialog belongs to (the active window when it is not a window)
//   initial  the colour the dialog starts from
//   kind     1: the colour dropout dialog
//   spare    not read
//
// Applications declare the record as 20 bytes of 32-bit words, the owner among them; a 32-bit
// owner names no window of this build, so the dialog belongs to the active window. A record with a
// pointer-wide owner, which moves the fields behind it, says so with its own size (32 here). The
// record is never probed and never read past the size it gives: a null address clears the result,
// any record of another size or kind answers -4408.

#include <cstdint>
#include <cstring>

#include "platform/ui/WindowHandle.h"

struct CustomDialogRequest {
  uint32_t size = 0;
  platform::ui::HWND owner = nullptr;
  uint32_t initial = 0;
  uint32_t kind = 0;
  uint32_t spare = 0;
};

// The declared record: 32-bit words throughout.
struct CustomDialogRequest32 {
  uint32_t size = 0;
  uint32_t owner = 0;
  uint32_t initial = 0;
  uint32_t kind = 0;
  uint32_t spare = 0;
};

inline constexpr uint32_t kCustomDialogRequestSize = 20;
inline constexpr uint32_t kCustomDialogRequestWideSize = sizeof(CustomDialogRequest);
inline constexpr uint32_t kCustomDialogDropOut = 1;
static_assert(sizeof(CustomDialogRequest32) == kCustomDialogRequestSize);

// The request at a non-null address, read by the layout its size word names, no further than that
// size; false for a size that names no layout.
inline bool ReadCustomDialogRequest(const void* address, CustomDialogRequest& out) {
  uint32_t size = 0;
  std::memcpy(&size, address, sizeof size);
  if (size == kCustomDialogRequestSize) {
    CustomDialogRequest32 declared;
    std::memcpy(&declared, address, sizeof declared);
    out = CustomDialogRequest{.size = declared.size, .owner = nullptr, .initial = declared.initial,
                              .kind = declared.kind, .spare = declared.spare};
    return true;
  }
  if (size == kCustomDialogRequestWideSize) {
    std::memcpy(&out, address, sizeof out);
    return true;
  }
  return false;
}
