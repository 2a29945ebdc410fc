// Painting: WM_PAINT when the queue is empty, BeginPaint on the window's part of its top-level
// window's pixels, clipping to the window and around children, the class brush, the frame, and
// the render to PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/gdi/SurfaceDc.h"
#include "platform/ui/window/Render.h"
#include "tests/ui/WindowTestSupport.h"

namespace {

using namespace uitest;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

uint32_t Pixel(COLORREF c) {
  return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}

// Paints its client area in the colour of its user data, and a red square at (2,3)-(12,13).
LRESULT PaintingProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    MessageLog::Get().Add(w, m, wp, lp);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    RECT client;
    GetClientRect(w, &client);
    HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(GetWindowLongPtrA(w, GWLP_USERDATA)));
    FillRect(dc, &client, fill);
    DeleteObject(fill);
    RECT square{2, 3, 12, 13};
    HBRUSH red = CreateSolidBrush(kRed);
    FillRect(dc, &square, red);
    DeleteObject(red);
    EndPaint(w, &ps);
    return 0;
  }
  return LoggingProc(w, m, wp, lp);
}

const char* PaintingClass() {
  static const char* name = [] {
    WNDCLASSEXA wc;
    wc.lpfnWndProc = PaintingProc;
    wc.lpszClassName = "UiTestPainting";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_3DFACE + 1));
    RegisterClassExA(&wc);
    return "UiTestPainting";
  }();
  return name;
}

HWND Painter(HWND parent, COLORREF colour, DWORD style, int x, int y, int width, int height) {
  const DWORD kind = parent ? WS_CHILD : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  HWND w = CreateWindowExA(0, PaintingClass(), "Paint", kind | style, x, y, width, height, parent,
                           parent ? reinterpret_cast<HMENU>(uintptr_t(1)) : nullptr, nullptr, nullptr);
  SetWindowLongPtrA(w, GWLP_USERDATA, LONG_PTR(colour));
  return w;
}

class WindowPaintTest : public testing::Test {
 protected:
  void SetUp() override {
    MessageLog::Get().Clear();
    m_Png = (std::filesystem::temp_directory_path() /
             ("ui-paint-" + std::to_string(::getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".png"))
                .string();
  }
  void TearDown() override { std::filesystem::remove(m_Png); }

  // The window's pixels as rendered to PNG.
  std::vector<uint32_t> Render(HWND top, int* width, int* height) {
    EXPECT_TRUE(RenderWindowPng(top, m_Png.c_str()));
    std::vector<uint32_t> pixels;
    EXPECT_TRUE(ReadPngPixels(m_Png.c_str(), &pixels, width, height));
    return pixels;
  }

  std::string m_Png;
};

// Where a window's client point lies in its top-level window's pixels.
POINT InTopLevel(HWND top, HWND w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(w, &p);
  RECT r;
  GetWindowRect(top, &r);
  return POINT{p.x - r.left, p.y - r.top};
}

TEST_F(WindowPaintTest, ARectanglePaintedThroughBeginPaintLandsInThePngAtItsPlace) {
  const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 40, 30, 200, 150);
  const HWND child = Painter(top, kGreen, WS_VISIBLE, 20, 10, 50, 40);
  // Nothing is painted until the thread reads its queue: then WM_PAINT, parent first.
  Pump();
  const auto paints = MessageLog::Get().Of(WM_PAINT);
  ASSERT_GE(paints.size(), 2u);
  EXPECT_EQ(paints[0].window, top);
  int width = 0;
  int height = 0;
  const auto px = Render(top, &width, &height);
  ASSERT_EQ(width, 200);
  ASSERT_EQ(height, 150);
  auto at = [&](POINT p) { return px[size_t(p.y) * size_t(width) + size_t(p.x)]; };
  // The child's red square, and its green around it.
  EXPECT_EQ(at(InTopLevel(top, child, 2, 3)), Pixel(kRed));
  EXPECT_EQ(at(InTopLevel(top, child, 11, 12)), Pixel(kRed));
  EXPECT_EQ(at(InTopLevel(top, child, 12, 13)), Pixel(kGreen));
  EXPECT_EQ(at(InTopLevel(top, child, 1, 3)), Pixel(kGreen));
  EXPECT_EQ(at(InTopLevel(top, child, 49, 39)), Pixel(kGreen));
  // The parent's blue beside the child, its own square at its own origin.
  EXPECT_EQ(at(InTopLevel(top, child, 50, 39)), Pixel(kBlue));
  EXPECT_EQ(at(InTopLevel(top, top, 5, 5)), Pixel(kRed));
  EXPECT_EQ(at(InTopLevel(top, top, 150, 100)), Pixel(kBlue));
  // The frame: the active caption's colour above the client area.
  EXPECT_EQ(at(POINT{100, 10}), Pixel(GetSysColor(COLOR_ACTIVECAPTION)));
  DestroyWindow(top);
}

