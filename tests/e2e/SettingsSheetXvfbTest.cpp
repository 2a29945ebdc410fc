// The driver's settings sheet (DivOrod message 288) in a real window under Xvfb, used by a person
// with the keyboard: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PageDown and Ctrl+PageUp switch pages and never
// reach the focused control; the tab strip comes before the page's controls in the tab order, and
// a click on a tab leaves the focus on the strip, where the arrow keys switch pages. The Scan Wait
// dialog opens with the focus away from Help, and Help without a help file says so.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Script.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "driver/dialogs/DriverResources.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/TabControl.h"
#include "platform/ui/gdi/Gdi.h"
#include "tests/e2e/DriverXvfbSession.h"
#include "tests/support/Xvfb.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kShowSettings = 288;
constexpr uint32_t kAreaDialog = 292;

class SettingsSheetXvfb : public DriverXvfbSession {
 protected:
  void SetUp() override {
    DriverXvfbSession::SetUp();
    SetMessageBoxScript([this](const MessageBoxCall& call) -> std::optional<int> {
      m_Boxes.push_back(call.caption + ": " + call.text);
      return std::nullopt;
    });
  }
  void TearDown() override {
    ResetMessageBoxScript();
    DriverXvfbSession::TearDown();
  }
  std::string GetText(uint16_t tag) {
    char text[256] = "";
    const int32_t result = m_Host.Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(tag, sizeof text), Ptr(text));
    return result < 0 ? "error " + std::to_string(result) : text;
  }
  // The sheet's title, by which the person finds its window.
  std::string Caption() {
    const std::string config = GetText(ISIS_TAG_CONFIG_1);
    const std::string device = config == "no devices found" ? GetText(ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
    return "Properties for " + device;
  }
  // The person's keys, one xdotool key name after the other, on the sheet's window.
  int32_t RunSheetWithKeys(const std::vector<std::string>& keys, const POINT* clickFirstTab = nullptr) {
    return RunSheetWithSteps({{.keys = keys}}, clickFirstTab);
  }
  // Keys given once a window of the title shows (the sheet's when empty).
  struct Step {
    std::string window;
    std::vector<std::string> keys;
  };
  int32_t RunSheetWithSteps(const std::vector<Step>& steps, const POINT* clickFirstTab = nullptr) {
    const std::string caption = Caption();
    bool shown = false;
    std::thread person([&] {
      const unsigned long window = m470test::XWaitForWindow(caption, 60);
      if (!window) return;
      shown = true;
      m470test::XFocusWindow(window);
      RECT at{};
      for (const Step& step : steps) {
        if (!step.window.empty()) {
          const unsigned long other = m470test::XWaitForWindow(step.window, 60);
          if (!other) {
            ADD_FAILURE() << "the window \"" << step.window << "\" never showed";
            for (int i = 0; i < 3; ++i) m470test::XKey("Escape");
            return;
          }
        }
        for (const std::string& key : step.keys) {
          if (key == "click" && clickFirstTab && m470test::XWindowRect(window, &at)) {
            m470test::XClick(at.left + clickFirstTab->x, at.top + clickFirstTab->y);
          } else {
            m470test::XKey(key);
          }
        }
      }
    });
    const int32_t result = m_Host.Send(kShowSettings, 0, 0);
    person.join();
    EXPECT_TRUE(shown) << "the sheet \"" << caption << "\" never showed";
    return result;
  }

  std::vector<std::string> m_Boxes;
};

TEST_F(SettingsSheetXvfb, CtrlKeysSwitchPagesAndNeverChangeTheFocusedSetting) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  struct Case {
    const char* forward;
    const char* back;
  };
  const Case cases[] = {{.forward = "ctrl+Next", .back = "ctrl+Prior"}, {.forward = "ctrl+Tab", .back = "ctrl+shift+Tab"}};
  OpenWithChosenDevice();
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forward);
    const std::string resolution = GetText(ISIS_TAG_XRESOLUTION);
    const int32_t brightness = GetLong(ISIS_TAG_BRIGHTNESS);
    // Resolution focused on the first page; forward to Brightness, its slider to the far right,
    // forward and back again, the slider to the far left, back to the first page, and OK.
    const int32_t result =
        RunSheetWithKeys({"alt+r", c.forward, "End", c.forward, c.back, "Home", c.back, "Return"});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(GetText(ISIS_TAG_XRESOLUTION), resolution) << "a key meant for the sheet reached the Resolution box";
    EXPECT_LT(GetLong(ISIS_TAG_BRIGHTNESS), brightness) << "Home reached the Brightness slider";
    // The next sheet opens where this one ended: put the slider back for the next case.
    ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, brightness), 0);
  }
  EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
}

