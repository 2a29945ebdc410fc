#pragma once
// A top-level window's pixels as a picture, on any backend: what is invalid is painted first.

#include <cstdint>

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// Paints what is invalid in the window and its children (on the calling thread, which must own
// the window) and writes the window's pixels, frame included, as a PNG. False for a handle that is
// no top-level window of this thread, or when the file cannot be written (errno says why).
bool RenderWindowPng(HWND topLevel, const char* path);

// How many top-level windows' pixel buffers the process has made (a diagnostic): a window makes
// its buffer when it is first drawn on or shown, so one that stays hidden and undrawn makes none.
uint64_t WindowPixelsMade();

// Whether top-level windows made from now on under the headless backend hold their painting until
// their pixels are asked for (the default), or paint as they go, as they do on a display.
void SetHeadlessPaintHeld(bool held);

}  // namespace platform::ui