TEST_F(WindowPaintTest, AWindowMadeAfterOthersWentShowsNoneOfTheirPixels) {
  // A window shown, painted, resized and gone, then one of its size that is never shown: the new
  // window's pixels are black, of its own size.
  for (const auto& [w, h] : {std::pair{200, 150}, std::pair{180, 120}, std::pair{200, 150}, std::pair{120, 90}}) {
    const HWND shown = Painter(nullptr, kGreen, WS_VISIBLE, 40, 30, w - 10, h - 10);
    Pump();
    SetWindowPos(shown, nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER);
    Pump();
    int width = 0;
    int height = 0;
    const auto painted = Render(shown, &width, &height);
    ASSERT_EQ(width, w);
    EXPECT_EQ(painted[size_t(height / 2) * size_t(width) + size_t(width / 2)], Pixel(kGreen));
    DestroyWindow(shown);

    const HWND hidden = Painter(nullptr, kBlue, 0, 40, 30, w, h);
    const auto px = Render(hidden, &width, &height);
    ASSERT_EQ(width, w);
    ASSERT_EQ(height, h);
    ASSERT_EQ(px.size(), size_t(w) * size_t(h));
    EXPECT_EQ(std::count(px.begin(), px.end(), 0xFF000000u), std::ptrdiff_t(px.size())) << w << "x" << h;
    DestroyWindow(hidden);
  }
}

// A hidden window (a program's panel that may never be shown) holds no pixels: they are made black
// when the window is first drawn on or shown, and show what was painted.
TEST_F(WindowPaintTest, AHiddenWindowMakesItsPixelsOnlyWhenDrawnOnOrShown) {
  const uint64_t before = WindowPixelsMade();
  const HWND top = Painter(nullptr, kBlue, 0, 40, 30, 200, 150);
  Painter(top, kGreen, WS_VISIBLE, 20, 10, 50, 40);
  SetWindowPos(top, nullptr, 0, 0, 220, 160, SWP_NOMOVE | SWP_NOZORDER);
  DialogTemplate panel;
  panel.caption = "Hidden";
  panel.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_3DLOOK;
  panel.rect = RECT{0, 0, 200, 100};
  for (const auto& [cls, id] : {std::pair{"STATIC", 11}, std::pair{"BUTTON", 12}, std::pair{"COMBOBOX", 13}}) {
    DialogItem item;
    item.className = cls;
    item.text = "Text";
    item.id = id;
    item.rect = RECT{10, 10 + 20 * (id - 11), 100, 22 + 20 * (id - 11)};
    item.style = WS_CHILD | WS_VISIBLE | (id == 13 ? DWORD(CBS_DROPDOWNLIST) : DWORD(0));
    panel.items.push_back(item);
  }
  const HWND dialog = CreateDialogIndirectParamA(nullptr, panel, nullptr, nullptr, 0);
  ASSERT_NE(dialog, nullptr);
  SetDlgItemTextA(dialog, 11, "Changed");
  Pump();
  EXPECT_EQ(WindowPixelsMade(), before);

  ShowWindow(top, SW_SHOWNA);
  Pump();
  EXPECT_EQ(WindowPixelsMade(), before + 1);
  int width = 0;
  int height = 0;
  const auto px = Render(top, &width, &height);
  ASSERT_EQ(width, 220);
  ASSERT_EQ(height, 160);
  EXPECT_EQ(px[size_t(InTopLevel(top, top, 150, 100).y) * size_t(width) + size_t(InTopLevel(top, top, 150, 100).x)],
            Pixel(kBlue));

  // A DC on the hidden dialog draws on pixels made for it, black around what it drew.
  HDC dc = GetDC(dialog);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowPixelsMade(), before + 2);
  RECT square{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &square, red);
  DeleteObject(red);
  ReleaseDC(dialog, dc);
  const POINT origin = InTopLevel(dialog, dialog, 0, 0);
  const auto drawn = Render(dialog, &width, &height);
  EXPECT_EQ(drawn[size_t(origin.y) * size_t(width) + size_t(origin.x)], Pixel(kRed));
  EXPECT_EQ(WindowPixelsMade(), before + 2);
  DestroyWindow(dialog);
  DestroyWindow(top);
}

