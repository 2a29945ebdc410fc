// An application's batch-separation request (TwainBatchsepDlg set to the address of its record)
// through DivOrod: the driver shows its batch-separation dialog at once, titled as the request
// says, over the request's owner; OK keeps the feeding and separation picked there, Cancel takes
// them back, and a request of another size shows nothing. Headless a script plays the person and
// the picture equals its golden; under Xvfb the dialog is a real window a person answers by keys.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/dialogs/DriverResources.h"
#include "driver/tags/TagNumbers.h"
#include "driver/tags/behaviours/BatchSepBehaviours.h"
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
#include "tests/support/GoldenPictures.h"
#include "tests/support/Xvfb.h"

namespace e2e {
namespace {

using namespace platform;
using namespace platform::ui;

// ManualFeedEx as an application reads it.
constexpr uint16_t kManualFeedExApplication = 4193;
constexpr int32_t kAutomaticFeeding = 3;
constexpr const char* kTitle = "Job separation of the batch";

HWND InnerCombo(HWND dialog, int id) { return GetWindow(GetDlgItem(dialog, id), GW_CHILD); }
std::string Selected(HWND combo) {
  const LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (sel < 0) return {};
  char text[256] = {};
  SendMessageA(combo, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(text));
  return text;
}

class BatchSepDialog : public DialogSession {
 protected:
  int32_t Request(ExtendedBatchSepRequest& request) {
    return Send(ZIZ_TAG_SET_LONG, IsisTagArgument(TAG_TWAIN_BATCHSEP_DLG), Ptr(&request));
  }
};

TEST_F(BatchSepDialog, TheRequestShowsTheDialogTitledAsAskedAndOkKeepsThePick) {
  struct Case {
    int closeId;
    int32_t feedingAfter;
  };
  const Case cases[] = {{.closeId = IDCANCEL, .feedingAfter = 0}, {.closeId = IDOK, .feedingAfter = kAutomaticFeeding}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closeId);
    ASSERT_EQ(GetLong(kManualFeedExApplication), 0);
    std::string caption, partition;
    std::vector<std::string> feedings;
    int shown = 0;
    RegisterDialogScript(TwainBatchsepDlgBehaviourC::kDialogName,
                         DialogScript()
                             .Call([&](HWND d) {
                               ++shown;
                               caption = GetWindowTextString(d);
                               feedings = ComboBoxItems(InnerCombo(d, kBatchSepFeeding));
                               partition = Selected(InnerCombo(d, kBatchSepPartition));
                             })
                             // The person tabs to the feeding box and presses End: its last item.
                             .Call([](HWND d) {
                               SendMessageA(d, WM_NEXTDLGCTL, WPARAM(InnerCombo(d, kBatchSepFeeding)), 1);
                             })
                             .Key(VK_END)
                             .Click(c.closeId));
    ExtendedBatchSepRequest request{.size = 16, .owner = nullptr, .title = kTitle, .unused = 0};
    EXPECT_GE(Request(request), 0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(caption, kTitle);
    EXPECT_EQ(feedings, (std::vector<std::string>{"Standard Feeding", "Panel-Feeding", "Automatic Feeding"}));
    EXPECT_EQ(partition, "None");
    EXPECT_EQ(GetLong(kManualFeedExApplication), c.feedingAfter);
    EXPECT_EQ(ThreadWindows(), 0u);
    ASSERT_GE(SetLong(kManualFeedExApplication, 0), 0);
  }
  EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
}

TEST_F(BatchSepDialog, ARequestOfAnotherSizeOrWithoutATitleIsTakenAsItDeserves) {
  int shown = 0;
  std::string caption;
  RegisterDialogScript(TwainBatchsepDlgBehaviourC::kDialogName, DialogScript()
                                                                    .Call([&](HWND d) {
                                                                      ++shown;
                                                                      caption = GetWindowTextString(d);
                                                                    })
                                                                    .Click(IDCANCEL));
  ExtendedBatchSepRequest wrongSize{.size = 12, .owner = nullptr, .title = kTitle, .unused = 0};
  EXPECT_GE(Request(wrongSize), 0);
  EXPECT_EQ(shown, 0) << "no dialog for a record of another size";
  ExtendedBatchSepRequest untitled{.size = 16, .owner = nullptr, .title = nullptr, .unused = 0};
  EXPECT_GE(Request(untitled), 0);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(caption, "Batch Separation") << "the dialog's own caption";
  EXPECT_TRUE(m_Boxes.empty()) << testing::PrintToString(m_Boxes);
}

TEST_F(BatchSepDialog, TheDialogLooksAsItsGolden) {
  const std::string rendered = (m_Root.Root() / "driver-batchsep-dialog.png").string();
  RegisterDialogScript(TwainBatchsepDlgBehaviourC::kDialogName, DialogScript().Render(rendered).Click(IDCANCEL));
  ExtendedBatchSepRequest request{.size = 16, .owner = nullptr, .title = kTitle, .unused = 0};
  ASSERT_GE(Request(request), 0);
  const std::string difference = m470test::CompareWithGolden(rendered, "driver-batchsep-dialog.png");
  EXPECT_TRUE(difference.empty()) << difference;
}

// ---- a real window under Xvfb ----

class BatchSepDialogXvfb : public DriverXvfbSession {
 protected:
  void OpenDriver() { OpenWithChosenDevice(); }
};

TEST_F(BatchSepDialogXvfb, APersonPicksAutomaticFeedingByKeysAndEnterKeepsIt) {
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");
  OpenDriver();
  ASSERT_EQ(GetLong(kManualFeedExApplication), 0);
  std::vector<std::string> boxes;
  SetMessageBoxScript([&](const MessageBoxCall& call) -> std::optional<int> {
    boxes.push_back(call.caption + ": " + call.text);
    return std::nullopt;
  });
  bool shown = false;
  std::thread person([&] {
    // The dialog carries the request's title: that is the window the person finds.
    const unsigned long window = m470test::XWaitForWindow(kTitle, 60);
    if (!window) return;
    shown = true;
    m470test::XFocusWindow(window);
    // The feeding box has the focus first; End picks its last item, Enter presses OK.
    m470test::XKey("End");
    m470test::XKey("Return");
  });
  ExtendedBatchSepRequest request{.size = 16, .owner = nullptr, .title = kTitle, .unused = 0};
  const int32_t result = m_Host.Send(ZIZ_TAG_SET_LONG, IsisTagArgument(TAG_TWAIN_BATCHSEP_DLG), Ptr(&request));
  person.join();
  ResetMessageBoxScript();
  EXPECT_GE(result, 0);
  EXPECT_TRUE(shown) << "the dialog \"" << kTitle << "\" never showed";
  EXPECT_EQ(GetLong(kManualFeedExApplication), kAutomaticFeeding);
  EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
}

}  // namespace
}  // namespace e2e
