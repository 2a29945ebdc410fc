// The driver's dialogs as an application opens them through DivOrod: the device selection
// (message 290), the About dialog (289) and the WIA dialog the driver has none of (297), worked
// by headless scripts, and each dialog's picture equal to its golden.
#include <optional>
#include <string>
#include <vector>

#include "framework/dialogs/SDKDialogs.h"
#include "platform/folders/Folders.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Backend.h"
#include "platform/ui/Input.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "tests/e2e/DialogSession.h"
#include "tests/support/GoldenPictures.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

// Each test registers a script under a dialog's name and then sends the driver the message that
// opens that dialog. The script plays while Send runs and leaves what it saw in the test's own
// variables, so the checks come after Send has returned. They compare those findings with the
// driver's tags, its ini file, the windows still open on the thread and the golden pictures. A
// script must therefore be registered before its message is sent, and it ends by closing the
// dialog.
constexpr int kDeviceCombo = 1001;  // CONFIGUREDIALOG's Config_1 combo box

class DriverDialogs : public DialogSession {
 protected:
  // The dialog item is a wrapper around the real combo box, which is its first child window.
  static HWND ComboOf(HWND dialog) { return GetWindow(GetDlgItem(dialog, kDeviceCombo), GW_CHILD); }
  // The script's pick: the item naming the simulated M-470, by the keys a person presses.
  DialogScript PickSimulated(std::string* picked, std::string* caption) {
    // The step runs later, inside Send, so both strings must outlive that call.
    return DialogScript().Call([picked, caption](HWND d) {
      *caption = GetWindowTextString(d);
      const std::vector<std::string> items = ComboBoxItems(ComboOf(d));
      // The index ends at items.size() when nothing matches.
      size_t index = 0;
      while (index < items.size() && items[index].find("M-470") == std::string::npos) ++index;
      // A failed assertion leaves only this step: picked stays empty, which the tests check after
      // Send.
      ASSERT_LT(index, items.size()) << "no simulated device listed";
      *picked = items[index];
      // With a nonzero last argument the message takes the control's handle; zero would mean "next
      // or previous control". The keys below go to the window with the focus.
      SendMessageA(d, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(ComboOf(d)), 1);
      // Home gives a known start whatever was selected before, so index 2 is reached by Home and
      // two Downs.
      InputKey(VK_HOME, true);
      InputKey(VK_HOME, false);
      for (size_t i = 0; i < index; ++i) {
        InputKey(VK_DOWN, true);
        InputKey(VK_DOWN, false);
      }
    });
  }
};

TEST_F(DriverDialogs, TheConfigureDialogSelectsThePickedDeviceOnOk) {
  // Read before the dialog opens, because the pick changes this tag and the caption shows the old
  // text.
  const std::string before = GetText(ISIS_TAG_CONFIG_1);
  std::string picked, caption;
  RegisterDialogScript("CONFIGUREDIALOG", PickSimulated(&picked, &caption).Click(IDOK));
  ASSERT_EQ(Send(ZIZ_DRV_CONFIGURE), 0);
  EXPECT_EQ(caption, before) << "the caption is the Config_1 text";
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(GetText(ISIS_TAG_CONFIG_1), picked);
  const auto setscan = platform::folders::AppData() / "ISIS Drivers" / "setscan.ini";
  // A missing entry becomes an empty string and must fail on its own: find("") succeeds in any
  // text, so the comparison with the pick would pass.
  const std::string connection = platform::profile::ReadString(setscan, "M470", "Connection").value_or("");
  EXPECT_FALSE(connection.empty());
  EXPECT_NE(picked.find(connection), std::string::npos) << picked << " / " << connection;
  EXPECT_EQ(ThreadWindows(), 0u);
}

