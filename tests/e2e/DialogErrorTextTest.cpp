// A dialog the driver has no template for, asked for through DivOrod: the person's box says that
// the dialog's resource cannot be found, not that some file is missing.
#include <optional>
#include <string>
#include <vector>

#include "framework/dialogs/SDKDialogs.h"
#include "platform/ui/MessageBox.h"
#include "tests/e2e/DialogSession.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

constexpr uint32_t kWiaDialog = 297;  // the driver has no "WIADIALOG"

class DialogErrorText : public DialogSession {};

TEST_F(DialogErrorText, AMissingTemplateIsSaidToBeAResourceNotFound) {
  std::vector<std::string> shown;
  SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
    shown.push_back(call.caption + ": " + call.text);
    return std::nullopt;
  });
  SDKModelessDlgRequest request{};
  EXPECT_EQ(Send(kWiaDialog, 0, Ptr(&request)), 0);
  EXPECT_EQ(request.window, nullptr);
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Dialog Error: The specified resource name cannot be found in the image file."}));
}

}  // namespace
}  // namespace e2e
