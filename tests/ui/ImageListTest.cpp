// Image lists: counts and indices, masks from bitmaps, colours and icons, drawing normal,
// transparent and blended, and handles that fail once destroyed.

#include "platform/ui/controls/ImageList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/SurfaceDc.h"

namespace listtest {
namespace {

using namespace platform;
using namespace platform::ui;

// Builds small bitmaps and icons from pixel arrays, puts them into image lists, and checks return
// values, counts and single pixels drawn on a Surface. The images mostly have one special corner
// pixel and a plain body, so reading one pixel of each tells whether a mask took effect. The
// surfaces are filled with green, which no image uses, so green in the result means that nothing
// was painted there. These constants are laid out as alpha, red, green, blue from the top byte
// down, unlike the COLORREF values made with RGB that GetPixel returns.
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;

// A strip of `count` 4x4 images: image k filled with colours[k], its top-left pixel magenta.
HBITMAP Strip(const std::vector<uint32_t>& colours) {
  // The images stand side by side: three colours give a bitmap 12 pixels wide and 4 high.
  const int w = 4 * int(colours.size());
  std::vector<uint32_t> pixels(size_t(w) * 4);
  for (int y = 0; y < 4; ++y) {
    // x / 4 picks the image and x % 4 the column within it. In the top row, x = 4 is the magenta
    // corner of image 1 and x = 5 its first pixel of plain colour.
    for (int x = 0; x < w; ++x) pixels[size_t(y * w + x)] = (x % 4 == 0 && y == 0) ? kMagenta : colours[size_t(x / 4)];
  }
  return CreateBitmapFromBgra(w, 4, pixels.data());
}

// A memory DC on a 12x12 bitmap filled with `fill`.
class Surface {
 public:
  explicit Surface(COLORREF fill) {
    m_Dc = CreateCompatibleDC(nullptr);
    m_Bitmap = CreateCompatibleBitmap(m_Dc, 12, 12);
    // Keeps the bitmap the DC came with, because the destructor has to put it back.
    m_Old = SelectObject(m_Dc, m_Bitmap);
    RECT all = {0, 0, 12, 12};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(m_Dc, &all, brush);
    DeleteObject(brush);
  }
  ~Surface() {
    // The order matters: the bitmap must be out of the DC before it is deleted, and the DC goes
    // last.
    SelectObject(m_Dc, m_Old);
    DeleteObject(m_Bitmap);
    DeleteDC(m_Dc);
  }
  HDC dc() const { return m_Dc; }
  COLORREF At(int x, int y) const { return GetPixel(m_Dc, x, y); }

 private:
  HDC m_Dc = nullptr;
  HBITMAP m_Bitmap = nullptr;
  HGDIOBJ m_Old = nullptr;
};

TEST(ImageListTest, AddsStripsAndCountsImages) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 2, 2);
  ASSERT_NE(list, nullptr);
  HBITMAP strip = Strip({kRed, kBlue, kWhite});
  EXPECT_EQ(ImageList_Add(list, strip, nullptr), 0);
  // Adding returns the index of the first new image. The strip holds three, so the first call
  // gives 0 and this one 3.
  EXPECT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 3);
  EXPECT_EQ(ImageList_GetImageCount(list), 6);
  int cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
  EXPECT_EQ(cx, 4);
  EXPECT_EQ(cy, 4);
  EXPECT_TRUE(ImageList_Remove(list, 1));
  EXPECT_EQ(ImageList_GetImageCount(list), 5);
  // Five images are left, so index 9 is out of range and the count must not change.
  EXPECT_FALSE(ImageList_Remove(list, 9));
  EXPECT_TRUE(ImageList_SetImageCount(list, 8));
  EXPECT_EQ(ImageList_GetImageCount(list), 8);
  EXPECT_TRUE(ImageList_SetImageCount(list, 2));
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  // The copy is taken at two images and must keep them when the original is emptied below.
  HIMAGELIST copy = ImageList_Duplicate(list);
  ASSERT_NE(copy, nullptr);
  // An index of -1 removes all the images but leaves the list itself usable.
  EXPECT_TRUE(ImageList_Remove(list, -1));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  EXPECT_EQ(ImageList_GetImageCount(copy), 2);
  EXPECT_TRUE(ImageList_Destroy(copy));
  EXPECT_TRUE(ImageList_Destroy(list));
  DeleteObject(strip);
}

