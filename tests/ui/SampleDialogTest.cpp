// The sample dialog with every control, rendered headless, equals its golden picture pixel for
// pixel. scripts/ui-goldens.sh rewrites the golden on purpose (M470_UI_WRITE_GOLDENS=1); a failing
// test never does.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/support/GoldenPictures.h"
#include "tests/support/TestImage.h"
#include "tests/support/TestSysroot.h"
#include "tests/ui/DialogTestSupport.h"
#include "tests/ui/SampleDialog.h"

namespace fs = std::filesystem;
using namespace dlgtest;

namespace {

// Each test queues a script of user actions and then runs the sample dialog modally, so the script
// must be queued first and must end by closing the dialog. The checks use the returned command id,
// the values kept in sample::g_result, control states read from inside the script, or a rendered
// picture.
class SampleDialogTest : public DialogTest {};

}  // namespace

TEST_F(SampleDialogTest, RendersAsItsGolden) {
  m470test::TestSysroot sysroot;
  const std::string rendered = (sysroot.Root() / "sample-dialog.png").string();
  QueueDialogScript(DialogScript().Render(rendered).Key(VK_ESCAPE));
  // Stops the test if the dialog did not end by Escape, before a picture is compared.
  ASSERT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDCANCEL);

  // An empty string means that the pictures match; otherwise it says how they differ.
  const std::string difference = m470test::CompareWithGolden(rendered, "sample-dialog.png");
  EXPECT_TRUE(difference.empty()) << difference << " (kept: copy it away to look at it)";
}

TEST_F(SampleDialogTest, ClickTypeAndEnterReturnTheTextAndTheCheck) {
  // Enter presses the default button, OK, so the procedure stores the name and the check.
  QueueDialogScript(DialogScript().Click(sample::kDuplexCheck).Click(sample::kNameEdit).Type("Batch 7").Key(VK_RETURN));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDOK);
  EXPECT_EQ(sample::g_result.name, "Batch 7");
  EXPECT_TRUE(sample::g_result.duplex);
}

TEST_F(SampleDialogTest, PickChoosesListAndComboItemsByText) {
  QueueDialogScript(DialogScript()
                        .Pick(sample::kCombo, "Legal")
                        .Pick(sample::kList, "600 dpi")
                        .Call([](HWND d) {
                          // "Legal" was the third string added and "600 dpi" the fifth, and
                          // neither list sorts, hence the indexes 2 and 4.
                          EXPECT_EQ(SendDlgItemMessageA(d, sample::kCombo, CB_GETCURSEL, 0, 0), 2);
                          EXPECT_EQ(SendDlgItemMessageA(d, sample::kList, LB_GETCURSEL, 0, 0), 4);
                        })
                        .Key(VK_ESCAPE));
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDCANCEL);
}

TEST_F(SampleDialogTest, ADragMovesTheTrackbarsThumbAndADoubleClickReachesTheList) {
  // Where the thumb is: from the same dialog made modeless first.
  HWND probe = CreateDialogIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0);
  ASSERT_NE(probe, nullptr);
  HWND track = GetDlgItem(probe, sample::kTrack);
  RECT thumb{};
  SendMessageA(track, TBM_GETTHUMBRECT, 0, LPARAM(&thumb));
  // A RECT is treated as two points, its corners, which turns it from trackbar into dialog
  // coordinates.
  MapWindowPoints(track, probe, reinterpret_cast<POINT*>(&thumb), 2);
  RECT trackRect{};
  GetWindowRect(track, &trackRect);
  DestroyWindow(probe);
  const POINT from{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  // Only the trackbar's width is used, so its screen coordinates do no harm. A full width to the
  // right of the thumb lies past the end, and the position stops at the maximum of 10.
  const POINT to{from.x + (trackRect.right - trackRect.left), from.y};  // past the end

  int doubleClicks = 0;
  QueueDialogScript(DialogScript()
                        .Drag(from, to)
                        .Call([](HWND d) { EXPECT_EQ(SendDlgItemMessageA(d, sample::kTrack, TBM_GETPOS, 0, 0), 10); })
                        .Call([&doubleClicks](HWND d) {
                          // The list's parent hears of a double click.
                          SetWindowLongPtrA(d, GWLP_USERDATA, LONG_PTR(&doubleClicks));
                        })
                        .DoubleClick(sample::kList)
                        .Key(VK_ESCAPE));
  // A lambda used as a dialog procedure cannot capture, so the counter's address travels through
  // GWLP_USERDATA, where the script stores it.
  auto proc = [](HWND d, UINT message, WPARAM wParam, LPARAM lParam) -> INT_PTR {
    if (message == WM_COMMAND && LOWORD(wParam) == sample::kList && HIWORD(wParam) == LBN_DBLCLK) {
      // The value is null until the script has stored the address.
      if (auto* n = reinterpret_cast<int*>(GetWindowLongPtrA(d, GWLP_USERDATA))) ++*n;
    }
    // Everything still goes on to the sample's procedure, which fills the controls and ends the
    // dialog.
    return sample::Proc(d, message, wParam, lParam);
  };
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, proc, 0), IDCANCEL);
  EXPECT_EQ(doubleClicks, 1);
}
