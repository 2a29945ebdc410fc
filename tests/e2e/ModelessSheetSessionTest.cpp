// The extended settings sheet an application opens modelessly with message 293 through DivOrod,
// with the simulated M-470: the pages a TWAIN application sees.
#include <optional>
#include <string>
#include <vector>

#include "framework/dialogs/SDKDialogs.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/window/Render.h"
#include "tests/e2e/DialogSession.h"
#include "tests/support/GoldenPictures.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kExtendedSettings = 293;

class ModelessSheetSession : public DialogSession {
 protected:
  void TearDown() override {
    if (m_Request.window && IsWindow(m_Request.window)) DestroyWindow(m_Request.window);
    Pump();
    DialogSession::TearDown();
  }
  // The application's loop: the sheet's keys first, everything else dispatched.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (m_Request.window && IsWindow(m_Request.window) &&
          SendMessageA(m_Request.window, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(&msg))) {
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void Click(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(m_Request.window, id), &r);
    const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    InputMouseButton(at, MouseButton::Left, true);
    InputMouseButton(at, MouseButton::Left, false);
    Pump();
  }
  SDKModelessDlgRequest m_Request{};
};

// A TWAIN application's sheet: its OK scans unless the application asked for the dialog without a
// scan, and Cancel closes it with nothing left behind.
TEST_F(ModelessSheetSession, TheTwainSheetLabelsOkByWhetherTheApplicationScans) {
  int32_t word = 0;
  ASSERT_EQ(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&word)), 0);
  struct Case {
    int32_t withoutScan;
    const char* ok;
  };
  const Case cases[] = {{.withoutScan = 0, .ok = "Scan"}, {.withoutScan = 1, .ok = "OK"}};
  for (const Case& c : cases) {
    m_Request = {};
    m_Request.closeOnOk = c.withoutScan;
    ASSERT_EQ(Send(kExtendedSettings, 0, Ptr(&m_Request)), 0);
    ASSERT_NE(m_Request.window, nullptr);
    Pump();
    EXPECT_EQ(GetWindowTextString(GetDlgItem(m_Request.window, IDOK)), c.ok) << c.withoutScan;
    Click(IDCANCEL);
    EXPECT_EQ(m_Request.window, nullptr);
  }
  EXPECT_EQ(ThreadWindows(), 0u);
  EXPECT_TRUE(m_Boxes.empty());
}

// The pages a TWAIN application's sheet shows, each as its golden picture.
TEST_F(ModelessSheetSession, TheTwainPagesLookAsTheirGoldens) {
  int32_t word = 0;
  ASSERT_EQ(Send(ZIZ_TAG_GET_TWAIN_CAP, IsisTagArgument(ISIS_TAG_XRESOLUTION), Ptr(&word)), 0);
  ASSERT_EQ(Send(kExtendedSettings, 0, Ptr(&m_Request)), 0);
  ASSERT_NE(m_Request.window, nullptr);
  Pump();
  const char* const goldens[] = {"driver-twain-basic.png", "driver-twain-brightness.png",
                                 "driver-twain-imageprocessing.png", "driver-twain-others.png"};
  for (int page = 0; page < 4; ++page) {
    SCOPED_TRACE(goldens[page]);
    ASSERT_TRUE(PropSheet_SetCurSel(m_Request.window, nullptr, page));
    Pump();
    const std::string rendered = (m_Root.Root() / goldens[page]).string();
    ASSERT_TRUE(RenderWindowPng(m_Request.window, rendered.c_str()));
    const std::string difference = m470test::CompareWithGolden(rendered, goldens[page]);
    EXPECT_TRUE(difference.empty()) << difference;
  }
  Click(IDCANCEL);
  EXPECT_EQ(m_Request.window, nullptr);
  EXPECT_TRUE(m_Boxes.empty());
}

}  // namespace
}  // namespace e2e
