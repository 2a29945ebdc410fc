#pragma once
// The scan windows as the area panes edit them with the keys: which window or sub-window comes
// next, what Delete does, and the reset to the full area. Both the preview pane and the update
// pane work on the driver's window tags through these.

#include <cstdint>

#include "framework/values/SDKRatC.h"

class SDKDriverBaseC;
class SDKTagBaseC;

// The largest value a tag's choices allow (its value when it has none; 0 without a tag).
int32_t SDKLargestLong(SDKTagBaseC* tag);
SDKRatC SDKLargestRat(SDKTagBaseC* tag);

// A window (1 .. front, -1 .. -back; 0 both first ones) and its sub-window (0 the window itself).
struct SDKWindowPick {
  int32_t window = 0;
  int32_t sub = 0;
  bool operator==(const SDKWindowPick&) const = default;
};

// The number of sub-windows of a window (SubWindowCount with that window selected; 0 without the
// tag). The Window tag is put back.
int32_t SDKSubWindowCount(SDKDriverBaseC* driver, int32_t window);

// The next (or previous) pick from `from`. mode 0 windows and their sub-windows (Tab), 1 the
// sub-windows only (Left, Right), 2 the windows only (Up, Down). Forwards the windows run 1 ..
// front, -1 .. -back and round again; backwards exactly the reverse.
SDKWindowPick SDKNextWindow(SDKDriverBaseC* driver, SDKWindowPick from, bool forwards, int32_t mode);

// Delete on a pick: the last sub-window, or the last window of its side, goes; the only front (or
// back) window is reset to the full area instead. What happened, and the pick to select after it.
enum class SDKDeleteResult { kRefused, kDeleted, kReset };
SDKDeleteResult SDKDeleteWindow(SDKDriverBaseC* driver, SDKWindowPick* pick);

// The selected window (the Window tag) covers the largest area again.
void SDKResetToFullArea(SDKDriverBaseC* driver);
