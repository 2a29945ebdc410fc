#pragma once
// Image lists: a row of equal-sized images, each with its transparency, drawn through a DC.
//
// Images are kept as 32-bit pixels with a mask (ILC_MASK: from a mask bitmap, a mask colour or an
// icon's transparent pixels; ILC_COLOR32 without ILC_MASK: the bitmap's own alpha when it has one).
// A handle names a slot of the process's table, so a destroyed or forged HIMAGELIST fails every call
// (-1, FALSE, null or CLR_NONE) instead of reaching freed memory. Overlay images are not kept.

#include "platform/ui/UiTypes.h"

namespace platform::ui {

// ImageList_Create flags.
enum : UINT {
  ILC_MASK = 0x00000001,
  ILC_COLOR = 0x00000000,
  ILC_COLORDDB = 0x000000FE,
  ILC_COLOR4 = 0x00000004,
  ILC_COLOR8 = 0x00000008,
  ILC_COLOR16 = 0x00000010,
  ILC_COLOR24 = 0x00000018,
  ILC_COLOR32 = 0x00000020,
  ILC_PALETTE = 0x00000800,
  ILC_MIRROR = 0x00002000,
};

// ImageList_Draw(Ex) styles.
enum : UINT {
  ILD_NORMAL = 0x00000000,
  ILD_TRANSPARENT = 0x00000001,
  ILD_BLEND25 = 0x00000002,
  ILD_FOCUS = ILD_BLEND25,
  ILD_BLEND50 = 0x00000004,
  ILD_SELECTED = ILD_BLEND50,
  ILD_BLEND = ILD_BLEND50,
  ILD_MASK = 0x00000010,
  ILD_IMAGE = 0x00000020,
  ILD_OVERLAYMASK = 0x00000F00,
};

// Colours of ImageList_SetBkColor and ImageList_DrawEx, and the common controls' default colour.
inline constexpr COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr COLORREF CLR_DEFAULT = 0xFF000000;
inline constexpr COLORREF CLR_HILIGHT = CLR_DEFAULT;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The index of the first image added, -1 on failure. A bitmap wider than one image adds as many as fit.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
// index -1 appends; the index of the image, -1 on failure.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask);
BOOL ImageList_Remove(HIMAGELIST list, int index);  // -1: all
inline BOOL ImageList_RemoveAll(HIMAGELIST list) { return ImageList_Remove(list, -1); }
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy);  // removes every image
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);  // the previous one
COLORREF ImageList_GetBkColor(HIMAGELIST list);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// width/height 0: the image's size. background: CLR_NONE (transparent), CLR_DEFAULT (the list's) or
// a colour for the masked pixels with ILD_NORMAL; foreground: the blend colour of ILD_BLEND25/50
// (CLR_DEFAULT: the highlight colour).
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int width, int height, COLORREF background,
                      COLORREF foreground, UINT style);
HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
HIMAGELIST ImageList_Duplicate(HIMAGELIST list);
// A list made from a module's bitmap (type IMAGE_BITMAP; Resources.h), cut into cx-wide images as
// tall as the bitmap. mask: CLR_NONE for none, CLR_DEFAULT for the colour of the top-left pixel.
HIMAGELIST ImageList_LoadImageA(HINSTANCE module, const char* name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags);

}  // namespace platform::ui