TEST(ImageListTest, DestroyedOrForgedHandlesFailEveryCall) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);
  HBITMAP strip = Strip({kRed});
  ASSERT_EQ(ImageList_Add(list, strip, nullptr), 0);
  ASSERT_TRUE(ImageList_Destroy(list));
  // If the new list takes the place of the destroyed one, the old handle must still not reach it.
  HIMAGELIST next = ImageList_Create(4, 4, ILC_COLOR32, 1, 1);  // may reuse the slot
  Surface surface(RGB(0, 255, 0));
  const HIMAGELIST forged = reinterpret_cast<HIMAGELIST>(uintptr_t(0x12345678));
  for (HIMAGELIST stale : {list, forged, static_cast<HIMAGELIST>(nullptr)}) {
    // The way to report failure differs from call to call: -1, 0, FALSE, CLR_NONE or a null
    // handle.
    EXPECT_EQ(ImageList_Add(stale, strip, nullptr), -1);
    EXPECT_EQ(ImageList_GetImageCount(stale), 0);
    EXPECT_FALSE(ImageList_Remove(stale, -1));
    EXPECT_FALSE(ImageList_Draw(stale, 0, surface.dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(ImageList_SetBkColor(stale, RGB(1, 2, 3)), CLR_NONE);
    EXPECT_EQ(ImageList_GetIcon(stale, 0, 0), nullptr);
    EXPECT_EQ(ImageList_Duplicate(stale), nullptr);
    EXPECT_FALSE(ImageList_Destroy(stale));
  }
  // An image added through the old handle would show up in this count.
  EXPECT_EQ(ImageList_GetImageCount(next), 0);
  EXPECT_TRUE(ImageList_Destroy(next));
  DeleteObject(strip);
}

TEST(ImageListTest, DrawsMaskedPixelsTransparentOrInTheBackgroundColour) {
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
  HBITMAP strip = Strip({kRed, kBlue});
  ASSERT_EQ(ImageList_AddMasked(list, strip, RGB(255, 0, 255)), 0);
  struct Case {
    const char* name;
    int index;
    UINT style;
    COLORREF background;
    COLORREF corner;  // the masked pixel
    COLORREF body;
  };
  const Case cases[] = {
      {"transparent", 0, ILD_TRANSPARENT, RGB(0, 0, 0), RGB(0, 255, 0), RGB(255, 0, 0)},
      {"normal without background", 1, ILD_NORMAL, CLR_NONE, RGB(0, 255, 0), RGB(0, 0, 255)},
      {"normal on a background", 1, ILD_NORMAL, RGB(255, 255, 0), RGB(255, 255, 0), RGB(0, 0, 255)},
      {"mask", 0, ILD_MASK, CLR_NONE, RGB(255, 255, 255), RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface surface(RGB(0, 255, 0));
    // The list is shared by all the cases, so each one sets its background colour afresh.
    ImageList_SetBkColor(list, c.background);
    ASSERT_TRUE(ImageList_Draw(list, c.index, surface.dc(), 4, 4, c.style));
    EXPECT_EQ(surface.At(4, 4), c.corner);
    EXPECT_EQ(surface.At(6, 6), c.body);
    // The image covers 4 to 7 in both directions, which makes (8, 8) the first pixel past its
    // lower right corner.
    EXPECT_EQ(surface.At(8, 8), RGB(0, 255, 0));  // nothing outside the image
  }
  // Selected blends half-way to the highlight colour.
  Surface surface(RGB(0, 255, 0));
  ImageList_SetBkColor(list, CLR_NONE);
  // Zero width and height mean the image's own size. Half of red and half of blue give about 127
  // each, and a green of 0 shows that the blend is with the given colour and not with the surface.
  ASSERT_TRUE(ImageList_DrawEx(list, 0, surface.dc(), 0, 0, 0, 0, CLR_NONE, RGB(0, 0, 255), ILD_SELECTED));
  const COLORREF blended = surface.At(2, 2);
  EXPECT_NEAR(GetRValue(blended), 127, 2);
  EXPECT_NEAR(GetBValue(blended), 127, 2);
  EXPECT_EQ(GetGValue(blended), 0);
  EXPECT_FALSE(ImageList_Draw(list, 5, surface.dc(), 0, 0, ILD_NORMAL));
  ImageList_Destroy(list);
  DeleteObject(strip);
}

TEST(ImageListTest, MaskBitmapMarksTransparentPixelsOnlyWithIlcMask) {
  std::vector<uint32_t> maskPixels(16, kBlack);
  // Index 5 is y * 4 + x with both at 1. The pixel lies in the blue body, away from the strip's
  // magenta corner, so only this mask can make it transparent.
  maskPixels[5] = kWhite;  // (1, 1) transparent
  HBITMAP mask = CreateBitmapFromBgra(4, 4, maskPixels.data());
  HBITMAP strip = Strip({kBlue});
  for (const UINT flags : {UINT(ILC_COLOR32 | ILC_MASK), UINT(ILC_COLOR24)}) {
    SCOPED_TRACE(flags);
    HIMAGELIST list = ImageList_Create(4, 4, flags, 1, 1);
    ASSERT_EQ(ImageList_Add(list, strip, mask), 0);
    Surface surface(RGB(0, 255, 0));
    ImageList_Draw(list, 0, surface.dc(), 0, 0, ILD_TRANSPARENT);
    // Without ILC_MASK the same mask bitmap has no effect and the pixel stays blue.
    EXPECT_EQ(surface.At(1, 1), (flags & ILC_MASK) ? RGB(0, 255, 0) : RGB(0, 0, 255));
    EXPECT_EQ(surface.At(2, 2), RGB(0, 0, 255));
    ImageList_Destroy(list);
  }
  DeleteObject(mask);
  DeleteObject(strip);
}

TEST(ImageListTest, IconsGoInAndComeBackOut) {
  std::vector<uint32_t> pixels(16, kRed);
  pixels[0] = 0;  // transparent corner
  HICON icon = CreateIconFromBgra(4, 4, pixels.data(), 0, 0);
  ASSERT_NE(icon, nullptr);
  HIMAGELIST list = ImageList_Create(4, 4, ILC_COLOR32 | ILC_MASK, 1, 1);
  EXPECT_EQ(ImageList_AddIcon(list, icon), 0);
  // Replacing returns the index that was replaced; index 3 does not exist in a list of one image,
  // so the next call gives -1.
  EXPECT_EQ(ImageList_ReplaceIcon(list, 0, icon), 0);
  EXPECT_EQ(ImageList_ReplaceIcon(list, 3, icon), -1);
  // The icon handed out is a separate object, which the test destroys in addition to its own.
  HICON back = ImageList_GetIcon(list, 0, ILD_NORMAL);
  ASSERT_NE(back, nullptr);
  Surface surface(RGB(0, 255, 0));
  ASSERT_TRUE(DrawIconEx(surface.dc(), 0, 0, back, 4, 4, 0, nullptr, DI_NORMAL));
  // The corner still shows the surface, so transparency has survived the way into the list and out
  // again.
  EXPECT_EQ(surface.At(0, 0), RGB(0, 255, 0));
  EXPECT_EQ(surface.At(2, 2), RGB(255, 0, 0));
  DestroyIcon(back);
  DestroyIcon(icon);
  ImageList_Destroy(list);
}

TEST(ImageListTest, LoadsAModuleBitmapCutIntoImages) {
  HINSTANCE module = RegisterModule("ImageListTest");
  ImageResource strip;
  strip.width = 12;
  strip.height = 4;
  for (int y = 0; y < 4; ++y) {
    // Only the very first pixel is magenta. Image 0 is red, images 1 and 2 are blue.
    for (int x = 0; x < 12; ++x) strip.pixels.push_back(x == 0 && y == 0 ? kMagenta : (x < 4 ? kRed : kBlue));
  }
  AddBitmap(module, "STRIP", strip);
  struct Case {
    const char* name;
    COLORREF mask;
    COLORREF corner;
  };
  const Case cases[] = {
      {"no mask", CLR_NONE, RGB(255, 0, 255)},
      {"mask colour", RGB(255, 0, 255), RGB(0, 255, 0)},
      {"top-left pixel", CLR_DEFAULT, RGB(0, 255, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The image width of 4 cuts the 12-pixel bitmap into three. With CLR_DEFAULT the mask colour
    // is read from the bitmap's top-left pixel, so that case must match the one naming magenta
    // outright.
    HIMAGELIST list = ImageList_LoadImageA(module, "STRIP", 4, 0, c.mask, IMAGE_BITMAP, 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list), 3);
    Surface surface(RGB(0, 255, 0));
    ASSERT_TRUE(ImageList_Draw(list, 0, surface.dc(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(surface.At(0, 0), c.corner);
    EXPECT_EQ(surface.At(2, 2), RGB(255, 0, 0));
    // Drawn over image 0 on the same surface, so the blue read below also shows that the red was
    // replaced.
    ASSERT_TRUE(ImageList_Draw(list, 2, surface.dc(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(surface.At(2, 2), RGB(0, 0, 255));
    ImageList_Destroy(list);
  }
  EXPECT_EQ(ImageList_LoadImageA(module, "MISSING", 4, 0, CLR_NONE, IMAGE_BITMAP, 0), nullptr);
  // A width of 0 gives no way to cut the bitmap, so loading fails just as it does for a name that
  // is not there.
  EXPECT_EQ(ImageList_LoadImageA(module, "STRIP", 0, 0, CLR_NONE, IMAGE_BITMAP, 0), nullptr);
}

}  // namespace
}  // namespace listtest
