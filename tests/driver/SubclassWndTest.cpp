// Windows laid over dialog items: the registry that routes their messages, the icon static, the
// pen and brush objects that deselect themselves, and the four status pictures on 16 x 16 items,
// attached by a dialog's start code as the settings dialogs attach them.
#include <filesystem>
#include <string>

#include "driver/OxaClassLib/CDeviceContext.h"
#include "driver/OxaClassLib/CSubclassWnd.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/support/TestImage.h"
#include "tests/support/TestSysroot.h"
#include "tests/ui/DialogTestSupport.h"

namespace subclasstest {

using namespace platform;
using namespace platform::ui;
using dlgtest::Control;
using Kind = CStatusPictureWnd::Kind;

constexpr int kFirstItem = 201;
// The index in this array is also the item's offset from kFirstItem and the place in the result
// arrays, so the expected values below depend on this order.
constexpr Kind kKinds[] = {Kind::LampLit, Kind::LampUnlit, Kind::HalfDiscEnabled, Kind::HalfDiscDisabled};

// The dialog's start code: each item made 16 x 16 pixels and given its picture.
struct Pictures {
  CStatusPictureWnd* attached[4] = {};
  int attachResults[4] = {};
  size_t registeredInDialog = 0;
};
// PicturesProc is a plain function and the dialog is started with a zero parameter, so it reaches
// the test's results through this pointer. It does not check for null: set the pointer before the
// dialog starts and clear it after the dialog has ended.
Pictures* g_Pictures = nullptr;

// Leaves every message but the OK command unhandled, so the default handling goes on; OK ends the
// dialog with IDOK, the result each test asserts.
INT_PTR CloseOnOk(HWND dialog, UINT message, WPARAM wParam) {
  if (message != WM_COMMAND || LOWORD(wParam) != IDOK) return FALSE_;
  EndDialog(dialog, IDOK);
  return TRUE_;
}

INT_PTR PicturesProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message != WM_INITDIALOG) return CloseOnOk(dialog, message, wParam);
  for (int k = 0; k < 4; ++k) {
    HWND item = GetDlgItem(dialog, kFirstItem + k);
    RECT r{};
    GetWindowRect(item, &r);
    // GetWindowRect answers in screen coordinates, while MoveWindow places a child in its parent's
    // client coordinates. Mapping the two corners keeps the item where it was, and only its size
    // changes to 16 x 16.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(item, r.left, r.top, 16, 16, TRUE_);
    auto* picture = new CStatusPictureWnd(kKinds[k]);
    g_Pictures->attachResults[k] = picture->Attach(dialog, kFirstItem + k);
    g_Pictures->attached[k] = picture;
  }
  return TRUE_;
}

// The 12 x 12 given here is in dialog units, so the pixel size follows the font; PicturesProc is
// what makes the items 16 x 16 pixels. itemStyle goes to the four statics alone, which lets the
// icon test pass SS_ICON.
DialogTemplate PicturesDialog(DWORD itemStyle = 0) {
  std::vector<DialogItem> items;
  for (int k = 0; k < 4; ++k) items.push_back(Control("STATIC", "", kFirstItem + k, 10 + 20 * k, 10, 12, 12, itemStyle));
  items.push_back(Control("BUTTON", "OK", IDOK, 10, 40, 50, 14, WS_TABSTOP | BS_DEFPUSHBUTTON));
  return dlgtest::Dialog("Pictures", 100, 60, std::move(items));
}

class SubclassWnd : public dlgtest::DialogTest {
 protected:
  m470test::TestSysroot m_Root;
};

TEST_F(SubclassWnd, OnA16By16ItemTheLampsWorkIn17AndTheHalfDiscsIn12) {
  Pictures pictures;
  g_Pictures = &pictures;
  const size_t before = CSubclassWnd::RegisteredCount();
  int measured[4] = {}, sides[4] = {};
  const std::string png = (m_Root.Root() / "pictures.png").string();
  RECT frame{}, at[4] = {};
  // The steps run in this order while the dialog is up: the windows are measured and the image is
  // written before the click on OK, because the end of the dialog takes the windows away.
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          pictures.registeredInDialog = CSubclassWnd::RegisteredCount() - before;
                          GetWindowRect(d, &frame);
                          for (int k = 0; k < 4; ++k) {
                            measured[k] = pictures.attached[k]->Measure();
                            sides[k] = CStatusPictureWnd::Side(kKinds[k], measured[k]);
                            GetWindowRect(pictures.attached[k]->Window(), &at[k]);
                          }
                        })
                        .Render(png)
                        .Click(IDOK));
  ASSERT_EQ(DialogBoxIndirectParamA(nullptr, PicturesDialog(), nullptr, PicturesProc, 0), IDOK);
  g_Pictures = nullptr;

  for (int k = 0; k < 4; ++k) EXPECT_EQ(pictures.attachResults[k], 1) << k;
  EXPECT_EQ(pictures.registeredInDialog, 4u);
  EXPECT_EQ(CSubclassWnd::RegisteredCount(), before) << "the dialog's end takes every picture out";
  // A lamp measures 17 on a 16 x 16 item, and Side gives 17 when lit but 15 when unlit; a half
  // disc measures 16, and Side gives 12 for both kinds.
  const int expectedM[4] = {17, 17, 16, 16}, expectedS[4] = {17, 15, 12, 12};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(measured[k], expectedM[k]) << k;
    EXPECT_EQ(sides[k], expectedS[k]) << k;
  }

  // The pictures as drawn: the lit lamp's white centre and the unlit one's dark gray; the half
  // discs white (light gray) on the left of their centre and black (dark gray) on the right.
  m470test::RgbImage image;
  std::string error;
  ASSERT_TRUE(m470test::ReadPng(png, &image, &error)) << error;
  // Both rectangles are in screen coordinates, so their difference is the item's place in the
  // image of the whole dialog. For an item 40 right of the frame's edge, x = 8 reads image column
  // 48.
  auto pixel = [&](int k, int x, int y) { return image.At(at[k].left - frame.left + x, at[k].top - frame.top + y); };
  EXPECT_EQ(pixel(0, 8, 8), 0xFFFFFFu);
  EXPECT_EQ(pixel(0, 8, 0), 0x000000u) << "the top ray";
  EXPECT_EQ(pixel(1, 8, 8), 0x808080u);
  EXPECT_EQ(pixel(2, 5, 8), 0xFFFFFFu);
  EXPECT_EQ(pixel(2, 11, 8), 0x000000u);
  EXPECT_EQ(pixel(3, 5, 8), 0xC0C0C0u);
  EXPECT_EQ(pixel(3, 11, 8), 0x808080u);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  // A COLORREF keeps red in its lowest byte while the image values have it in the highest, so the
  // channels are packed anew: COLORREF 0x0000FF would be compared as 0xFF0000.
  EXPECT_EQ(pixel(2, 0, 0), (uint32_t(GetRValue(face)) << 16) | (uint32_t(GetGValue(face)) << 8) | GetBValue(face))
      << "the face around the disc";
}