TEST_F(WindowPaintTest, AParentThatClipsChildrenLeavesThemAlone) {
  const HWND top = Painter(nullptr, kBlue, WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 150);
  const HWND child = Painter(top, kGreen, WS_VISIBLE, 60, 50, 50, 40);
  Pump();
  // Only the parent repaints, in another colour; the child keeps its pixels.
  SetWindowLongPtrA(top, GWLP_USERDATA, LONG_PTR(kRed));
  MessageLog::Get().Clear();
  InvalidateRect(top, nullptr, TRUE_);
  Pump();
  const auto paints = MessageLog::Get().Of(WM_PAINT);
  ASSERT_EQ(paints.size(), 1u);
  EXPECT_EQ(paints[0].window, top);
  int width = 0;
  int height = 0;
  const auto px = Render(top, &width, &height);
  auto at = [&](POINT p) { return px[size_t(p.y) * size_t(width) + size_t(p.x)]; };
  EXPECT_EQ(at(InTopLevel(top, child, 30, 30)), Pixel(kGreen));
  EXPECT_EQ(at(InTopLevel(top, top, 150, 120)), Pixel(kRed));
  DestroyWindow(top);
}

TEST_F(WindowPaintTest, AParentThatDoesNotClipChildrenHasThemPaintAgainOnTop) {
  const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 0, 0, 200, 150);
  const HWND child = Painter(top, kGreen, WS_VISIBLE, 60, 50, 50, 40);
  Pump();
  MessageLog::Get().Clear();
  InvalidateRect(top, nullptr, TRUE_);
  Pump();
  const auto paints = MessageLog::Get().Only({WM_PAINT});
  const std::vector<std::pair<HWND, UINT>> expected = {{top, WM_PAINT}, {child, WM_PAINT}};
  EXPECT_EQ(paints, expected);
  int width = 0;
  int height = 0;
  const auto px = Render(top, &width, &height);
  auto at = [&](POINT p) { return px[size_t(p.y) * size_t(width) + size_t(p.x)]; };
  EXPECT_EQ(at(InTopLevel(top, child, 30, 30)), Pixel(kGreen));
  DestroyWindow(top);
}

// Headless, nothing shows a window: it paints as it goes but draws nothing until its pixels are
// first asked for; then all of it paints again, parent first, before the DC that asks is handed out.
TEST_F(WindowPaintTest, AHeadlessWindowPaintsAllOfItselfWhenItsPixelsAreFirstAskedFor) {
  const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 40, 30, 200, 150);
  const HWND child = Painter(top, kGreen, WS_VISIBLE, 20, 10, 50, 40);
  Pump();
  const std::vector<std::pair<HWND, UINT>> expected = {{top, WM_PAINT}, {child, WM_PAINT}};
  EXPECT_EQ(MessageLog::Get().Only({WM_PAINT}), expected);
  MessageLog::Get().Clear();
  HDC dc = GetDC(child);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(MessageLog::Get().Only({WM_PAINT}), expected);
  EXPECT_EQ(GetPixel(dc, 2, 3), kRed);
  EXPECT_EQ(GetPixel(dc, 30, 30), kGreen);
  ReleaseDC(child, dc);
  // Once looked at, it draws as it goes.
  MessageLog::Get().Clear();
  dc = GetDC(top);
  EXPECT_TRUE(MessageLog::Get().Of(WM_PAINT).empty());
  ReleaseDC(top, dc);
  SetWindowLongPtrA(child, GWLP_USERDATA, LONG_PTR(kBlue));
  InvalidateRect(child, nullptr, TRUE_);
  Pump();
  dc = GetDC(child);
  EXPECT_TRUE(MessageLog::Get().Only({WM_PAINT}) == (std::vector<std::pair<HWND, UINT>>{{child, WM_PAINT}}));
  EXPECT_EQ(GetPixel(dc, 30, 30), kBlue);
  ReleaseDC(child, dc);
  DestroyWindow(top);
}

