#pragma once
// The application's preview callback (registered with message 294), as the area dialog's image
// window and the update pane call it: int32 callback(request, data, user).

#include <cstdint>

#include "framework/values/SDKRatC.h"
#include "platform/ui/UiTypes.h"

class SDKDriverBaseC;

enum : int32_t {
  kSDKPreviewOpen = 1,
  kSDKPreviewClose = 2,
  kSDKPreviewGet = 3,  // (tag << 16) + 3: read a value of the picture
  kSDKPreviewSet = 4,  // (tag << 16) + 4: set a value of the picture
  kSDKPreviewPaint = 5,
  kSDKPreviewPick = 6,
  kSDKPreviewZoomTag = 4096,
};
// Request 5: the picture painted into the device context.
struct SDKPreviewPaintRecord {
  int32_t size = sizeof(SDKPreviewPaintRecord);
  platform::ui::HDC dc = nullptr;
  platform::ui::RECT client{};
  platform::ui::RECT clip{};
};
// Request 6: the colour of a picture point (the first three bytes of `colour`).
struct SDKPreviewPickRecord {
  int32_t size = sizeof(SDKPreviewPickRecord);
  int32_t x = 0;
  int32_t y = 0;
  uint8_t colour[4] = {};
};

// The callback's answer, 0 when the application registered none.
int32_t SDKCallPreview(const SDKDriverBaseC* driver, int32_t request, intptr_t data);
// Fills `client` with the application's picture (gray where it declines to paint), or with the
// workspace colour when it registered no callback; true when there was a callback.
bool SDKPaintPreviewPicture(const SDKDriverBaseC* driver, platform::ui::HDC dc, const platform::ui::RECT& client);

// ---- Zoom and scrolling, as the picture is told them ----

// The zoom tag of an application's own picture handling (levels ..., -1 half, 0 fit, 1 one and a
// half, 2 double, ...); this driver has none, so its picture always fits.
inline constexpr uint32_t kSDKZoomTag = 5780;
// The displayed size at a zoom level: fit × (1 + level / 2) upwards, fit / (2 |level|) downwards,
// at least 1; and the level that gives a size (its inverse).
int32_t SDKZoomSize(int32_t fit, int32_t level);
int32_t SDKZoomLevel(int32_t fit, int32_t size);
// The zoom word: displayed size in the low 16 bits, the area's full width in the high ones, both
// brought within 15 bits keeping their ratio.
uint32_t SDKPackZoom(uint32_t size, uint32_t fullWidth);

// The view the picture was last given: the size that fills the window's width, the displayed
// size, and the scroll bars' page (100 when the whole picture shows).
struct SDKPreviewView {
  int32_t fit = 0;
  int32_t size = 1;
  int32_t page = 100;
};
// Reads the picture's resolution and size, sizes it for the window (the zoom tag's level, at most
// `largestSize`), sets the window's scroll bars and tells the picture its zoom word and offsets.
// `scanX` is the scan's horizontal resolution, `fullWidth` the area's width in scan pixels. Only
// with a callback (the view stays as it was otherwise).
SDKPreviewView SDKZoomAndScroll(SDKDriverBaseC* driver, platform::ui::HWND window, const SDKRatC& scanX,
                                uint32_t fullWidth, int32_t largestSize);
