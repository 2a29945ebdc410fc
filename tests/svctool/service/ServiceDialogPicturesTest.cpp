// Each service dialog rendered headless on the simulated M-470, compared with its golden picture
// (tests/data/ui/service/; scripts/service-goldens.sh rewrites them).

#include <gtest/gtest.h>

#include <functional>

#include "svctool/service/CheckDeviceDialogs.h"
#include "svctool/service/CountersDlg.h"
#include "svctool/service/ServiceSettingDialogs.h"
#include "tests/support/GoldenPictures.h"
#include "tests/svctool/service/ServiceDialogTest.h"

namespace servicetest {
namespace {

class ServiceDialogPictures : public ServiceDialogTest {};

// Returns a function that builds the dialog when it is called, not when the table is set up. The
// dialog gets the administrator level directly, so the level of the current user plays no part.
template <class Dialog>
std::function<INT_PTR(CScanner&)> Open() {
  return [](CScanner& scanner) {
    Dialog dialog(scanner, brisko::kLevelAdministrator);
    return dialog.DoModal();
  };
}

TEST_F(ServiceDialogPictures, EachDialogLooksAsItsGolden) {
  Connect();
  // The values written to the device here appear in the pictures, so a change to one of them
  // requires new goldens. The bank is read first and written back whole, which keeps its other
  // fields.
  wire::ServiceDataPage bank0 = Bank(0);
  bank0.Set(wire::ServiceField::PaperSupply, 123456);
  bank0.Set(wire::ServiceField::JamCountP01, 12);
  bank0.Set(wire::ServiceField::JamCountP02, 3);
  bank0.Set(wire::ServiceField::RollerBaseCount, 100000);
  bank0.Set(wire::ServiceField::PadBaseCount, 23456);
  WriteBank(0, bank0);
  m_Scanner.SetImprinterResistData(-47, 118);
  m_Scanner.SetResistData(0xFFFB, 300);
  // A head without power, so that the imprinter check is drawn with its two lamps in different
  // states.
  Device().SetImprinter(true, false);
  struct Case {
    const char* golden;
    std::function<INT_PTR(CScanner&)> open;
  };
  // Each name serves twice: as the file the picture is rendered to in the test's own directory,
  // and as the golden under service/.
  const Case cases[] = {
      {"counters.png", Open<brisko::CCountersDlg>()},
      {"check-device.png", Open<brisko::CCheckDeviceDlg>()},
      {"check-imprinter.png", Open<brisko::CCheckImprinterDlg>()},
      {"serial-number.png", Open<brisko::CSerialNumberDlg>()},
      {"sleep-mode.png", Open<brisko::CSetSleepModeDlg>()},
      {"maximum-document-size.png", Open<brisko::CSetMaximumDocumentSizeDlg>()},
      {"imprinter-registration.png", Open<brisko::CImprinterResistDlg>()},
      {"registration-values.png", Open<brisko::CRegistDataDlg>()},
      {"descriptor-id.png", Open<brisko::CTempDescriptorIDDlg>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    const std::string render = (m_Sysroot.Root() / c.golden).string();
    // The picture has to be taken before the dialog is ended. Ending it from the script works the
    // same for all of them, whatever buttons they have.
    QueueDialogScript(DialogScript().Render(render).Call([](HWND d) { EndDialog(d, IDCANCEL); }));
    EXPECT_EQ(c.open(m_Scanner), IDCANCEL);
    const std::string difference = m470test::CompareWithGolden(render, std::string("service/") + c.golden);
    EXPECT_TRUE(difference.empty()) << difference;
  }
  // A message box would mean that a dialog failed to read the device, even if its picture happened
  // to match.
  EXPECT_TRUE(MessageBoxLines().empty());
}

}  // namespace
}  // namespace servicetest
