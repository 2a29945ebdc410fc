// The dialog services of the driver: dialog runs with their flags and results, the tag values a
// dialog takes back when cancelled, UseOldAffects and Window around the settings dialogs, hooks
// looked up by name, the module and profile names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/dialogs/SDKDialogRunner.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "tests/framework/DispatchTestDriver.h"

namespace dispatchtest {
namespace {

class DispatchDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Dv1HostReset();
    g_switches = Switches{};
    m_Driver.InitTags();
  }
  void TearDown() override {
    SDKResetDialogScript();
    Dv1HostReset();
  }

  int32_t Send(uint32_t message, intptr_t arg1 = 0, intptr_t arg2 = 0) {
    return m_Driver.HandleMessage(nullptr, message, arg1, arg2);
  }

  DispatchTestDriverC m_Driver;
};

TEST_F(DispatchDialogs, ResultsOfARun) {
  struct Case {
    const char* what;
    std::optional<int32_t> answer;  // the dialog's own result; none: closed with Cancel
    uint32_t flags;
    int32_t result;
    int32_t brightness;  // after the run; the dialog sets 40
  };
  const Case cases[] = {
      {"OK keeps the values", 0, 0, 0, 40},
      {"Cancel takes them back", std::nullopt, 0, 0, 128},
      {"Cancel reported with 0x04", std::nullopt, 0x04, ZIZ_ERR_CANCEL, 128},
      {"values not saved with 0x20", std::nullopt, 0x20, 0, 40},
      {"a dialog that could not run", -4999, 0, -4999, 128},
  };
  for (const Case& c : cases) {
    m_Driver.m_Brightness.ResetAllToDefault();
    uint32_t flagsSeen = 0;
    SDKSetDialogScript([&](const SDKDialogRun& run) -> std::optional<int32_t> {
      flagsSeen = run.driver->GetDialogFlags();
      static_cast<DispatchTestDriverC*>(run.driver)->m_Brightness.SetLong(0, 40);
      return c.answer;
    });
    EXPECT_EQ(m_Driver.DoDialog(nullptr, "TESTDIALOG", c.flags), c.result) << c.what;
    EXPECT_EQ(flagsSeen, c.flags) << c.what;
    EXPECT_EQ(m_Driver.GetDialogFlags(), 0u) << c.what;
    EXPECT_EQ(m_Driver.m_Brightness.GetLong(0), c.brightness) << c.what;
  }
  EXPECT_THROW(m_Driver.DoDialog(nullptr, "", 0), int);
}

std::vector<std::string> g_hookCalls;

int32_t PlainExitCancel(SDKDriverBaseC*, platform::ui::HWND) {
  g_hookCalls.push_back("plain");
  return 0;
}
int32_t DecoratedExitCancel(SDKDriverBaseC*, platform::ui::HWND) {
  g_hookCalls.push_back("decorated");
  return 0;
}

TEST_F(DispatchDialogs, ACancelledDialogCallsItsExitCancelHook) {
  g_hookCalls.clear();
  SDKRegisterNamedHook("_HOOKDIALOG_exitcancel@8", &DecoratedExitCancel);
  m_Driver.DoDialog(nullptr, "HOOKDIALOG", 0);
  SDKRegisterNamedHook("HOOKDIALOG_exitcancel", &PlainExitCancel);  // the plain name comes first
  m_Driver.DoDialog(nullptr, "HOOKDIALOG", 0);
  SDKSetDialogScript([](const SDKDialogRun&) { return std::optional<int32_t>(0); });
  m_Driver.DoDialog(nullptr, "HOOKDIALOG", 0);  // OK: no exit-cancel hook
  EXPECT_EQ(g_hookCalls, (std::vector<std::string>{"decorated", "plain"}));
  SDKRegisterNamedHook("HOOKDIALOG_exitcancel", nullptr);
  SDKRegisterNamedHook("_HOOKDIALOG_exitcancel@8", nullptr);
  EXPECT_EQ(SDKFindNamedHook("HOOKDIALOG", "exitcancel"), nullptr);
}

TEST_F(DispatchDialogs, HookNames) {
  SDKRegisterNamedHook("OnSDKDialogOpen", &PlainExitCancel);
  EXPECT_EQ(SDKFindNamedHook("OnSDKDialog", "Open", false), &PlainExitCancel);
  EXPECT_EQ(SDKFindNamedHook("OnSDKDialog", "Open", true), nullptr);
  EXPECT_EQ(SDKFindNamedHook("", "Open", false), nullptr);
  EXPECT_EQ(SDKFindNamedHook("OnSDKDialog", "", false), nullptr);
  EXPECT_EQ(SDKFindNamedHook(nullptr, "Open", false), nullptr);
  EXPECT_EQ(SDKCallNamedHook("NOSUCH", "start", &m_Driver, nullptr), 0);
  SDKRegisterNamedHook("OnSDKDialogOpen", nullptr);
}

