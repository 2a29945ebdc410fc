#pragma once
// The common controls' image lists for the list and image controls. The first object of the process
// initialises the common controls (list-view classes); the image-list calls answer 0 for a missing
// list (the add calls -1), never crash.

#include "platform/ui/UiTypes.h"

class SDKCommonControls {
 public:
  SDKCommonControls();
  platform::ui::HIMAGELIST Create(int cx, int cy, platform::UINT flags, int initial, int grow);
  platform::ui::HIMAGELIST LoadImage(platform::ui::HINSTANCE module, const char* name, int cx, int grow,
                                     platform::ui::COLORREF mask);
  int Add(platform::ui::HIMAGELIST list, platform::ui::HBITMAP image, platform::ui::HBITMAP mask);
  int AddMasked(platform::ui::HIMAGELIST list, platform::ui::HBITMAP image, platform::ui::COLORREF mask);
  platform::BOOL Destroy(platform::ui::HIMAGELIST list);
  platform::BOOL Draw(platform::ui::HIMAGELIST list, int index, platform::ui::HDC dc, int x, int y,
                          platform::UINT style);
};
