#pragma once
// The application's preview callback (registered with message 294), as the area dialog's image
// window and the update pane call it: int32 callback(request, data, user).

#include <cstdint>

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
