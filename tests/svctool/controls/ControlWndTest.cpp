// How a control object takes over a dialog item and lets go of it.

#include <gtest/gtest.h>

#include <memory>

#include "tests/svctool/controls/ControlsTestDialog.h"

namespace controlstest {
namespace {

class ControlWndTest : public ControlsTest {};

TEST_F(ControlWndTest, AnItemIsTakenOnceAndWorksOnAfterItsObjectGoes) {
  Run([](HostDialog& d) {
    brisko::CGraphMemory stranger;
    EXPECT_FALSE(stranger.SubclassDlgItem(4711, d.m_hWnd));      // no such item
    EXPECT_FALSE(stranger.SubclassDlgItem(kMemory, d.m_hWnd));   // taken by the dialog's strip
    EXPECT_EQ(stranger.m_hWnd, nullptr);

    HWND plain = GetDlgItem(d.m_hWnd, kPlain);
    auto text = std::make_unique<brisko::CScrollText>();
    ASSERT_TRUE(text->SubclassDlgItem(kPlain, d.m_hWnd));
    EXPECT_FALSE(text->SubclassDlgItem(kPlainText, d.m_hWnd));  // one window per object
    text.reset();
    // The static's own procedure answers again, and the item can be taken anew.
    SetWindowTextA(plain, "Again");
    EXPECT_EQ(GetWindowTextString(plain), "Again");
    brisko::CScrollText again;
    EXPECT_TRUE(again.SubclassDlgItem(kPlain, d.m_hWnd));
  });
}

}  // namespace
}  // namespace controlstest
