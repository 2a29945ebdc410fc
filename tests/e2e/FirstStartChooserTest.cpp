// The driver's first start on a fresh tree (its own HOME and sysroot, no scanner chosen yet): the
// start asks for the scanner in the device-selection dialog, and the person sees that dialog first,
// with its list of scanners to pick from, and no error box before or in it. Headless a script plays
// the person; under Xvfb the dialog is a real window and xdotool answers it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "tests/e2e/DialogSession.h"
#include "tests/e2e/DriverXvfbSession.h"
#include "tests/support/Xvfb.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

std::filesystem::path SetscanFile() { return platform::folders::AppData() / "ISIS Drivers" / "setscan.ini"; }
std::string ChosenConnection() {
  return platform::profile::ReadString(SetscanFile(), "M470", "Connection").value_or("");
}

// The X window mapped now with exactly this title, else 0; a person's glance, which fails nothing.
unsigned long MappedWindow(const std::string& title) {
  std::string pattern = "^";
  for (const char c : title) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  pattern += '$';
  const m470test::ToolRun run = m470test::RunTools({{"xdotool", "search", "--onlyvisible", "--name", pattern}});
  return run.ok ? std::strtoul(run.output.c_str(), nullptr, 10) : 0;
}

// What the person saw of the chooser.
struct ChooserSeen {
  std::string caption;
  std::vector<std::string> items;
  bool enabled = false;
};

class FirstStartChooser : public DialogSession {
 protected:
  bool StartDriver() const override { return false; }
  void SetUp() override {
    DialogSession::SetUp();
    // Every box with its text: the caption alone does not say what went wrong.
    SetMessageBoxScript([this](const MessageBoxCall& call) -> std::optional<int> {
      m_Shown.push_back(call.caption + ": " + call.text);
      return std::nullopt;
    });
  }
  static HWND ComboOf(HWND dialog) { return GetWindow(GetDlgItem(dialog, kConfigureDeviceCombo), GW_CHILD); }

  std::vector<std::string> m_Shown;
};

TEST_F(FirstStartChooser, TheChooserComesAloneWithTheScannersAndThePickIsConnected) {
  ASSERT_EQ(ChosenConnection(), "") << "a fresh tree has no scanner chosen";
  ChooserSeen seen;
  RegisterDialogScript("CONFIGUREDIALOG", DialogScript()
                                              .Call([&](HWND d) {
                                                seen.caption = GetWindowTextString(d);
                                                seen.items = ComboBoxItems(ComboOf(d));
                                                seen.enabled = IsWindowEnabled(ComboOf(d)) != FALSE_;
                                              })
                                              .Click(IDOK));
  ASSERT_GE(Send(ZIZ_DRV_SDRIVER), 0);
  EXPECT_TRUE(m_Shown.empty()) << "before the chooser: " << testing::PrintToString(m_Shown);
  ASSERT_FALSE(seen.items.empty());
  EXPECT_NE(seen.items.front().find("M-470"), std::string::npos) << seen.items.front();
  EXPECT_TRUE(seen.enabled) << "the person can pick";
  // The scanner shown first is the one chosen, kept for the next start, and the one connected.
  EXPECT_EQ(GetText(ISIS_TAG_CONFIG_1), seen.items.front());
  EXPECT_NE(seen.items.front().find(ChosenConnection()), std::string::npos) << ChosenConnection();
  EXPECT_EQ(ThreadWindows(), 0u);
}

// ---- the same in a real window under Xvfb ----

class FirstStartChooserXvfb : public DriverXvfbSession {
 protected:
  std::string Config1() {
    char text[256] = "";
    const int32_t result = m_Host.Send(ZIZ_TAG_GET_ASCII, IsisTagArgument(ISIS_TAG_CONFIG_1, sizeof text), Ptr(text));
    return result < 0 ? "error " + std::to_string(result) : text;
  }
};

TEST_F(FirstStartChooserXvfb, APersonSeesTheChooserFirstAndEnterConnectsItsScanner) {
  if (!InXvfbProcess()) {
    // Headless, a script reads the chooser's caption: the window the person looks for.
    SetHeadless();
    std::vector<std::string> boxes;
    SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
      boxes.push_back(call.caption + ": " + call.text);
      return std::nullopt;
    });
    OpenFresh();
    std::string caption;
    RegisterDialogScript("CONFIGUREDIALOG",
                         DialogScript().Call([&](HWND d) { caption = GetWindowTextString(d); }).Click(IDOK));
    ASSERT_GE(m_Host.Send(ZIZ_DRV_SDRIVER), 0);
    ResetDialogScripts();
    ResetMessageBoxScript();
    ASSERT_FALSE(caption.empty());
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
    std::ofstream(SharedFile("caption.txt")) << caption << '\n';
  }
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  std::string caption;
  std::getline(std::ifstream(SharedFile("caption.txt")), caption);
  ASSERT_FALSE(caption.empty());
  OpenFresh();
  // Every box the driver shows is a real one the person has to close.
  std::vector<std::string> boxes;
  SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
    boxes.push_back(call.caption + ": " + call.text);
    return std::nullopt;
  });
  bool chooserShown = false;
  int errorBoxesClosed = 0;
  std::thread person([&] {
    // Whatever window comes first is answered: an error box is closed, the chooser confirmed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
      if (const unsigned long chooser = MappedWindow(caption)) {
        chooserShown = true;
        m470test::XFocusWindow(chooser);
        m470test::XKey("Return");
        return;
      }
      if (const unsigned long box = MappedWindow("Scanner Error")) {
        ++errorBoxesClosed;
        m470test::XFocusWindow(box);
        m470test::XKey("Return");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const int32_t result = m_Host.Send(ZIZ_DRV_SDRIVER);
  person.join();
  ResetMessageBoxScript();
  EXPECT_GE(result, 0);
  EXPECT_TRUE(chooserShown) << "the chooser \"" << caption << "\" never showed";
  EXPECT_EQ(errorBoxesClosed, 0);
  EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
  EXPECT_EQ(Config1(), caption);
  EXPECT_FALSE(ChosenConnection().empty());
}

}  // namespace
}  // namespace e2e
