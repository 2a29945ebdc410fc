// The "Option" group of the settings sheet's Others page follows the device the driver started
// with: the simulated device has every option and shows it where the page's template puts it; a
// scanner that reports no imprinter in its vendor INQUIRY page hides it.
#include <filesystem>
#include <string>

#include "driver/dialogs/DriverResources.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "tests/e2e/DialogSession.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kShowSettings = 288;
constexpr int kOthersPage = 3;

// What the sheet's Others page shows of the option group.
struct OptionSeen {
  bool found = false;
  bool visible = false;
  bool enabled = false;
  RECT rect{};  // in the page's client coordinates
};

class OptionControl : public DialogSession {
 protected:
  // "Properties for %1": the Config_1 device, or the scanner id marked as simulated.
  std::string Caption() {
    const std::string config = GetText(ISIS_TAG_CONFIG_1);
    const std::string device = config == "no devices found" ? GetText(ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
    return "Properties for " + device;
  }
  OptionSeen SeeOthersPage() {
    OptionSeen seen;
    RegisterDialogScript(Caption(), DialogScript()
                                        .Call([&](HWND sheet) {
                                          PropSheet_SetCurSel(sheet, nullptr, kOthersPage);
                                          HWND page = PropSheet_GetCurrentPageHwnd(sheet);
                                          HWND group = GetDlgItem(page, kSheetOptionControl);
                                          if (!group) return;
                                          seen.found = true;
                                          seen.visible = IsWindowVisible(group) != FALSE_;
                                          seen.enabled = IsWindowEnabled(group) != FALSE_;
                                          GetWindowRect(group, &seen.rect);
                                          MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&seen.rect), 2);
                                        })
                                        .Click(IDCANCEL));
    EXPECT_EQ(Send(kShowSettings, 0, 0), 0);
    EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
    return seen;
  }
};

// The driver started with the simulated device, chosen before.
class OptionControlSimulated : public OptionControl {
 protected:
  void BeforeLoad() override {
    const auto setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
    std::filesystem::create_directories(setscan.parent_path());
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "Model", "Tarvo M-470"));
    ASSERT_TRUE(platform::profile::WriteString(setscan, "M470", "Connection", "None"));
  }
};

TEST_F(OptionControlSimulated, TheSimulatedDeviceShowsTheOptionGroupWhereThePagePutsIt) {
  const OptionSeen seen = SeeOthersPage();
  ASSERT_TRUE(seen.found);
  EXPECT_TRUE(seen.visible);
  EXPECT_TRUE(seen.enabled);
  EXPECT_GT(seen.rect.right - seen.rect.left, 0);
  EXPECT_GT(seen.rect.bottom - seen.rect.top, 0);
  EXPECT_GT(seen.rect.top, 0) << "below the page's buttons, not moved to the corner";
}

TEST_F(OptionControl, AScannerWithoutAnImprinterHidesTheOptionGroup) {
  ASSERT_NE(GetText(ISIS_TAG_CONFIG_1), "no devices found") << "the simulated M-470 reached as a scanner";
  const OptionSeen seen = SeeOthersPage();
  ASSERT_TRUE(seen.found);
  EXPECT_FALSE(seen.visible);
  EXPECT_FALSE(seen.enabled);
  EXPECT_EQ(seen.rect.right - seen.rect.left, 0);
  EXPECT_EQ(seen.rect.bottom - seen.rect.top, 0);
}

}  // namespace
}  // namespace e2e
