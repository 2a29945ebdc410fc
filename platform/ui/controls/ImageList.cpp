/*
 * Keeps lists of equally sized 32-bit images in one table and draws them onto device contexts.
 * Create and destroy lock the table themselves; the other operations reach a list through IlWith,
 * which takes the lock, resolves the handle and runs a lambda on the data. Images come from bitmap
 * strips or icons, and a mask is folded into their alpha on the way in, so none is stored. Drawing
 * copies the wanted pixels under the lock and releases it before shading and blending them. The
 * lock is not recursive, so a lambda given to IlWith must not call back into these functions.
 */
#include "platform/ui/controls/ImageList.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/SurfaceDc.h"

namespace platform::ui {

// Handles only name a slot of the table below; the type is never defined with a body to reach.
struct ImageListObject;

namespace {

// Premultiplied BGRA, as the DC's surfaces hold pixels; a transparent pixel is 0.
using Pixels = std::vector<uint32_t>;

// Each image holds exactly cx * cy pixels, top row first and without padding. Readers index by
// `cx`, so the size must not change while images of the old size remain.
struct ImageListData {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  int grow = 4;
  COLORREF background = CLR_NONE;
  std::vector<Pixels> images;
};

// The slot outlives its list: slots are never erased, because handles name them by position, and
// the generation must survive to tell old handles from new ones.
struct ImageListSlot {
  std::unique_ptr<ImageListData> data;
  uint32_t generation = 1;
};

// Guards the table and the contents of the lists in it.
std::mutex g_imageListLock;
std::vector<ImageListSlot> g_imageLists;

// Slot and generation in one value: a destroyed list's handle never names the slot's next list.
HIMAGELIST IlHandle(size_t slot, uint32_t generation) {
  // The slot is stored plus one, so the low half of a real handle is never 0: the first list gets
  // 0x100000001. The generation fills the upper 32 bits, so pointers must be 64 bits wide.
  return reinterpret_cast<HIMAGELIST>(uintptr_t((uint64_t(generation) << 32) | uint64_t(slot + 1)));
}

// The caller must hold the lock, and the pointer is good only as long as it does, since another
// thread could then destroy the list.
ImageListData* IlFind(HIMAGELIST list) {
  const uint64_t value = uint64_t(reinterpret_cast<uintptr_t>(list));
  const uint64_t slot = (value & 0xFFFFFFFFu);
  const uint32_t generation = uint32_t(value >> 32);
  if (slot == 0 || slot > g_imageLists.size()) return nullptr;
  ImageListSlot& s = g_imageLists[size_t(slot - 1)];
  if (!s.data || s.generation != generation) return nullptr;
  return s.data.get();
}

// Runs `body` on the list under the table's lock; a stale handle or a failure gives `failed`.
template <class R, class F>
R IlWith(HIMAGELIST list, R failed, F&& body) {
  try {
    std::lock_guard g(g_imageListLock);
    ImageListData* data = IlFind(list);
    if (data == nullptr) {
      SetLastError(DWORD(ERROR_INVALID_HANDLE));
      return failed;
    }
    // A failure value returned by the body passes through as it is, with no error code set here.
    return body(*data);
  } catch (const std::bad_alloc&) {
    SetLastError(DWORD(ERROR_NOT_ENOUGH_MEMORY));
    return failed;
  }
}

uint8_t IlAlpha(uint32_t p) { return uint8_t(p >> 24); }
uint32_t IlRgb(uint32_t p) { return p & 0x00FFFFFFu; }
// COLORREF (0x00BBGGRR) as the pixels' 0x00RRGGBB.
uint32_t IlPixelRgb(COLORREF c) {
  // RGB(255, 128, 0) arrives as 0x000080FF and becomes 0x00FF8000.
  return (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Reads the images of a bitmap strip: as many as whole cx-wide cells fit (at least the first).
bool IlReadStrip(const ImageListData& il, HBITMAP bitmap, std::vector<Pixels>* out) {
  PixelView view;
  if (bitmap == nullptr || !GetBitmapView(bitmap, &view) || view.pixels == nullptr) return false;
  // A strip 70 wide with cx 16 gives 4 images and its last 6 columns are ignored. A bitmap
  // narrower than one cell still gives one image, and pixels it does not cover stay 0.
  const int count = std::max(1, view.width / std::max(1, il.cx));
  const int rows = std::min(il.cy, view.height);
  for (int k = 0; k < count; ++k) {
    Pixels image(size_t(il.cx) * size_t(il.cy), 0);
    for (int y = 0; y < rows; ++y) {
      // The stride counts bytes, so the row is found through a byte pointer before going back to
      // pixels.
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(view.pixels) +
                                                          size_t(y) * size_t(view.stride));
      const int x0 = k * il.cx;
      const int n = std::min(il.cx, view.width - x0);
      if (n > 0) std::memcpy(&image[size_t(y) * size_t(il.cx)], row + x0, size_t(n) * sizeof(uint32_t));
    }
    out->push_back(std::move(image));
  }
  return true;
}

// Without a mask the pixels are opaque, unless a 32-bit list gets a bitmap with real alpha.
void IlSettleAlpha(const ImageListData& il, Pixels& image) {
  // Alpha that is 0 everywhere carries no information and would make the image vanish, so it
  // counts as absent; alpha that is 0xFF everywhere is opaque already. Only a mix is kept, and it
  // is stored unscaled, so it is taken to be premultiplied.
  bool partial = false;
  bool anyAlpha = false;
  for (uint32_t p : image) {
    if (IlAlpha(p) != 0xFF) partial = true;
    if (IlAlpha(p) != 0) anyAlpha = true;
  }
  // Dropping the lowest bit keeps ILC_MASK from spoiling the comparison of the colour depth.
  const bool keepAlpha = (il.flags & 0xFE) == ILC_COLOR32 && partial && anyAlpha;
  if (keepAlpha) return;
  for (uint32_t& p : image) p |= 0xFF000000u;
}

void IlApplyMask(const ImageListData& il, HBITMAP mask, std::vector<Pixels>& images) {
  if (!(il.flags & ILC_MASK) || mask == nullptr) return;
  ImageListData probe = il;
  std::vector<Pixels> masks;
  // The mask is cut into cells just like the image, so mask cell k belongs to image k. A mask that
  // cannot be read leaves the images as they are, and so does a missing cell for its image.
  if (!IlReadStrip(probe, mask, &masks)) return;
  for (size_t k = 0; k < images.size() && k < masks.size(); ++k) {
    for (size_t i = 0; i < images[k].size(); ++i) {
      const uint32_t m = masks[k][i];
      const int luminance = int((m >> 16) & 0xFF) + int((m >> 8) & 0xFF) + int(m & 0xFF);
      // White in the mask means transparent and black means keep. The channel sum is compared with
      // 381, so grey 128 (384) clears the pixel and grey 127 (381) keeps it. Colour is cleared
      // along with alpha, as premultiplied pixels need.
      if (luminance > 3 * 127) images[k][i] = 0;
    }
  }
}

int IlAppend(ImageListData& il, std::vector<Pixels>&& images) {
  const int first = int(il.images.size());
  for (Pixels& image : images) il.images.push_back(std::move(image));
  return first;
}

// An icon drawn on a transparent 32-bit surface of the list's size.
bool IlReadIcon(const ImageListData& il, HICON icon, Pixels* out) {
  SIZE size;
  if (icon == nullptr || !GetIconSize(icon, &size)) return false;
  BITMAPINFO info;
  info.bmiHeader.biWidth = il.cx;
  // A negative height makes the rows run top down, matching the order of the stored images.
  info.bmiHeader.biHeight = -il.cy;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (surface == nullptr || bits == nullptr) {
    if (surface != nullptr) DeleteObject(surface);
    return false;
  }
  // Pixels the icon does not touch must stay transparent, so the surface starts at 0.
  std::memset(bits, 0, size_t(il.cx) * size_t(il.cy) * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, surface);
  const BOOL drawn = DrawIconEx(dc, 0, 0, icon, il.cx, il.cy, 0, nullptr, 0x3);
  // The surface must be out of the DC before DeleteObject below, because GDI does not delete a
  // bitmap that is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  bool ok = false;
  PixelView view;
  if (drawn && GetBitmapView(surface, &view) && view.pixels != nullptr) {
    out->assign(size_t(il.cx) * size_t(il.cy), 0);
    for (int y = 0; y < il.cy && y < view.height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(view.pixels) +
                                                          size_t(y) * size_t(view.stride));
      std::memcpy(&(*out)[size_t(y) * size_t(il.cx)], row, size_t(std::min(il.cx, view.width)) * 4);
    }
    ok = true;
  }
  DeleteObject(surface);
  return ok;
}

// Puts a premultiplied pixel over a solid colour and gives an opaque one. The source already
// contains its alpha, so only the background is scaled: alpha 128, source 100 and background 200
// give 100 + 200 * 127 / 255 = 199.
uint32_t IlOver(uint32_t p, uint32_t backgroundRgb) {
  const uint32_t a = IlAlpha(p);
  if (a == 0xFF) return p;
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (p >> shift) & 0xFF;
    const uint32_t b = (backgroundRgb >> shift) & 0xFF;
    // The clamp keeps a channel larger than its alpha from spilling into the next channel.
    out |= std::min<uint32_t>(255, s + b * (255 - a) / 255) << shift;
  }
  return out;
}

uint32_t IlBlend(uint32_t p, uint32_t colourRgb, int percent) {
  const uint32_t a = IlAlpha(p);
  uint32_t out = p & 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t s = (p >> shift) & 0xFF;
    // The tint is scaled by the pixel's alpha so the result stays premultiplied and a transparent
    // pixel stays 0. With alpha 128, a tint of 200 becomes 100; mixed at 50 percent with a source
    // of 60 it gives 80.
    const uint32_t c = ((colourRgb >> shift) & 0xFF) * a / 255;
    out |= ((s * uint32_t(100 - percent) + c * uint32_t(percent)) / 100) << shift;
  }
  return out;
}