TEST_F(DispatchDialogs, TheDialogMessages) {
  std::vector<SDKDialogRun> runs;
  int32_t oldAffectsSeen = -1;
  int32_t windowSeen = -1;
  bool openSeen = false;
  SDKSetDialogScript([&](const SDKDialogRun& run) -> std::optional<int32_t> {
    runs.push_back(run);
    oldAffectsSeen = m_Driver.m_UseOldAffects.GetLong(0);
    windowSeen = m_Driver.m_Window.GetLong(0);
    openSeen = m_Driver.IsDialogOpen();
    return 7;  // the dialog's own result
  });
  m_Driver.m_Window.SetLong(0, 1);
  auto* parent = reinterpret_cast<platform::ui::HWND>(0x42);
  struct Case {
    uint32_t message;
    intptr_t arg2;
    int32_t result;
    const char* dialog;
    uint32_t flags;
    int32_t oldAffects;  // UseOldAffects while it runs
    int32_t window;      // Window while it runs
    bool open;           // the driver's dialog-open flag while it runs
  };
  const Case cases[] = {
      {ZIZ_DRV_SET_DIALOG, 0x10, 0, "SETDIALOG", 0x14, 0, 0, true},
      {ZIZ_DRV_SET_DIALOG, 0x04, 7, "SETDIALOG", 0x04, 0, 0, true},  // the result asked for with 0x04
      {ZIZ_DRV_SET_MORE, 0, 0, "MOREDIALOG", 0, 0, 0, true},
      {ZIZ_DRV_ABOUT_DIALOG, 0, 0, "ABOUTDIALOG", 0, 1, 1, false},
      {ZIZ_DRV_AREA_DIALOG, 0x01, 0, "AREADIALOG", 0x01, 1, 1, true},
  };
  for (const Case& c : cases) {
    runs.clear();
    EXPECT_EQ(Send(c.message, reinterpret_cast<intptr_t>(parent), c.arg2), c.result) << c.dialog;
    ASSERT_EQ(runs.size(), 1u) << c.dialog;
    EXPECT_EQ(runs[0].name, c.dialog);
    EXPECT_EQ(runs[0].owner, parent) << c.dialog;
    EXPECT_EQ(runs[0].flags, c.flags) << c.dialog;
    EXPECT_EQ(oldAffectsSeen, c.oldAffects) << c.dialog;
    EXPECT_EQ(windowSeen, c.window) << c.dialog;
    EXPECT_EQ(openSeen, c.open) << c.dialog;
    // Everything as it was afterwards.
    EXPECT_EQ(m_Driver.m_UseOldAffects.GetLong(0), 1) << c.dialog;
    EXPECT_EQ(m_Driver.m_Window.GetLong(0), 1) << c.dialog;
    EXPECT_FALSE(m_Driver.IsDialogOpen()) << c.dialog;
  }
  // The device selection runs only for a driver with a Config_1 tag.
  runs.clear();
  EXPECT_EQ(Send(ZIZ_DRV_CONFIGURE, 0, 0), 0);
  EXPECT_TRUE(runs.empty());
  // The extended and WIA dialogs are modeless: they answer 0 at once and leave the values alone;
  // this driver's module has neither, so nothing opens and the record's window stays cleared.
  for (const uint32_t message : {ZIZ_DRV_EXTENDED_DIALOG, ZIZ_DRV_WIA_DIALOG}) {
    SDKModelessDlgRequest request{};
    EXPECT_EQ(Send(message, reinterpret_cast<intptr_t>(parent), reinterpret_cast<intptr_t>(&request)), 0) << message;
    EXPECT_EQ(request.window, nullptr) << message;
    EXPECT_TRUE(runs.empty()) << message;
    EXPECT_EQ(m_Driver.m_UseOldAffects.GetLong(0), 1) << message;
    EXPECT_EQ(m_Driver.m_Window.GetLong(0), 1) << message;
    EXPECT_EQ(m_Driver.GetControlClassUses(), 0) << message;
  }
}

TEST_F(DispatchDialogs, ModuleNames) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/opt/Program Files/Tarvo Electronics/M470/libM470.so", "M470"},
      {"C:\\WINDOWS\\TWAIN_32\\M470.dll", "M470"},
      {"D:M470.ds", "M470"},
      {"/x/name.second.so", "name"},
      {"libM470.so.1.0", "M470"},
      {"/x/lib", "lib"},
      {"/x/library.so", "rary"},
      {"plain", "plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(SDKModuleNameFromPath(c.path), c.name) << c.path;
  // This code lives in the test program itself.
  EXPECT_EQ(SDKGetModuleName(), "test_framework");
  char buffer[5];
  SDKGetModuleName(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "test");
  EXPECT_THROW(SDKGetModuleName(nullptr, 10), int);
  EXPECT_EQ(m_Driver.GetModuleNameUpper(), "TEST_FRAMEWORK");
}

TEST_F(DispatchDialogs, ProfileName) {
  EXPECT_EQ(m_Driver.GetProfileName(), "test_framework-Model");
  m_Driver.m_ScannerId.SetAscii("Office");
  EXPECT_EQ(m_Driver.GetProfileName(), "test_framework-Office");
  tagtest::TagTestDriverC withoutScannerId;
  EXPECT_EQ(withoutScannerId.GetProfileName(), "test_framework");
}

}  // namespace
}  // namespace dispatchtest
