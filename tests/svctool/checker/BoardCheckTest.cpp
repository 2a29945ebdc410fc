// "&Board Check..." of the main dialog: the administrator's way into the inspection wizard.

#include <algorithm>

#include "platform/ui/PropertySheet.h"
#include "svctool/app/AccessLevel.h"
#include "svctool/ui/BriskoToolDlg.h"
#include "tests/svctool/ui/ToolWindowsTest.h"

namespace toolwindows {
namespace {

// Runs the main dialog on the simulated device with queued scripts, and checks that its board
// check button opens an untitled wizard at the sensor page, with the vendor page read and no
// message box shown.
class BoardCheck : public ToolWindows {};

TEST_F(BoardCheck, TheAdministratorOpensTheUntitledWizardAfterReadingTheVendorPage) {
  m470sim::DeviceOptions options;
  options.product = "TX-6620C";
  StartDevice(options);
  Connect(brisko::kLevelAdministrator);
  // Drops the commands sent while connecting, so a match below can only come from the dialog or
  // its wizard.
  Device().ClearReceived();
  // An untitled wizard gives an empty caption, so the start value must not be empty, or a wizard
  // that never opened would pass.
  std::string caption = "(not opened)", page;
  const DialogScript wizard = DialogScript()
                                  .Call([&](HWND sheet) {
                                    caption = GetWindowTextString(sheet);
                                    page = GetWindowTextString(PropSheet_GetCurrentPageHwnd(sheet));
                                  })
                                  .Click(IDCANCEL);
  brisko::CBriskoToolDlg dialog(brisko::kLevelAdministrator);
  QueueDialogScript(DialogScript().Call([&](HWND) { QueueDialogScript(wizard); }).Click(1291).Click(8));
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(caption, "");
  EXPECT_EQ(page, "Sensor Check");
  // SCSI INQUIRY with the EVPD bit set: page F0, allocation length 0x0030, 48 bytes.
  const std::vector<uint8_t> vendorPage = {0x12, 0x01, 0xF0, 0x00, 0x30, 0x00};
  const auto received = Device().Received();
  EXPECT_TRUE(std::any_of(received.begin(), received.end(), [&](const auto& c) { return c.cdb == vendorPage; }));
  EXPECT_TRUE(MessageBoxLines().empty());
}

}  // namespace
}  // namespace toolwindows