bool IlPaint(HDC dc, int x, int y, int width, int height, const Pixels& pixels) {
  BITMAPINFO info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP surface = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (surface == nullptr || bits == nullptr) {
    if (surface != nullptr) DeleteObject(surface);
    return false;
  }
  PixelView view;
  if (GetBitmapView(surface, &view) && view.pixels != nullptr) {
    for (int row = 0; row < height && row < view.height; ++row) {
      std::memcpy(reinterpret_cast<uint8_t*>(view.pixels) + size_t(row) * size_t(view.stride),
                  &pixels[size_t(row) * size_t(width)], size_t(width) * 4);
    }
  }
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, surface);
  BLENDFUNCTION blend;
  // The alpha of each pixel drives the blend, which expects premultiplied colour; pixels of 0
  // leave the target unchanged.
  blend.AlphaFormat = AC_SRC_ALPHA;
  const BOOL ok = AlphaBlend(dc, x, y, width, height, source, 0, 0, width, height, blend);
  SelectObject(source, old);
  DeleteDC(source);
  DeleteObject(surface);
  return ok != 0;
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  // The upper bound keeps an image at 64 MiB or less, so the size products stay well within range.
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) {
    SetLastError(DWORD(ERROR_INVALID_PARAMETER));
    return nullptr;
  }
  try {
    auto data = std::make_unique<ImageListData>();
    data->cx = cx;
    data->cy = cy;
    data->flags = flags;
    data->grow = std::max(1, grow);
    // The initial count only reserves room, and the list still starts empty. The clamp stops a
    // huge or negative count from driving the allocation.
    data->images.reserve(size_t(std::clamp(initial, 0, 1024)));
    std::lock_guard g(g_imageListLock);
    for (size_t i = 0; i < g_imageLists.size(); ++i) {
      // A freed slot is used again with the generation ImageList_Destroy left in it, so handles to
      // its former list do not match.
      if (!g_imageLists[i].data) {
        g_imageLists[i].data = std::move(data);
        return IlHandle(i, g_imageLists[i].generation);
      }
    }
    g_imageLists.push_back(ImageListSlot{std::move(data), 1});
    return IlHandle(g_imageLists.size() - 1, 1);
  } catch (const std::bad_alloc&) {
    SetLastError(DWORD(ERROR_NOT_ENOUGH_MEMORY));
    return nullptr;
  }
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  std::lock_guard g(g_imageListLock);
  if (IlFind(list) == nullptr) {
    SetLastError(DWORD(ERROR_INVALID_HANDLE));
    return FALSE_;
  }
  // IlFind has just checked that the low half is neither 0 nor past the table, so taking 1 off
  // gives a valid index.
  ImageListSlot& slot = g_imageLists[size_t((uint64_t(reinterpret_cast<uintptr_t>(list)) & 0xFFFFFFFFu) - 1)];
  slot.data.reset();
  // Makes remaining copies of the handle stale at once, also after the slot gets a new list.
  ++slot.generation;
  return TRUE_;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  return IlWith(list, -1, [&](ImageListData& il) {
    std::vector<Pixels> images;
    if (!IlReadStrip(il, image, &images)) return -1;
    // Alpha is settled before the mask is applied; the other way round, pixels the mask had
    // cleared could be made opaque black again.
    for (Pixels& p : images) IlSettleAlpha(il, p);
    IlApplyMask(il, mask, images);
    return IlAppend(il, std::move(images));
  });
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour) {
  return IlWith(list, -1, [&](ImageListData& il) {
    std::vector<Pixels> images;
    if (!IlReadStrip(il, image, &images)) return -1;
    const uint32_t key = IlPixelRgb(maskColour);
    for (Pixels& pixels : images) {
      for (uint32_t& p : pixels) {
        // The key is compared without the alpha byte. In a list without ILC_MASK the key colour is
        // an ordinary colour and stays visible. Either way the bitmap's own alpha is discarded.
        if ((il.flags & ILC_MASK) && IlRgb(p) == key) {
          p = 0;
        } else {
          p |= 0xFF000000u;
        }
      }
    }
    return IlAppend(il, std::move(images));
  });
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  return IlWith(list, -1, [&](ImageListData& il) {
    if (index < -1 || index >= int(il.images.size())) return -1;
    Pixels pixels;
    if (!IlReadIcon(il, icon, &pixels)) return -1;
    // -1 appends; other indexes must name an existing image. The icon is read before the list is
    // touched, so a failed read changes nothing.
    if (index == -1) {
      il.images.push_back(std::move(pixels));
      return int(il.images.size()) - 1;
    }
    il.images[size_t(index)] = std::move(pixels);
    return index;
  });
}

