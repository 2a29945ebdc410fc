// Side panels a started driver adds for its next sheet, from a panel text
// "tag,position,dialog[,caption]", as the driver's own code adds them; the sheet it opens through
// DivOrod (message 288) takes the panels and leaves the list empty for the next one.
#include <string>

#include "framework/dialogs/SDKDialogs.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "host/isis/IsisErrorBoundary.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "tests/e2e/DialogSession.h"

namespace e2e {
namespace {

using namespace platform::ui;

class SheetPanelsSession : public DialogSession {
 protected:
  int32_t AddSpec(const char* spec) {
    SDKDriverBaseC* driver = Block()->driver;
    return IsisGuard([&] { return CallAddPanelSpec(driver, spec); });
  }
  // The driver's classes live in the library the host loaded, so this program has no type
  // information for them to check the call against.
  __attribute__((no_sanitize("vptr"))) static int32_t CallAddPanelSpec(SDKDriverBaseC* driver, const char* spec) {
    return driver->AddPanelSpec(spec);
  }
};

TEST_F(SheetPanelsSession, APanelTextGivesItsPlaceOrIsRefusedWithNothingAdded) {
  struct Case {
    const char* spec;
    int32_t result;
  };
  // In order: each refused text leaves the ids of the next ones as they were.
  const Case cases[] = {
      {.spec = "OxaDeskew,top,DESKEWPANEL", .result = 11},
      {.spec = "OxaDeskew,LEFT,DESKEWPANEL,Deskew", .result = 21},
      {.spec = ",Right,SIDEPANEL", .result = 31},
      {.spec = "Units,bottom,UNITSPANEL", .result = 41},
      {.spec = "Units,middle,UNITSPANEL", .result = 12},  // another word is the top
      {.spec = "Units,,UNITSPANEL", .result = 13},
      {.spec = "OxaDeskew", .result = ZIZ_ERR_SOFTWARE},
      {.spec = "OxaDeskew,top", .result = ZIZ_ERR_SOFTWARE},
      {.spec = "OxaDeskew,top,", .result = ZIZ_ERR_SOFTWARE},
      {.spec = "", .result = ZIZ_ERR_SOFTWARE},
      {.spec = "OxaDeskew,left,DESKEWPANEL", .result = 22},
  };
  for (const Case& c : cases) EXPECT_EQ(AddSpec(c.spec), c.result) << '"' << c.spec << '"';
}

TEST_F(SheetPanelsSession, ASideHoldsTenPanels) {
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(AddSpec(",right,SIDEPANEL"), 31 + k);
  EXPECT_EQ(AddSpec(",right,SIDEPANEL"), ZIZ_ERR_SOFTWARE) << "the eleventh would take a bottom panel's id";
  EXPECT_EQ(AddSpec(",bottom,SIDEPANEL"), 41);
}

TEST_F(SheetPanelsSession, TheSheetTakesThePanelsAndTheNextStartsAnew) {
  ASSERT_EQ(AddSpec("OxaDeskew,top,NOSUCHPANEL"), 11);
  ASSERT_EQ(AddSpec("OxaDeskew,top,NOSUCHPANEL"), 12);
  bool shown = false;
  const std::string config = GetText(ISIS_TAG_CONFIG_1);
  const std::string device = config == "no devices found" ? GetText(ISIS_TAG_SCANNER_ID) + " <Simulated>" : config;
  RegisterDialogScript("Properties for " + device, DialogScript().Call([&](HWND) { shown = true; }).Click(IDCANCEL));
  EXPECT_EQ(Send(288, 0, 0), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(AddSpec("OxaDeskew,top,NOSUCHPANEL"), 11) << "the list was emptied by the sheet";
}

}  // namespace
}  // namespace e2e
