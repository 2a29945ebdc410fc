// The sample dialog in a real window under Xvfb: a person (xdotool) clicks "Duplex", types a name
// and presses Enter; the dialog returns IDOK with the text and the check, and before Enter the
// screen shows exactly the headless render of the same state.

#include <future>
#include <thread>

#include "platform/ui/Backend.h"
#include "platform/ui/Script.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/SampleDialog.h"

namespace {

using namespace platform;
using namespace platform::ui;

constexpr const char* kTyped = "Batch 7";

// Where the person's side clicks and looks, in screen coordinates.
struct Places {
  RECT dialog;
  POINT duplex;
  POINT name;
};
std::promise<Places>* g_places = nullptr;

POINT CentreOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

INT_PTR PlacesProc(HWND d, UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR result = sample::Proc(d, message, wParam, lParam);
  if (message == WM_INITDIALOG && g_places) {
    Places p;
    GetWindowRect(d, &p.dialog);
    p.duplex = CentreOf(GetDlgItem(d, sample::kDuplexCheck));
    p.name = CentreOf(GetDlgItem(d, sample::kNameEdit));
    g_places->set_value(p);
    g_places = nullptr;
  }
  return result;
}

class SampleDialogXvfbTest : public m470test::XvfbTest {};

}  // namespace

TEST_F(SampleDialogXvfbTest, APersonsClicksAndKeysGiveTheHeadlessPictureAndAnswer) {
  if (!InXvfbProcess()) {
    // This process is headless: the same steps by the script give the picture to expect.
    QueueDialogScript(DialogScript()
                          .Click(sample::kDuplexCheck)
                          .Click(sample::kNameEdit)
                          .Type(kTyped)
                          .Render(SharedFile("headless.png"))
                          .Key(VK_RETURN));
    ASSERT_EQ(DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, sample::Proc, 0), IDOK);
    ASSERT_EQ(sample::g_result.name, kTyped);
  }
  if (!UnderXvfb()) return;
  ASSERT_STREQ(Backend().Name(), "sdl");

  std::promise<Places> places;
  g_places = &places;
  std::future<Places> shown = places.get_future();
  // The person's side, while the modal loop runs on this thread.
  std::thread person([this, &shown] {
    const unsigned long window = m470test::XWaitForWindow(sample::kCaption);
    if (!window || shown.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the dialog never showed";
      return;
    }
    const Places p = shown.get();
    m470test::XFocusWindow(window);
    m470test::XClick(p.duplex.x, p.duplex.y);
    m470test::XClick(p.name.x, p.name.y);
    m470test::XType(kTyped);
    ExpectScreen(p.dialog, SharedFile("headless.png"));
    m470test::XKey("Return");
  });
  const INT_PTR result = DialogBoxIndirectParamA(nullptr, sample::Template(), nullptr, PlacesProc, 0);
  person.join();
  g_places = nullptr;
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(sample::g_result.name, kTyped);
  EXPECT_TRUE(sample::g_result.duplex);
}
