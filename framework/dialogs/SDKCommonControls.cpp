/*
 * Passes image-list calls on to the platform's common controls and stops a null list or name
 * before it gets there. The class has no data of its own, so the caller keeps the handle of a list
 * and ends it with Destroy.
 */
#include "framework/dialogs/SDKCommonControls.h"

#include <mutex>

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageList.h"

using namespace platform;
using namespace platform::ui;

SDKCommonControls::SDKCommonControls() {
  static std::once_flag initialised;
  // The flag is shared by every object, and call_once makes a second thread wait until the first
  // has finished, so no constructor returns before the initialisation has run.
  std::call_once(initialised, [] {
    INITCOMMONCONTROLSEX init;
    init.dwSize = 8;
    init.dwICC = 1;
    InitCommonControlsEx(&init);
  });
}

HIMAGELIST SDKCommonControls::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return ImageList_Create(cx, cy, flags, initial, grow);
}

HIMAGELIST SDKCommonControls::LoadImage(HINSTANCE module, const char* name, int cx, int grow, COLORREF mask) {
  return name ? ImageList_LoadImageA(module, name, cx, grow, mask, IMAGE_BITMAP, 0) : nullptr;
}

int SDKCommonControls::Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  return list ? ImageList_Add(list, image, mask) : -1;
}

int SDKCommonControls::AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  return list ? ImageList_AddMasked(list, image, mask) : -1;
}

BOOL SDKCommonControls::Destroy(HIMAGELIST list) { return list ? ImageList_Destroy(list) : FALSE_; }

BOOL SDKCommonControls::Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  return list ? ImageList_Draw(list, index, dc, x, y, style) : FALSE_;
}