// Whatever happened to a window before its pixels were asked for, they are those it has when it
// paints as it goes, read as a PNG or through a DC.
TEST_F(WindowPaintTest, AHeadlessWindowThatHeldItsPaintingShowsWhatPaintingAsItGoesShows) {
  struct Case {
    const char* name;
    std::function<HWND()> make;       // the top-level window, shown
    std::function<void(HWND)> later;  // what happens to it after the first pump
  };
  const auto sampleDialog = [] {
    DialogTemplate t;
    t.caption = "Held";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME | WS_VISIBLE;
    t.rect = RECT{0, 0, 200, 100};
    const struct {
      const char* cls;
      const char* text;
      int id;
      DWORD style;
    } items[] = {{"STATIC", "Some text\nover two lines", 11, SS_LEFT},
                 {"BUTTON", "&Check me", 12, DWORD(BS_AUTOCHECKBOX | WS_TABSTOP)},
                 {"BUTTON", "OK", IDOK, DWORD(BS_DEFPUSHBUTTON | WS_TABSTOP)}};
    int top = 10;
    for (const auto& i : items) {
      DialogItem item;
      item.className = i.cls;
      item.text = i.text;
      item.id = i.id;
      item.rect = RECT{10, top, 150, top + 20};
      top += 25;
      item.style = WS_CHILD | WS_VISIBLE | i.style;
      t.items.push_back(item);
    }
    return CreateDialogIndirectParamA(nullptr, t, nullptr, nullptr, 0);
  };
  const Case cases[] = {
      {"a parent and its child",
       [] {
         const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 40, 30, 200, 150);
         Painter(top, kGreen, WS_VISIBLE, 20, 10, 50, 40);
         return top;
       },
       [](HWND) {}},
      {"a parent that clips its children, repainted in another colour",
       [] {
         const HWND top = Painter(nullptr, kBlue, WS_VISIBLE | WS_CLIPCHILDREN, 40, 30, 200, 150);
         Painter(top, kGreen, WS_VISIBLE, 60, 50, 50, 40);
         return top;
       },
       [](HWND top) {
         SetWindowLongPtrA(top, GWLP_USERDATA, LONG_PTR(kRed));
         InvalidateRect(top, nullptr, TRUE_);
       }},
      {"a child moved off its sibling",
       [] {
         const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 40, 30, 200, 150);
         Painter(top, kGreen, WS_VISIBLE, 20, 20, 60, 60);
         SetWindowLongPtrA(Painter(top, kRed, WS_VISIBLE, 50, 50, 60, 60), GWLP_ID, 2);
         return top;
       },
       [](HWND top) { SetWindowPos(GetDlgItem(top, 2), nullptr, 120, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER); }},
      {"a dialog", sampleDialog, [](HWND) {}},
      {"a dialog whose text and box change",
       sampleDialog,
       [](HWND d) {
         SetDlgItemTextA(d, 11, "Other text");
         CheckDlgButton(d, 12, BST_CHECKED);
         SetWindowTextA(d, "Held, then changed");
       }},
  };
  // The pixels of the case's window, painted as it goes or held, read as a PNG or through a DC.
  const auto pixels = [&](const Case& c, bool held, bool throughDc) {
    SetHeadlessPaintHeld(held);
    const HWND top = c.make();
    SetHeadlessPaintHeld(true);
    EXPECT_NE(top, nullptr) << c.name;
    Pump();
    c.later(top);
    Pump();
    int width = 0;
    int height = 0;
    std::vector<uint32_t> px;
    if (throughDc) {
      RECT r;
      GetWindowRect(top, &r);
      width = r.right - r.left;
      height = r.bottom - r.top;
      HDC dc = GetWindowDC(top);
      EXPECT_NE(dc, nullptr) << c.name;
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) px.push_back(Pixel(GetPixel(dc, x, y)));
      }
      ReleaseDC(top, dc);
    } else {
      px = Render(top, &width, &height);
    }
    DestroyWindow(top);
    Pump();
    EXPECT_GT(width, 0);
    return std::pair{px, width};
  };
  for (const Case& c : cases) {
    for (const bool throughDc : {false, true}) {
      const auto [asItGoes, width] = pixels(c, false, throughDc);
      const auto [held, heldWidth] = pixels(c, true, throughDc);
      ASSERT_EQ(width, heldWidth) << c.name;
      ASSERT_EQ(held.size(), asItGoes.size()) << c.name;
      const auto differs = std::mismatch(held.begin(), held.end(), asItGoes.begin());
      EXPECT_TRUE(differs.first == held.end())
          << c.name << (throughDc ? " (DC)" : " (PNG)") << ": first differing pixel at x "
          << (differs.first - held.begin()) % width << ", y " << (differs.first - held.begin()) / width;
      // Not all black: something was painted.
      EXPECT_NE(std::count(held.begin(), held.end(), 0xFF000000u), std::ptrdiff_t(held.size())) << c.name;
    }
  }
}

