#include "framework/dialogs/SDKPreviewCallback.h"

#include "framework/driver/SDKDriverBaseC.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

int32_t SDKCallPreview(const SDKDriverBaseC* driver, int32_t request, intptr_t data) {
  const IsisStatusCallback callback = driver ? driver->GetStatusCallback() : nullptr;
  return callback ? callback(request, data, driver->GetStatusUser()) : 0;
}

bool SDKPaintPreviewPicture(const SDKDriverBaseC* driver, HDC dc, const RECT& client) {
  if (!driver || !driver->GetStatusCallback()) {
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_APPWORKSPACE + 1)));
    return false;
  }
  SDKPreviewPaintRecord record;
  record.dc = dc;
  record.client = client;
  GetClipBox(dc, &record.clip);
  if (SDKCallPreview(driver, kSDKPreviewPaint, reinterpret_cast<intptr_t>(&record)) != 0) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  return true;
}