TEST_F(SettingsSheetXvfb, TheTabStripComesFirstAndKeepsTheFocusAfterAClick) {
  if (!InXvfbProcess()) {
    // Headless, where the first tab lies in the sheet's window.
    SetHeadless();
    OpenWithChosenDevice();
    ASSERT_FALSE(HasFatalFailure());
    POINT tab{};
    RegisterDialogScript(Caption(), DialogScript()
                                        .Call([&](HWND d) {
                                          HWND strip = reinterpret_cast<HWND>(SendMessageA(d, PSM_GETTABCONTROL, 0, 0));
                                          ASSERT_NE(strip, nullptr);
                                          RECT item{}, window{};
                                          SendMessageA(strip, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&item));
                                          MapWindowPoints(strip, nullptr, reinterpret_cast<POINT*>(&item), 2);
                                          GetWindowRect(d, &window);
                                          tab = {(item.left + item.right) / 2 - window.left,
                                                 (item.top + item.bottom) / 2 - window.top};
                                        })
                                        .Click(IDCANCEL));
    ASSERT_EQ(m_Host.Send(kShowSettings, 0, 0), 0);
    ResetDialogScripts();
    ASSERT_GT(tab.x, 0);
    std::ofstream(SharedFile("tab.txt")) << tab.x << ' ' << tab.y << '\n';
  }
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  POINT tab{};
  std::ifstream(SharedFile("tab.txt")) >> tab.x >> tab.y;
  ASSERT_GT(tab.x, 0);
  OpenWithChosenDevice();
  ASSERT_FALSE(HasFatalFailure());
  const std::string resolution = GetText(ISIS_TAG_XRESOLUTION);
  const int32_t bits = GetLong(ISIS_TAG_BITS_PER_SAMPLE);
  const int32_t brightness = GetLong(ISIS_TAG_BRIGHTNESS);
  struct Case {
    const char* name;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      // Shift+Tab from the first control of the page reaches the strip; Right shows Brightness,
      // Tab enters the page at its slider.
      {.name = "shift+Tab", .keys = {"shift+Tab", "Right", "Tab", "End", "Return"}},
      // After a click on the first tab, Right shows Brightness with the focus still on the strip.
      {.name = "click", .keys = {"ctrl+Tab", "ctrl+Tab", "click", "Right", "Tab", "End", "Return"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(SetLong(ISIS_TAG_BRIGHTNESS, brightness), 0);
    EXPECT_EQ(RunSheetWithKeys(c.keys, &tab), 0);
    EXPECT_GT(GetLong(ISIS_TAG_BRIGHTNESS), brightness) << "End reached the Brightness slider";
    EXPECT_EQ(GetText(ISIS_TAG_XRESOLUTION), resolution);
    EXPECT_EQ(GetLong(ISIS_TAG_BITS_PER_SAMPLE), bits) << "an arrow key reached the Mode box";
  }
  EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
}

// Whether a window of exactly this title is shown, as a person's tool sees it.
bool Shown(const std::string& title) {
  return m470test::RunTools({{"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}}).ok;
}

// The Scan Wait dialog (Others page, "Scan &wait...") with manual feeding, where its slider is
// disabled: Enter presses OK, not Help; Help (Alt+H) without a help file installed says so.
TEST_F(SettingsSheetXvfb, ScanWaitOpensAwayFromHelpAndHelpWithoutAFileSaysSo) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  OpenWithChosenDevice();
  ASSERT_FALSE(HasFatalFailure());
  int helpShown = 0;
  SetTraceSink([&](std::string_view line) {
    if (line.starts_with("Help [")) ++helpShown;
  });
  struct Case {
    const char* name;
    std::vector<std::string> keys;  // in the dialog
    const char* box;                // the box they open, answered with Enter
  };
  const Case cases[] = {{.name = "Enter", .keys = {"Return"}, .box = nullptr},
                        {.name = "Alt+H", .keys = {"alt+h"}, .box = "Help"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    helpShown = 0;
    m_Boxes.clear();
    const std::string caption = Caption();
    std::thread person([&] {
      const unsigned long sheet = m470test::XWaitForWindow(caption, 60);
      if (!sheet) return;
      m470test::XFocusWindow(sheet);
      for (const char* key : {"ctrl+Tab", "ctrl+Tab", "ctrl+Tab", "alt+w"}) m470test::XKey(key);
      const unsigned long dialog = m470test::XWaitForWindow("Scan Wait", 60);
      if (!dialog) return;
      for (const std::string& key : c.keys) m470test::XKey(key);
      if (c.box) {
        if (const unsigned long box = m470test::XWaitForWindow(c.box, 60)) {
          m470test::XFocusWindow(box);
          m470test::XKey("Return");
        }
      }
      // The dialog ends by Enter, or by Escape when it is still there; then the sheet by Escape.
      for (int i = 0; i < 100 && Shown("Scan Wait"); ++i) {
        if (i == 20 || i == 99) {
          m470test::XFocusWindow(dialog);
          m470test::XKey("Escape");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      m470test::XFocusWindow(sheet);
      m470test::XKey("Escape");
    });
    EXPECT_EQ(m_Host.Send(kShowSettings, 0, 0), 0);
    person.join();
    if (c.box) {
      ASSERT_EQ(m_Boxes.size(), 1u) << testing::PrintToString(m_Boxes);
      EXPECT_NE(m_Boxes[0].find("is not installed"), std::string::npos) << m_Boxes[0];
    } else {
      EXPECT_EQ(helpShown, 0) << "Enter pressed Help";
      EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
    }
  }
  SetTraceSink(nullptr);
}

// An application opens the area dialog (DivOrod 292) over its window near the screen's corner: the
// dialog opens centred on that window, kept on the screen, and its page-size list drops as wide as
// its longest item, and its "Window :" list names each window. The person looks, then presses Escape.
TEST_F(SettingsSheetXvfb, TheAreaDialogOpensOnItsOwnerWithItsPageSizesShownWhole) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  OpenWithChosenDevice();
  ASSERT_FALSE(HasFatalFailure());
  HWND application = CreateWindowExA(0, "STATIC", "Application", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 10, 10,
                                     700, 560, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(application, nullptr);
  RECT owner{}, areaAt{};
  GetWindowRect(application, &owner);
  int dropped = 0, widest = 0;
  std::vector<std::string> windows;
  std::thread person([&] {
    const unsigned long area = m470test::XWaitForWindow("Scan Area", 60);
    if (!area) return;
    m470test::XWindowRect(area, &areaAt);
    // What the page-size list drops to, read back, and what its longest item needs.
    if (HWND d = FindWindowA(nullptr, "Scan Area")) {
      HWND combo = GetWindow(GetDlgItem(d, kAreaPageSize), GW_CHILD);
      dropped = int(SendMessageA(combo, CB_GETDROPPEDWIDTH, 0, 0));
      HDC dc = GetDC(combo);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(combo, WM_GETFONT, 0, 0)));
      for (LRESULT k = 0, n = SendMessageA(combo, CB_GETCOUNT, 0, 0); k < n; ++k) {
        char item[256] = {};
        SendMessageA(combo, CB_GETLBTEXT, WPARAM(k), reinterpret_cast<LPARAM>(item));
        SIZE size{};
        GetTextExtentPoint32A(dc, item, int(std::string(item).size()), &size);
        widest = std::max<int>(widest, size.cx);
      }
      SelectObject(dc, old);
      ReleaseDC(combo, dc);
      HWND windowList = GetWindow(GetDlgItem(d, kAreaWindow), GW_CHILD);
      for (LRESULT k = 0, n = SendMessageA(windowList, CB_GETCOUNT, 0, 0); k < n; ++k) {
        char item[256] = {};
        SendMessageA(windowList, CB_GETLBTEXT, WPARAM(k), reinterpret_cast<LPARAM>(item));
        windows.push_back(item);
      }
    }
    m470test::XFocusWindow(area);
    m470test::XKey("Escape");
  });
  EXPECT_EQ(m_Host.Send(kAreaDialog, reinterpret_cast<intptr_t>(application), 0), 0);
  person.join();
  DestroyWindow(application);
  ASSERT_GT(areaAt.right, areaAt.left) << "the area dialog never showed";
  EXPECT_NEAR((areaAt.left + areaAt.right) / 2, (owner.left + owner.right) / 2, 1) << "centred on its owner";
  EXPECT_NEAR((areaAt.top + areaAt.bottom) / 2, (owner.top + owner.bottom) / 2, 1) << "centred on its owner";
  EXPECT_GT(widest, 0);
  EXPECT_GE(dropped, widest) << "the page-size list cuts its longest item";
  // The "Window :" list names each window, every one its own.
  EXPECT_GT(windows.size(), 1u);
  for (const std::string& w : windows) EXPECT_NE(w.find_first_not_of(' '), std::string::npos) << "a blank window";
  EXPECT_EQ(std::set<std::string>(windows.begin(), windows.end()).size(), windows.size())
      << testing::PrintToString(windows);
  EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
}

}  // namespace
}  // namespace e2e