TEST_F(SubclassWnd, AMissingItemAttachesNothingAndAnUnknownWindowIsAnsweredWithZero) {
  const size_t before = CSubclassWnd::RegisteredCount();
  int missing = -1;
  LRESULT unknown = -1;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          missing = (new CStatusPictureWnd(Kind::LampLit))->Attach(d, 999);
                          // The OK button never gets a subclass window, so the registry has no
                          // entry to route this message to.
                          unknown = CSubclassWnd::RegistryProc(GetDlgItem(d, IDOK), WM_USER + 1, 0, 0);
                        })
                        .Click(IDOK));
  Pictures pictures;
  g_Pictures = &pictures;
  ASSERT_EQ(DialogBoxIndirectParamA(nullptr, PicturesDialog(), nullptr, PicturesProc, 0), IDOK);
  g_Pictures = nullptr;
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(unknown, 0);
  EXPECT_EQ(CSubclassWnd::RegisteredCount(), before);
}

TEST_F(SubclassWnd, AnIconStaticPutsItsIconOnTheItemAndWithoutOneLeavesIt) {
  HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
  ASSERT_NE(icon, nullptr);
  // These start at values the checks below refuse, so a script step that never ran cannot pass.
  LRESULT withIcon = 0, without = 1;
  bool ownWindowHidden = false;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          auto* shown = new CIconStatic(icon);
                          ASSERT_EQ(shown->Attach(d, kFirstItem), 1);
                          ownWindowHidden = !IsWindowVisible(shown->Window());
                          withIcon = SendDlgItemMessageA(d, kFirstItem, STM_GETICON, 0, 0);
                          ASSERT_EQ((new CIconStatic(nullptr))->Attach(d, kFirstItem + 1), 1);
                          without = SendDlgItemMessageA(d, kFirstItem + 1, STM_GETICON, 0, 0);
                        })
                        .Click(IDOK));
  auto plain = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR { return CloseOnOk(d, message, wParam); };
  // SS_ICON makes the items statics that can hold an icon, and the plain procedure lays no
  // pictures over them.
  ASSERT_EQ(DialogBoxIndirectParamA(nullptr, PicturesDialog(SS_ICON), nullptr, plain, 0), IDOK);
  EXPECT_EQ(withIcon, reinterpret_cast<LRESULT>(icon));
  EXPECT_EQ(without, 0);
  EXPECT_TRUE(ownWindowHidden);
}

TEST_F(SubclassWnd, PensAndBrushesDestroyedWhileSelectedPutBackWhatWasBefore) {
  HGDIOBJ original = nullptr, afterInner = nullptr, afterBoth = nullptr, outerHandle = nullptr;
  HGDIOBJ brushBefore = nullptr, brushAfter = nullptr;
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          HWND item = GetDlgItem(d, kFirstItem);
                          CDeviceContext dc(item);
                          original = GetCurrentObject(dc.Dc(), OBJ_PEN);
                          brushBefore = GetCurrentObject(dc.Dc(), OBJ_BRUSH);
                          {
                            // The braces set the order of destruction: the inner pen and brush go
                            // first, the outer pen next and dc last, so each object still has a
                            // context to put the earlier one back into.
                            CPen outer(PS_SOLID, 1, 0x0000FF);
                            outerHandle = outer.Handle();
                            dc.SelectPen(outer);
                            {
                              CPen inner(PS_SOLID, 2, 0x00FF00);
                              CBrush brush(BS_SOLID, 0xFF0000);
                              dc.SelectPenAndBrush(inner, brush);
                            }
                            // The inner pen has just gone while the outer one still lives, so the
                            // outer handle should be current again, not the pen the context began
                            // with.
                            afterInner = GetCurrentObject(dc.Dc(), OBJ_PEN);
                            brushAfter = GetCurrentObject(dc.Dc(), OBJ_BRUSH);
                          }
                          afterBoth = GetCurrentObject(dc.Dc(), OBJ_PEN);
                        })
                        .Click(IDOK));
  auto plain = [](HWND d, UINT message, WPARAM wParam, LPARAM) -> INT_PTR { return CloseOnOk(d, message, wParam); };
  ASSERT_EQ(DialogBoxIndirectParamA(nullptr, PicturesDialog(), nullptr, plain, 0), IDOK);
  EXPECT_EQ(afterInner, outerHandle);
  EXPECT_EQ(afterBoth, original);
  EXPECT_EQ(brushAfter, brushBefore);
}

}  // namespace subclasstest
