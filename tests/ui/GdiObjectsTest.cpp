// The handle table: stale and wrong-kind handles fail, stock objects stay, selected objects are not
// deleted, DCs keep and restore their state.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/ui/GdiTestSupport.h"

namespace {

using namespace gditest;

// Creates, selects, queries and deletes GDI objects, and reads success or refusal from the return
// values. Canvas supplies a memory DC whose bitmap is already selected, and that bitmap serves as
// an object in use. The deletion tests depend on order: a pen must leave both the current state
// and the saved states before DeleteObject accepts it. Later tests cover saved DC states, object
// descriptions, use from several threads, and a DC over pixels that the caller owns.
TEST(GdiObjects, AStaleHandleFailsEveryCall) {
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  ASSERT_NE(pen, nullptr);
  ASSERT_TRUE(DeleteObject(pen));
  // The slot is taken again by a new object; the old handle must not reach it.
  HPEN again = CreatePen(PS_SOLID, 1, RGB(4, 5, 6));
  ASSERT_NE(again, nullptr);
  // The two values must differ even when the slot is reused, or the calls below would reach the
  // new pen through the old handle.
  EXPECT_NE(again, pen);
  LOGPEN log;
  EXPECT_EQ(GetObjectA(pen, sizeof log, &log), 0);
  EXPECT_FALSE(DeleteObject(pen));
  Canvas c(4, 4);
  EXPECT_EQ(SelectObject(c.dc(), pen), nullptr);
  EXPECT_EQ(GetObjectA(again, sizeof log, &log), int(sizeof log));
  EXPECT_EQ(log.lopnColor, RGB(4, 5, 6));
  EXPECT_TRUE(DeleteObject(again));
}

TEST(GdiObjects, AWrongKindOrForgedHandleFails) {
  HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
  // A brush is not a DC, nor a bitmap for a memory DC.
  EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(brush), LOGPIXELSY), 0);
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(brush)));
  HDC dc = CreateCompatibleDC(nullptr);
  // A DC goes away through DeleteDC only; the OBJ_MEMDC answer below shows that this refusal left
  // it alive.
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(dc)));
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(uintptr_t(0x7777777777))), 0u);
  EXPECT_EQ(SelectObject(dc, reinterpret_cast<HGDIOBJ>(uintptr_t(12345))), nullptr);
  EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(dc)), DWORD(OBJ_MEMDC));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiObjects, StockObjectsAreNeverDeleted) {
  for (int stock : {WHITE_BRUSH, BLACK_PEN, NULL_BRUSH, DEFAULT_GUI_FONT, ANSI_VAR_FONT, SYSTEM_FONT}) {
    HGDIOBJ h = GetStockObject(stock);
    ASSERT_NE(h, nullptr) << stock;
    EXPECT_FALSE(DeleteObject(h)) << stock;
    EXPECT_EQ(GetStockObject(stock), h) << stock;
    EXPECT_NE(GetObjectType(h), 0u) << stock;
  }
  // A system colour brush is shared like a stock object, so deleting it is refused and it can
  // still be queried afterwards.
  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_FALSE(DeleteObject(face));
  LOGBRUSH lb;
  ASSERT_EQ(GetObjectA(face, sizeof lb, &lb), int(sizeof lb));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), RGB(10, 36, 106));
}

TEST(GdiObjects, ASelectedObjectIsNotDeleted) {
  Canvas c(4, 4);
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HGDIOBJ old = SelectObject(c.dc(), pen);
  EXPECT_FALSE(DeleteObject(pen));
  // The Canvas constructor selected this bitmap into its DC, so it counts as in use just like the
  // pen.
  EXPECT_FALSE(DeleteObject(c.bitmap()));
  // Still usable after the refused delete.
  EXPECT_TRUE(MoveToEx(c.dc(), 0, 0, nullptr));
  EXPECT_TRUE(LineTo(c.dc(), 3, 0));
  EXPECT_EQ(c.At(0, 0), RGB(0, 0, 0));
  // Kept by a saved state too.
  const int saved = SaveDC(c.dc());
  // The pen is now held by the saved state alone. Deleting it must still fail, because RestoreDC
  // selects it again.
  SelectObject(c.dc(), old);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_TRUE(RestoreDC(c.dc(), saved));
  EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_PEN), pen);
  // The restore used up the saved state, so swapping the old pen in removes the last hold and the
  // delete succeeds.
  SelectObject(c.dc(), old);
  EXPECT_TRUE(DeleteObject(pen));
}