TEST_F(DriverDialogs, TheConfigureDialogKeepsThePickOnCancel) {
  std::string picked, caption;
  RegisterDialogScript("CONFIGUREDIALOG", PickSimulated(&picked, &caption).Click(IDCANCEL));
  // Cancel is an ordinary end of the dialog, so the message still answers 0.
  ASSERT_EQ(Send(ZIZ_DRV_CONFIGURE), 0);
  ASSERT_FALSE(picked.empty());
  EXPECT_EQ(GetText(ISIS_TAG_CONFIG_1), picked) << "the dialog runs with option 0x20: nothing is restored";
}

TEST_F(DriverDialogs, TheAboutDialogShowsTheKitVersionAndShiftCtrlSwitchesToTagNames) {
  std::string version;
  RegisterDialogScript("ABOUTDIALOG", DialogScript()
                                          .Call([&](HWND d) {
                                            // Walks the dialog's direct children; should several
                                            // have this class, the text of the last one stays.
                                            for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                                              char cls[32] = {};
                                              GetClassNameA(c, cls, sizeof cls);
                                              if (std::string(cls) == "SDKStatic") version = GetWindowTextString(c);
                                            }
                                          })
                                          .Click(IDOK));
  {
    // The keys are held in this block only. The second dialog opens after it, so the switch to tag
    // names has to outlast the key press.
    ScopedKeys held{VK_SHIFT, VK_CONTROL};
    ASSERT_EQ(Send(289), 0);
  }
  EXPECT_EQ(version, "Drelvik Version 1.0.10905.13001");
  std::vector<std::string> items;
  RegisterDialogScript("CONFIGUREDIALOG", DialogScript().Call([&](HWND d) { items = ComboBoxItems(ComboOf(d)); }).Click(IDCANCEL));
  ASSERT_EQ(Send(ZIZ_DRV_CONFIGURE), 0);
  // An empty list would let the loop below pass without checking an item.
  ASSERT_FALSE(items.empty());
  // rfind from position 0 can match only at the very start, which makes this a prefix test.
  for (const std::string& item : items) EXPECT_EQ(item.rfind("[tag#1537] ", 0), 0u) << item;
}

TEST_F(DriverDialogs, WithoutAWiaDialogNothingStaysOpen) {
  std::vector<std::string> boxes;
  SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
    // Only the caption is noted; the empty result leaves the box without a scripted answer.
    boxes.push_back(call.caption);
    return std::nullopt;
  });
  SDKModelessDlgRequest request{};
  // A marker that is no real window: the null check below then proves that the driver cleared the
  // field.
  request.window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(Send(297, 0, Ptr(&request)), 0);
  EXPECT_EQ(request.window, nullptr);
  EXPECT_EQ(ThreadWindows(), 0u);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Dialog Error"}));
  EXPECT_EQ(Send(297, 0, 0), 0) << "no request record at all";
  // The script refers to the local boxes, so it has to go before that vector does.
  ResetMessageBoxScript();
}

TEST_F(DriverDialogs, EachDialogLooksAsItsGolden) {
  struct Case {
    const char* name;
    uint32_t message;
    const char* golden;
  };
  const Case cases[] = {
      {.name = "CONFIGUREDIALOG", .message = ZIZ_DRV_CONFIGURE, .golden = "driver-configure-dialog.png"},
      {.name = "ABOUTDIALOG", .message = 289, .golden = "driver-about-dialog.png"},
  };
  for (const Case& c : cases) {
    const std::string rendered = (m_Root.Root() / c.golden).string();
    // The picture is taken before the click, which closes the dialog.
    RegisterDialogScript(c.name, DialogScript().Render(rendered).Click(IDCANCEL));
    ASSERT_EQ(Send(c.message), 0) << c.name;
    // An empty text means that the pictures match; otherwise it tells the difference.
    const std::string difference = m470test::CompareWithGolden(rendered, c.golden);
    EXPECT_TRUE(difference.empty()) << c.name << ": " << difference;
  }
}

}  // namespace
}  // namespace e2e