// A child moved off a sibling it covered: the sibling shows again where they overlapped, whether
// the parent and the siblings clip or not.
TEST_F(WindowPaintTest, AChildMovedAwayUncoversTheSiblingBeneath) {
  constexpr COLORREF kYellow = RGB(200, 200, 0);
  for (const DWORD parentStyle : {DWORD(0), DWORD(WS_CLIPCHILDREN)}) {
    for (const DWORD siblingStyle : {DWORD(0), DWORD(WS_CLIPSIBLINGS)}) {
      SCOPED_TRACE(testing::Message() << std::hex << parentStyle << " " << siblingStyle);
      const HWND top = Painter(nullptr, kBlue, WS_VISIBLE | parentStyle, 0, 0, 240, 180);
      // The first child is on top of the second, as a dialog's first control is.
      const HWND moving = Painter(top, kYellow, WS_VISIBLE | siblingStyle, 60, 50, 50, 40);
      const HWND beneath = Painter(top, kGreen, WS_VISIBLE | siblingStyle, 20, 20, 100, 80);
      Pump();
      MoveWindow(moving, 150, 110, 50, 40, TRUE_);
      Pump();
      int width = 0;
      int height = 0;
      const auto px = Render(top, &width, &height);
      auto at = [&](POINT p) { return px[size_t(p.y) * size_t(width) + size_t(p.x)]; };
      EXPECT_EQ(at(InTopLevel(top, beneath, 60, 50)), Pixel(kGreen)) << "where they overlapped";
      EXPECT_EQ(at(InTopLevel(top, beneath, 90, 70)), Pixel(kGreen));
      EXPECT_EQ(at(InTopLevel(top, moving, 30, 30)), Pixel(kYellow));
      DestroyWindow(top);
    }
  }
}

TEST_F(WindowPaintTest, AChildDcIsClippedToTheChild) {
  const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 0, 0, 200, 150);
  const HWND child = Painter(top, kGreen, WS_VISIBLE, 60, 50, 50, 40);
  Pump();
  HDC dc = GetDC(child);
  ASSERT_TRUE(dc);
  RECT wide{-100, -100, 300, 300};
  HBRUSH red = CreateSolidBrush(kRed);
  FillRect(dc, &wide, red);
  DeleteObject(red);
  ReleaseDC(child, dc);
  int width = 0;
  int height = 0;
  const auto px = Render(top, &width, &height);
  auto at = [&](POINT p) { return px[size_t(p.y) * size_t(width) + size_t(p.x)]; };
  EXPECT_EQ(at(InTopLevel(top, child, 0, 0)), Pixel(kRed));
  EXPECT_EQ(at(InTopLevel(top, child, 49, 39)), Pixel(kRed));
  EXPECT_EQ(at(InTopLevel(top, child, 50, 39)), Pixel(kBlue));
  EXPECT_EQ(at(InTopLevel(top, child, -1, 0)), Pixel(kBlue));
  DestroyWindow(top);
}

