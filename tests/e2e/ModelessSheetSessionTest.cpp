// The extended settings sheet an application opens modelessly with message 293 through DivOrod,
// with the simulated M-470.
#include <optional>
#include <string>
#include <vector>

#include "framework/dialogs/SDKDialogs.h"
#include "platform/ui/Backend.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Script.h"
#include "platform/ui/Window.h"
#include "tests/e2e/DialogSession.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kExtendedSettings = 293;

class ModelessSheetSession : public DialogSession {};

// The M-470 names pages for this sheet that its resources do not hold yet: the application hears
// that no sheet opened, and nothing of it stays behind.
TEST_F(ModelessSheetSession, ASheetWithoutItsPagesOpensNothingAndSaysSo) {
  const std::string resolution = GetText(ISIS_TAG_XRESOLUTION);
  SDKModelessDlgRequest request{};
  request.window = reinterpret_cast<HWND>(1);
  EXPECT_EQ(Send(kExtendedSettings, 0, Ptr(&request)), Err(ZIZ_ERR_CANCEL));
  EXPECT_EQ(request.window, nullptr);
  EXPECT_EQ(ThreadWindows(), 0u);
  EXPECT_EQ(GetText(ISIS_TAG_XRESOLUTION), resolution);
  EXPECT_TRUE(m_Boxes.empty());
  // The settings sheet opens as before.
  EXPECT_EQ(Send(288, 0, 0), 0);
}

}  // namespace
}  // namespace e2e