BOOL ImageList_Replace(HIMAGELIST list, int index, HBITMAP image, HBITMAP mask) {
  return IlWith(list, FALSE_, [&](ImageListData& il) {
    if (index < 0 || index >= int(il.images.size())) return FALSE_;
    std::vector<Pixels> images;
    if (!IlReadStrip(il, image, &images)) return FALSE_;
    // Only the first cell of the strip is used. IlReadStrip gives at least one image on success,
    // so `images[0]` exists.
    images.resize(1);
    IlSettleAlpha(il, images[0]);
    IlApplyMask(il, mask, images);
    il.images[size_t(index)] = std::move(images[0]);
    return TRUE_;
  });
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  return IlWith(list, FALSE_, [&](ImageListData& il) {
    if (index == -1) {
      il.images.clear();
      return TRUE_;
    }
    if (index < 0 || index >= int(il.images.size())) return FALSE_;
    // Later images move down by one, so indexes the caller holds past this one change meaning.
    il.images.erase(il.images.begin() + index);
    return TRUE_;
  });
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return IlWith(list, 0, [](ImageListData& il) { return int(il.images.size()); });
}

BOOL ImageList_SetImageCount(HIMAGELIST list, UINT count) {
  return IlWith(list, FALSE_, [&](ImageListData& il) {
    if (count > 65536) return FALSE_;
    // Shrinking drops images from the end; growing adds fully transparent ones, to be filled with
    // ImageList_Replace or ImageList_ReplaceIcon.
    il.images.resize(count, Pixels(size_t(il.cx) * size_t(il.cy), 0));
    return TRUE_;
  });
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  return IlWith(list, FALSE_, [&](ImageListData& il) {
    if (cx == nullptr || cy == nullptr) return FALSE_;
    *cx = il.cx;
    *cy = il.cy;
    return TRUE_;
  });
}