TEST_F(WindowPaintTest, ADcKeptPastItsWindowDrawsNothing) {
  const HWND top = Painter(nullptr, kBlue, WS_VISIBLE, 0, 0, 200, 150);
  const HWND child = Painter(top, kGreen, WS_VISIBLE, 60, 50, 50, 40);
  Pump();
  HDC dc = GetDC(child);
  ASSERT_TRUE(dc);
  // A resize replaces the pixels; the DC still draws on pixels that are there.
  SetWindowPos(top, nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER);
  RECT r{0, 0, 10, 10};
  EXPECT_TRUE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  DestroyWindow(top);
  // The window's pixels are gone: the DC fails instead of drawing on freed memory.
  EXPECT_FALSE(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
  EXPECT_EQ(ReleaseDC(child, dc), 0);
}

TEST_F(WindowPaintTest, TheClassBrushErasesTheBackground) {
  const HWND top = TopLevel(0, 0, 120, 80, WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE);
  Pump();
  int width = 0;
  int height = 0;
  const auto px = Render(top, &width, &height);
  auto at = [&](POINT p) { return px[size_t(p.y) * size_t(width) + size_t(p.x)]; };
  EXPECT_EQ(at(InTopLevel(top, top, 10, 10)), Pixel(GetSysColor(COLOR_3DFACE)));
  DestroyWindow(top);
}

TEST(StandardImagesTest, IconsAreSharedObjectsThatDrawAndCursorsAreKnown) {
  const HICON warning = LoadIconA(nullptr, IDI_WARNING);
  ASSERT_TRUE(warning);
  EXPECT_EQ(LoadIconA(nullptr, IDI_WARNING), warning);
  SIZE size;
  ASSERT_TRUE(GetIconSize(warning, &size));
  EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXICON));
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 32, 32);
  const HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 32, 32};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_TRUE(DrawIcon(dc, 0, 0, warning));
  EXPECT_EQ(GetPixel(dc, 8, 27), RGB(255, 255, 0));   // the triangle's fill
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));  // transparent around it
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EXPECT_TRUE(LoadCursorA(nullptr, IDC_ARROW));
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), LoadCursorA(nullptr, IDC_IBEAM));
  SetLastError(0);
  EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
  EXPECT_EQ(GetLastError(), 1814u);
}

TEST(AdjustWindowRectTest, ClassicFrameSizes) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    RECT frame;  // what the frame adds on each side
  };
  const Case cases[] = {
      {.style = WS_OVERLAPPEDWINDOW, .exStyle = 0, .frame = {4, 23, 4, 4}},
      {.style = WS_POPUP | WS_CAPTION | WS_SYSMENU, .exStyle = WS_EX_DLGMODALFRAME, .frame = {3, 22, 3, 3}},
      {.style = WS_POPUP | WS_BORDER, .exStyle = 0, .frame = {1, 1, 1, 1}},
      {.style = WS_CHILD, .exStyle = WS_EX_CLIENTEDGE, .frame = {2, 2, 2, 2}},
      {.style = WS_CHILD | WS_BORDER | WS_VSCROLL, .exStyle = 0, .frame = {1, 1, 1, 1}},
      {.style = WS_CHILD, .exStyle = WS_EX_STATICEDGE, .frame = {1, 1, 1, 1}},
  };
  const HWND parent = TopLevel();
  for (const auto& c : cases) {
    RECT r{0, 0, 200, 100};
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, FALSE_, c.exStyle));
    const RECT expected{-c.frame.left, -c.frame.top, 200 + c.frame.right, 100 + c.frame.bottom};
    EXPECT_TRUE(EqualRect(&r, &expected)) << std::hex << c.style << " " << c.exStyle << ": " << std::dec << r.left
                                          << "," << r.top << "," << r.right << "," << r.bottom;
    // A window of that size has that client area.
    const HWND w = CreateWindowExA(c.exStyle, LoggingClass(), "", c.style, 0, 0, r.right - r.left, r.bottom - r.top,
                                   (c.style & WS_CHILD) ? parent : nullptr, nullptr, nullptr, nullptr);
    RECT client;
    GetClientRect(w, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    DestroyWindow(w);
  }
  DestroyWindow(parent);
}

}  // namespace
