// The device check and the imprinter check on the simulated M-470.

#include <gtest/gtest.h>

#include "platform/ui/controls/ListView.h"
#include "platform/ui/controls/Static.h"
#include "svctool/service/CheckDeviceDialogs.h"
#include "svctool/service/ServiceDialogs.h"
#include "tests/svctool/service/ServiceDialogTest.h"

namespace servicetest {
namespace {

constexpr int kList = 1124;
constexpr int kSerialEdit = 1320;
constexpr int kSerialSet = 1321;

// Names and versions are numbered from 0, so row i has to read "MODULEi" and "Vi", and the version
// in the last row tells at which module the list stopped.
std::vector<m470sim::FirmwareModule> Modules(size_t count) {
  std::vector<m470sim::FirmwareModule> modules;
  for (size_t i = 0; i < count; ++i) modules.push_back({"MODULE" + std::to_string(i), "V" + std::to_string(i)});
  return modules;
}

// LVM_GETITEMTEXTA takes the row in wParam and the column in iSubItem, and copies the text into
// the caller's buffer. The buffer holds 64 bytes, so a longer text would be cut to 63 characters
// and its terminator.
std::string Cell(HWND list, int row, int column) {
  char text[64] = {};
  LVITEMA item;
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

class CheckDevice : public ServiceDialogTest {
 protected:
  // The script has to be queued before the call, since the call returns only when the modal dialog
  // has closed. Each script must therefore end with a step that closes the dialog.
  INT_PTR Run(DialogScript script) {
    brisko::SetCurrentUserLevel(brisko::kLevelService);
    QueueDialogScript(std::move(script));
    return brisko::RunCheckDeviceDialog(nullptr, m_Scanner);
  }
};

TEST_F(CheckDevice, TheListShowsTheDevicesModulesUpToAHundred) {
  struct Case {
    size_t modules;
    int shown;
  };
  Connect();
  // The counts lie on both sides of the limit: 100 modules just fit, while of 120 the last twenty
  // are left out, so the last row reads V99 and not V119.
  for (const Case c : {Case{0, 0}, Case{3, 3}, Case{100, 100}, Case{120, 100}}) {
    SCOPED_TRACE(c.modules);
    Device().SetFirmwareModules(Modules(c.modules));
    // Starts at -1 so that a script that never ran cannot pass for the empty list of the first
    // case.
    int rows = -1;
    std::string first, lastVersion;
    EXPECT_EQ(Run(DialogScript()
                      .Call([&](HWND d) {
                        const HWND list = GetDlgItem(d, kList);
                        rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
                        // An empty list has no cell to read: rows - 1 would be -1.
                        if (rows > 0) {
                          first = Cell(list, 0, 0) + " " + Cell(list, 0, 1);
                          lastVersion = Cell(list, rows - 1, 1);
                        }
                      })
                      .Key(VK_ESCAPE)),
              IDCANCEL);
    EXPECT_EQ(rows, c.shown);
    if (c.shown > 0) {
      EXPECT_EQ(first, "MODULE0 V0");
      EXPECT_EQ(lastVersion, "V" + std::to_string(c.shown - 1));
    }
  }
}

TEST_F(CheckDevice, TheSerialNumberIsSetAndReadBack) {
  Connect();
  std::string opened, shown;
  DialogScript script;
  script.Call([&](HWND d) { opened = Text(d, kSerialEdit); });
  Enter(script, kSerialEdit, "DM000001");
  script.Key(VK_RETURN);  // Enter in the edit does not close the dialog
  script.Click(kSerialSet).Call([&](HWND d) { shown = Text(d, kSerialEdit); });
  // Twenty letters are typed, more than the field keeps. A to O come back, fifteen characters, and
  // the field's byte 15 is the zero that ends them.
  Enter(script, kSerialEdit, "ABCDEFGHIJKLMNOPQRST");
  // Button 8 closes the dialog, and the result is still IDCANCEL.
  script.Click(kSerialSet).Click(8);
  EXPECT_EQ(Run(std::move(script)), IDCANCEL);
  // The simulator's own number has sixteen characters and is shown whole, whereas one set through
  // the dialog keeps fifteen.
  EXPECT_EQ(opened, "M470SIM000000001");
  EXPECT_EQ(shown, "DM000001");
  EXPECT_EQ(m_Scanner.GetSerialNumber(), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(Bank(0).Bytes()[wire::ServiceDataPage::kSerialOffset + 15], 0);
}

TEST_F(CheckDevice, AFailingSerialNumberIsShownAndTheHiddenButtonsRunNothing) {
  Connect();
  Device().SetReady(false);
  // The expected text comes from a read that fails in the same way, so the test does not hard-code
  // the wording.
  const std::string error = ErrorTextOfARead();
  Device().SetReady(true);
  DialogScript script;
  // The device stops being ready only once the dialog is open. Had it failed earlier, the opening
  // could add a message box of its own to the one expected below.
  script.Call([&](HWND d) {
    Device().SetReady(false);
    // The commands are sent straight to the dialog procedure, without a click on the buttons. The
    // one message box expected at the end belongs to the Set button, so these three must produce
    // none.
    for (int hidden : {1115, 1144, 1120}) SendMessageA(d, WM_COMMAND, static_cast<WPARAM>(hidden), 0);
  });
  script.Click(kSerialSet).Call([&](HWND) { Device().SetReady(true); }).Click(8);
  EXPECT_EQ(Run(std::move(script)), IDCANCEL);
  EXPECT_EQ(MessageBoxLines(), std::vector<std::string>{"MessageBox [BriskoTool] " + error + " -> IDOK"});
  EXPECT_TRUE(Device().ImprinterDischarges().empty());
}

class CheckImprinter : public ServiceDialogTest {
 protected:
  void SetUp() override {
    ServiceDialogTest::SetUp();
    Connect();
  }
};

TEST_F(CheckImprinter, TheStatusIsPolledAndTheTextsChangeOnlyWithIt) {
  struct Seen {
    std::string head, power;
    HBITMAP headLamp, powerLamp;
  };
  std::vector<Seen> seen;
  // STM_GETIMAGE returns the handle of the bitmap a lamp shows. Comparing handles tells whether a
  // lamp changed without looking at pixels.
  const auto look = [&](HWND d) {
    seen.push_back({Text(d, 1118), Text(d, 1119),
                    reinterpret_cast<HBITMAP>(SendDlgItemMessageA(d, 1282, STM_GETIMAGE, IMAGE_BITMAP, 0)),
                    reinterpret_cast<HBITMAP>(SendDlgItemMessageA(d, 1283, STM_GETIMAGE, IMAGE_BITMAP, 0))});
  };
  brisko::CCheckImprinterDlg dialog(m_Scanner, brisko::kLevelAdministrator);
  // Each change of the device is followed by a wait, so that the dialog's poll can run before the
  // next look. Without it the look could still find the old texts and lamps.
  QueueDialogScript(DialogScript()
                        .Call(look)
                        .Call([&](HWND) { Device().SetImprinter(true, false); })
                        .Wait(100)
                        .Call(look)
                        .Call([&](HWND) { Device().SetImprinter(true, true); })
                        .Wait(100)
                        .Call(look)
                        .Click(1117)
                        .Click(8));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  ASSERT_EQ(seen.size(), 3u);
  // No head and no 16 V is what the dialog starts from: nothing to write, but grey lamps.
  EXPECT_EQ(seen[0].head, "");
  EXPECT_EQ(seen[0].power, "");
  EXPECT_NE(seen[0].headLamp, nullptr);
  EXPECT_EQ(seen[1].head, "Detected");
  EXPECT_EQ(seen[1].power, "OFF");
  EXPECT_NE(seen[1].headLamp, seen[0].headLamp) << "red";
  // With a head but no power the two lamps must differ: the head's has changed from its first
  // picture, the power's has not taken that same one.
  EXPECT_NE(seen[1].powerLamp, seen[1].headLamp) << "grey";
  EXPECT_EQ(seen[2].power, "ON");
  // Button 1117 was clicked once, so exactly one discharge with the value 15 may have arrived.
  EXPECT_EQ(Device().ImprinterDischarges(), std::vector<uint8_t>{15});
}

}  // namespace
}  // namespace servicetest