BOOL ImageList_SetIconSize(HIMAGELIST list, int cx, int cy) {
  return IlWith(list, FALSE_, [&](ImageListData& il) {
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return FALSE_;
    il.cx = cx;
    il.cy = cy;
    // The stored images have the old dimensions and would be indexed wrongly with the new `cx`, so
    // they are dropped, even when the size is the same.
    il.images.clear();
    return TRUE_;
  });
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour) {
  return IlWith(list, CLR_NONE, [&](ImageListData& il) {
    const COLORREF old = il.background;
    // The colour is applied when drawing and does not alter stored pixels, so it can be changed at
    // any time.
    il.background = colour;
    return old;
  });
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  return IlWith(list, CLR_NONE, [](ImageListData& il) { return il.background; });
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  // Zero width and height ask for the full image, and CLR_DEFAULT selects the list's own
  // background and the highlight colour as tint.
  return ImageList_DrawEx(list, index, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int width, int height, COLORREF background,
                      COLORREF foreground, UINT style) {
  Pixels pixels;
  int w = 0;
  int h = 0;
  const BOOL found = IlWith(list, FALSE_, [&](ImageListData& il) {
    if (index < 0 || index >= int(il.images.size())) return FALSE_;
    // A requested size can only crop, never stretch: asking for 32 of a 16-wide image draws 16.
    // The part kept is the top left.
    w = width > 0 ? std::min(width, il.cx) : il.cx;
    h = height > 0 ? std::min(height, il.cy) : il.cy;
    const Pixels& image = il.images[size_t(index)];
    pixels.resize(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
      std::memcpy(&pixels[size_t(row) * size_t(w)], &image[size_t(row) * size_t(il.cx)], size_t(w) * 4);
    }
    // Resolved under the lock, because the background belongs to the list.
    if (background == CLR_DEFAULT) background = il.background;
    return TRUE_;
  });
  if (!found || dc == nullptr) return FALSE_;
  try {
    if (style & ILD_MASK) {
      // Draws the mask's shape from alpha: at least half opaque becomes black, the rest white, and
      // both are opaque so the whole cell is painted.
      for (uint32_t& p : pixels) p = IlAlpha(p) >= 0x80 ? 0xFF000000u : 0xFFFFFFFFu;
    } else {
      // The background is laid under the image before tinting, so a blend also tints the filled
      // area. With CLR_NONE the image keeps its alpha and the DC shows through.
      if (!(style & ILD_TRANSPARENT) && background != CLR_NONE) {
        const uint32_t rgb = IlPixelRgb(background);
        for (uint32_t& p : pixels) p = IlOver(p, rgb);
      }
      // If both blend flags are set, 50 percent wins.
      const int percent = (style & ILD_BLEND50) ? 50 : (style & ILD_BLEND25) ? 25 : 0;
      if (percent > 0) {
        const COLORREF tint =
            (foreground == CLR_DEFAULT || foreground == CLR_NONE) ? GetSysColor(COLOR_HIGHLIGHT) : foreground;
        const uint32_t rgb = IlPixelRgb(tint);
        for (uint32_t& p : pixels) p = IlBlend(p, rgb, percent);
      }
    }
    return IlPaint(dc, x, y, w, h, pixels) ? TRUE_ : FALSE_;
  } catch (const std::bad_alloc&) {
    SetLastError(DWORD(ERROR_NOT_ENOUGH_MEMORY));
    return FALSE_;
  }
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT) {
  Pixels pixels;
  int cx = 0;
  int cy = 0;
  const BOOL found = IlWith(list, FALSE_, [&](ImageListData& il) {
    if (index < 0 || index >= int(il.images.size())) return FALSE_;
    pixels = il.images[size_t(index)];
    cx = il.cx;
    cy = il.cy;
    return TRUE_;
  });
  if (!found) return nullptr;
  // Icons are made from straight alpha.
  for (uint32_t& p : pixels) {
    const uint32_t a = IlAlpha(p);
    // Alpha 0 and 0xFF read the same in both forms, and skipping 0 also avoids a division by zero.
    if (a == 0 || a == 0xFF) continue;
    uint32_t out = a << 24;
    for (int shift = 0; shift <= 16; shift += 8) {
      // Undoes the premultiplication: a stored 100 with alpha 128 becomes 100 * 255 / 128 = 199.
      out |= std::min<uint32_t>(255, ((p >> shift) & 0xFF) * 255 / a) << shift;
    }
    p = out;
  }
  return CreateIconFromBgra(cx, cy, pixels.data(), cx / 2, cy / 2);
}

HIMAGELIST ImageList_Duplicate(HIMAGELIST list) {
  ImageListData copy;
  const BOOL found = IlWith(list, FALSE_, [&](ImageListData& il) {
    // The copy is taken in a lock of its own, which is released before ImageList_Create takes the
    // same lock; nesting them would deadlock.
    copy = il;
    return TRUE_;
  });
  if (!found) return nullptr;
  HIMAGELIST out = ImageList_Create(copy.cx, copy.cy, copy.flags, 0, copy.grow);
  if (out == nullptr) return nullptr;
  IlWith(out, FALSE_, [&](ImageListData& il) {
    // Brings over the pixels and background too, so the two lists share nothing afterwards.
    il = std::move(copy);
    return TRUE_;
  });
  return out;
}

HIMAGELIST ImageList_LoadImageA(HINSTANCE module, const char* name, int cx, int grow, COLORREF mask, UINT type,
                                UINT flags) {
  if (type != IMAGE_BITMAP || cx <= 0) {
    SetLastError(DWORD(ERROR_INVALID_PARAMETER));
    return nullptr;
  }
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageA(module, name, IMAGE_BITMAP, 0, 0, flags));
  BITMAP info;
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof(info), &info) == 0 || info.bmHeight <= 0) {
    if (bitmap != nullptr) DeleteObject(bitmap);
    return nullptr;
  }
  // The bitmap's height sets the image height and `cx` cuts its width into images.
  const int count = std::max(1, int(info.bmWidth) / cx);
  HIMAGELIST list = ImageList_Create(cx, info.bmHeight, ILC_COLOR32 | (mask != CLR_NONE ? ILC_MASK : 0u), count, grow);
  int added = -1;
  if (list != nullptr && mask == CLR_NONE) {
    added = ImageList_Add(list, bitmap, nullptr);
  } else if (list != nullptr) {
    COLORREF key = mask;
    // CLR_DEFAULT takes the top left pixel as the transparent colour. The bitmap has to be in a DC
    // to be read, and leaves it again before it is deleted.
    if (key == CLR_DEFAULT) {
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = SelectObject(dc, bitmap);
      key = GetPixel(dc, 0, 0);
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    added = ImageList_AddMasked(list, bitmap, key);
  }
  // The list holds copies of the pixels, so the bitmap is no longer needed, whether adding worked
  // or not.
  DeleteObject(bitmap);
  // A list that got no images is destroyed, so the caller receives either a filled list or null.
  if (added < 0 && list != nullptr) {
    ImageList_Destroy(list);
    return nullptr;
  }
  return list;
}

}  // namespace platform::ui