TEST(GdiObjects, ABitmapBelongsToOneMemoryDcAtATime) {
  Canvas c(4, 4);
  HDC other = CreateCompatibleDC(nullptr);
  // The bitmap is still selected in the canvas's DC, so the second DC refuses it and keeps its
  // initial one.
  EXPECT_EQ(SelectObject(other, c.bitmap()), nullptr);
  // The 1x1 bitmap a new memory DC holds is shared.
  BITMAP bm;
  HBITMAP first = static_cast<HBITMAP>(GetCurrentObject(other, OBJ_BITMAP));
  ASSERT_EQ(GetObjectA(first, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmHeight, 1);
  EXPECT_TRUE(DeleteDC(other));
}

TEST(GdiObjects, SaveAndRestoreKeepColoursOriginAndClip) {
  Canvas c(8, 8);
  SetTextColor(c.dc(), RGB(1, 1, 1));
  const int one = SaveDC(c.dc());
  SetTextColor(c.dc(), RGB(2, 2, 2));
  SetViewportOrgEx(c.dc(), 3, 3, nullptr);
  IntersectClipRect(c.dc(), 0, 0, 2, 2);
  const int two = SaveDC(c.dc());
  EXPECT_EQ(two, one + 1);
  SetTextColor(c.dc(), RGB(3, 3, 3));
  // -1 names the most recent saved state, here `two`; state `one` stays available for the later
  // restore.
  EXPECT_TRUE(RestoreDC(c.dc(), -1));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(2, 2, 2));
  RECT box;
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  // The box comes back in logical coordinates: the clip covers pixels 3 to 5, and taking off the
  // origin of 3 gives 0 to 2 again.
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 2);
  EXPECT_TRUE(RestoreDC(c.dc(), one));
  EXPECT_EQ(GetTextColor(c.dc()), RGB(1, 1, 1));
  EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
  // State `one` was saved before the origin and the clip changed, so the box is the full 8 pixels
  // wide again.
  EXPECT_EQ(box.right, 8);
  EXPECT_FALSE(RestoreDC(c.dc(), one));  // gone with the restore
}

TEST(GdiObjects, GetObjectDescribesEachKind) {
  LOGFONTA lf;
  lf.lfHeight = -13;
  lf.lfWeight = FW_BOLD;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Tahoma");
  HFONT font = CreateFontIndirectA(&lf);
  LOGFONTA back;
  ASSERT_EQ(GetObjectA(font, sizeof back, &back), int(sizeof back));
  EXPECT_EQ(back.lfHeight, -13);
  EXPECT_STREQ(back.lfFaceName, "Tahoma");
  // A null buffer asks only for the size needed.
  EXPECT_EQ(GetObjectA(font, 0, nullptr), int(sizeof(LOGFONTA)));
  EXPECT_EQ(GetObjectA(font, 4, &back), 0);  // too small
  DeleteObject(font);

  BITMAPINFO info;
  info.bmiHeader.biWidth = 5;
  // A negative height asks for rows stored top-down; the bitmap still reports its height as 3.
  info.bmiHeader.biHeight = -3;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(dib, nullptr);
  BITMAP bm;
  ASSERT_EQ(GetObjectA(dib, sizeof bm, &bm), int(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  EXPECT_EQ(bm.bmBits, bits);
  DeleteObject(dib);
}

TEST(GdiObjects, DeviceCapsAreThoseOfA96DpiScreen) {
  Canvas c(1, 1);
  EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(c.dc(), BITSPIXEL), 32);
  EXPECT_EQ(GetDeviceCaps(c.dc(), HORZRES), 1280);
  EXPECT_EQ(GetDeviceCaps(c.dc(), VERTRES), 1024);
}

TEST(GdiObjects, ThreadsCreatingAndDeletingDoNotMeet) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 500; ++i) {
        // The colour carries the thread and the round, so a mixed-up slot shows in the check
        // below. The mask keeps green within a byte: round 300 gives 44.
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(t, i & 0xFF, 0));
        LOGPEN log;
        ASSERT_EQ(GetObjectA(pen, sizeof log, &log), int(sizeof log));
        ASSERT_EQ(log.lopnColor, RGB(t, i & 0xFF, 0));
        ASSERT_TRUE(DeleteObject(pen));
        // Another thread may already have taken the freed slot; the old handle must fail all the
        // same.
        ASSERT_EQ(GetObjectA(pen, sizeof log, &log), 0);
      }
    });
  // Destroying a thread that is still joinable ends the program, so each is joined before the
  // vector goes.
  for (std::thread& th : threads) th.join();
}

TEST(GdiObjects, ViewDcDrawsInsideItsClipAtItsOrigin) {
  std::vector<uint32_t> pixels(20 * 10, 0xFF000000u);
  PixelView view{pixels.data(), 20, 10, 20 * 4};
  HDC dc = CreateViewDc(view, POINT{5, 2}, RECT{5, 2, 15, 8});
  ASSERT_NE(dc, nullptr);
  // With the origin added this spans -95 to 105 by -98 to 102, more than the whole buffer, so only
  // the clip limits the fill.
  RECT all{-100, -100, 100, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 2 && y < 8;
      EXPECT_EQ(pixels[y * 20 + x], inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
    }
  EXPECT_EQ(SetPixel(dc, 0, 0, RGB(255, 0, 0)), RGB(255, 0, 0));
  // Logical (0,0) lands on pixel (5,2), index 45. Pixels are 0xAARRGGBB, so red is 0xFFFF0000.
  EXPECT_EQ(pixels[2 * 20 + 5], 0xFFFF0000u);
  PixelView back;
  EXPECT_TRUE(GetDcView(dc, &back));
  EXPECT_EQ(back.pixels, pixels.data());
  DeleteViewDc(dc);
  EXPECT_FALSE(GetDcView(dc, &back));
}

}  // namespace
