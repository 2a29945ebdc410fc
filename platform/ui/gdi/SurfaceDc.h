#pragma once
// For the window system only: a DC that draws on part of a window's pixels. The window system owns
// each top-level window's pixels and hands a DC the view of one window in it: the origin of its
// client area and the clip it may draw in (both in the pixels' coordinates).

#include <cstdint>
#include <vector>

#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

// 32-bit pixels, premultiplied BGRA in memory (Cairo's ARGB32), top-down, stride in bytes.
struct PixelView {
  uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
};

// The DC's font, colours and objects start as GetDC's do: the system font, black text on white,
// opaque background, the black pen and white brush selected. The view must outlive the DC.
HDC CreateViewDc(const PixelView& view, POINT origin, const RECT& clip);
void DeleteViewDc(HDC dc);

// The view a DC draws on; false for a DC that draws on none (a deleted one).
bool GetDcView(HDC dc, PixelView* view);
// A bitmap's pixels (for rendering and comparisons); false for a handle that is not a bitmap.
bool GetBitmapView(HBITMAP bitmap, PixelView* view);

// Writes pixels as an 8-bit RGB PNG (alpha dropped: windows are opaque). False with errno set.
bool WritePixelsPng(const PixelView& view, const char* path);

// Reads a PNG (any colour type libpng reads) as opaque-or-premultiplied BGRA pixels, top-down, for
// comparisons with goldens. False when the file is missing or not a PNG we can read.
bool ReadPngPixels(const char* path, std::vector<uint32_t>* pixels, int* width, int* height);

}  // namespace platform::ui
