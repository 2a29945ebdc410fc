// The animation painter: cycles through packed device-independent bitmaps every 500 ms.
#include <cstdlib>

#include "framework/dialogs/SDKControlProcs.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameMs = 500;

// One per window: allocated in WM_CREATE, reached through GWLP_USERDATA and deleted in WM_DESTROY.
// Outside that span StateOf gives null, which its callers check.
struct PainterState {
  int32_t frame = 0;
  int32_t count = 0;
  UINT_PTR timer = 0;
  const void* const* table = nullptr;  // the caller's frames, not owned
};

PainterState* StateOf(HWND window) { return reinterpret_cast<PainterState*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// The table size follows from the bit depth alone. A 4-bit frame has 16 entries of 4 bytes, so its
// pixels start 64 bytes after the header; a 24-bit frame has no table.
int ColorTableEntries(WORD bitCount) {
  switch (bitCount) {
    case 1: return 2;
    case 2: return 4;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

void Paint(HWND window, const PainterState& state) {
  PAINTSTRUCT ps;
  // BeginPaint and EndPaint run even without a frame to draw, because they validate the window;
  // otherwise WM_PAINT would keep coming.
  HDC dc = BeginPaint(window, &ps);
  if (state.table && state.count > 0 && state.table[state.frame]) {
    const auto* header = static_cast<const BITMAPINFOHEADER*>(state.table[state.frame]);
    const auto* bits = reinterpret_cast<const BYTE*>(header) + header->biSize +
                       sizeof(RGBQUAD) * static_cast<size_t>(ColorTableEntries(header->biBitCount));
    RECT client{};
    GetClientRect(window, &client);
    // Pixels are copied unscaled from the frame's origin. The height may be negative in a top-down
    // bitmap, hence the absolute scan line count.
    SetDIBitsToDevice(dc, 0, 0, DWORD(client.right), DWORD(client.bottom), 0, 0, 0,
                      UINT(std::abs(header->biHeight)), bits, reinterpret_cast<const BITMAPINFO*>(header),
                      DIB_RGB_COLORS);
  }
  EndPaint(window, &ps);
}

}  // namespace

LRESULT SDKPainterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PainterState));
      return 0;
    case kSDKPainterSetFrames: {
      PainterState* state = StateOf(window);
      if (!state) return 0;
      // The old timer ends before the count and table change. A single frame or none gets no new
      // one.
      if (state->timer) KillTimer(window, kFrameTimer);
      state->timer = 0;
      state->frame = 0;
      state->count = static_cast<int32_t>(wParam);
      // Only the pointer is stored, so the table and its bitmaps must stay valid until other
      // frames are set or the window is destroyed.
      state->table = reinterpret_cast<const void* const*>(lParam);
      if (state->count > 1) state->timer = SetTimer(window, kFrameTimer, kFrameMs, nullptr);
      InvalidateRect(window, nullptr, TRUE_);
      return 0;
    }
    case WM_TIMER:
      if (PainterState* state = StateOf(window); state && state->count > 0) {
        // Wraps at the end: with three frames the index runs 0, 1, 2, 0. The background is not
        // erased between frames, which avoids flicker.
        state->frame = (state->frame + 1) % state->count;
        InvalidateRect(window, nullptr, FALSE_);
      }
      return 0;
    case WM_PAINT:
      if (PainterState* state = StateOf(window)) {
        Paint(window, *state);
        return 0;
      }
      break;
    case WM_DESTROY:
      if (PainterState* state = StateOf(window)) {
        if (state->timer) KillTimer(window, kFrameTimer);
        // Cleared before the delete, so messages that still arrive find no state instead of a
        // freed one.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete state;
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

int32_t SDKPainterFrame(HWND window) {
  const PainterState* state = StateOf(window);
  return state ? state->frame : -1;
}

bool SDKPainterTimerRunning(HWND window) {
  const PainterState* state = StateOf(window);
  return state && state->timer != 0;
}
