// The value scroll bars and the texts that follow them, in a dialog hosting them headless: each
// step of a bar (as the bar's parent gets it) moves the bar within its range and lands in the
// bound setting field.

#include <gtest/gtest.h>

#include "tests/svctool/controls/ControlsTestDialog.h"

namespace controlstest {
namespace {

class ScrollBarsTest : public ControlsTest {
 protected:
  // A scroll code from the bar, as its parent receives it.
  static void Scroll(HostDialog& d, HWND bar, int code, int thumb = 0) {
    // WM_HSCROLL carries the scroll code in the low word, the thumb position in the high word and
    // the bar's handle in lParam. SendMessage returns after the dialog has handled it, so the bar
    // and its field can be checked right away.
    SendMessageA(d.m_hWnd, WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(thumb)), reinterpret_cast<LPARAM>(bar));
  }
};

// The two kinds differ in field and range: GainOffset is a byte field from 0 to 255 with a page of
// 25, Led a 16-bit field from 0 to 8191 with a page of 819.
enum class Kind { GainOffset, Led };

TEST_F(ScrollBarsTest, EachStepMovesTheBarWithinItsRangeIntoTheField) {
  struct Case {
    Kind kind;
    int start;
    int code;
    int thumb;
    int expected;
  };
  // Line steps move by 1, page steps by the page size, and SB_LEFT and SB_RIGHT jump to the ends.
  // A step past an end stops there: 250 + 25 = 275 becomes 255, 8000 + 819 = 8819 becomes 8191,
  // and 5 - 819 becomes 0. The thumb codes take the position from the message, and SB_ENDSCROLL
  // changes nothing.
  const Case cases[] = {
      {Kind::GainOffset, 100, SB_LINELEFT, 0, 99},     {Kind::GainOffset, 100, SB_LINERIGHT, 0, 101},
      {Kind::GainOffset, 100, SB_PAGELEFT, 0, 75},     {Kind::GainOffset, 100, SB_PAGERIGHT, 0, 125},
      {Kind::GainOffset, 0, SB_LINELEFT, 0, 0},        {Kind::GainOffset, 250, SB_PAGERIGHT, 0, 255},
      {Kind::GainOffset, 255, SB_LINERIGHT, 0, 255},   {Kind::GainOffset, 100, SB_LEFT, 0, 0},
      {Kind::GainOffset, 100, SB_RIGHT, 0, 255},       {Kind::GainOffset, 100, SB_THUMBTRACK, 200, 200},
      {Kind::GainOffset, 100, SB_THUMBPOSITION, 17, 17}, {Kind::GainOffset, 100, SB_ENDSCROLL, 0, 100},
      {Kind::Led, 4000, SB_PAGERIGHT, 0, 4819},        {Kind::Led, 4000, SB_PAGELEFT, 0, 3181},
      {Kind::Led, 8000, SB_PAGERIGHT, 0, 8191},        {Kind::Led, 5, SB_PAGELEFT, 0, 0},
      {Kind::Led, 4000, SB_LINELEFT, 0, 3999},         {Kind::Led, 4000, SB_RIGHT, 0, 8191},
      {Kind::Led, 4000, SB_THUMBTRACK, 8191, 8191},    {Kind::Led, 4000, SB_ENDSCROLL, 0, 4000},
  };
  Run([&](HostDialog& d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (c.kind == Kind::Led ? "LED " : "gain ") << c.start << " code " << c.code);
      // Both fields are filled, but only the one of the case's kind is bound. For an Led start of
      // 4000 the byte is cut to 160, which has no effect because nothing reads it.
      uint8_t byteField = uint8_t(c.start);
      uint16_t wordField = uint16_t(c.start);
      brisko::CDataScrollBar* bar = nullptr;
      if (c.kind == Kind::GainOffset) {
        d.m_GainBar.BindValue(&byteField);
        bar = &d.m_GainBar;
      } else {
        d.m_LedBar.BindValue(&wordField);
        bar = &d.m_LedBar;
      }
      EXPECT_EQ(bar->GetPos(), c.start);  // binding shows the field
      Scroll(d, bar->m_hWnd, c.code, c.thumb);
      EXPECT_EQ(bar->GetPos(), c.expected);
      EXPECT_EQ(c.kind == Kind::Led ? int(wordField) : int(byteField), c.expected);
      // The bars belong to the dialog and outlive these loop variables, so they are unbound before
      // the fields go out of scope. Otherwise a later step could write through a dangling pointer.
      d.m_GainBar.BindValue(nullptr);
      d.m_LedBar.BindValue(nullptr);
    }
  });
}

TEST_F(ScrollBarsTest, AStoredPositionIsKeptWithinTheFieldsRange) {
  struct Case {
    Kind kind;
    int position;
    int stored;
  };
  // The limit has to be applied before the value is narrowed to the field's type. Narrowed first,
  // 256 would become 0 and 300 would become 44 in a byte, and 70000 would become 4464 in 16 bits,
  // which looks like a valid LED level.
  const Case cases[] = {
      {Kind::GainOffset, 255, 255}, {Kind::GainOffset, 256, 255},  {Kind::GainOffset, 300, 255},
      {Kind::GainOffset, -1, 0},    {Kind::GainOffset, 0, 0},      {Kind::Led, 8191, 8191},
      {Kind::Led, 8192, 8191},      {Kind::Led, 70000, 8191},      {Kind::Led, -20, 0},
  };
  Run([&](HostDialog& d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.position);
      // No case expects 1, so a StoreValue that writes nothing cannot pass by accident.
      uint8_t byteField = 1;
      uint16_t wordField = 1;
      d.m_GainBar.BindValue(&byteField);
      d.m_LedBar.BindValue(&wordField);
      if (c.kind == Kind::GainOffset) {
        d.m_GainBar.StoreValue(c.position);
        EXPECT_EQ(int(byteField), c.stored);
      } else {
        d.m_LedBar.StoreValue(c.position);
        EXPECT_EQ(int(wordField), c.stored);
      }
    }
    // Unbound: nothing is written anywhere and the bar keeps its position.
    d.m_GainBar.BindValue(nullptr);
    // 42 differs from the 7 stored next, so a bar that moved without a bound field would be
    // noticed.
    d.m_GainBar.SetPos(42);
    d.m_GainBar.StoreValue(7);
    EXPECT_EQ(d.m_GainBar.Field(), nullptr);
    EXPECT_EQ(d.m_GainBar.GetPos(), 42);
  });
}

TEST_F(ScrollBarsTest, ValueTextsFollowTheBarBeforeThemAndNothingElse) {
  // Both fields are declared before the dialog and therefore outlive the bars bound to them. This
  // also lets them be checked after the dialog has closed.
  uint8_t gain = 12;
  uint16_t led = 3000;
  HostDialog* host = nullptr;
  HostDialog dialog([&](HostDialog& d) {
    host = &d;
    d.m_GainBar.BindValue(&gain);
    d.m_LedBar.BindValue(&led);
  });
  QueueDialogScript(DialogScript()
                        .Call([&](HWND d) {
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kGainText)), "");
                          // Binding alone does not fill the text. It stays empty, with this marker
                          // as its last value, until the first refresh, which falls within the
                          // wait that follows.
                          EXPECT_EQ(host->m_GainText.m_LastValue, brisko::CScrollText::kNothingShown);
                        })
                        .Wait(100)
                        .Call([&](HWND d) {
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kGainText)), "12");
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kLedText)), "3000");
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kPlainText)), "-");
                          // One page to the right takes the gain from 12 to 12 + 25 = 37, and
                          // SB_LEFT takes the LED level from 3000 to 0. The texts are not told
                          // about either change; they have to notice the new positions during the
                          // next wait.
                          SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0),
                                       reinterpret_cast<LPARAM>(host->m_GainBar.m_hWnd));
                          SendMessageA(d, WM_HSCROLL, MAKEWPARAM(SB_LEFT, 0),
                                       reinterpret_cast<LPARAM>(host->m_LedBar.m_hWnd));
                        })
                        .Wait(100)
                        .Call([&](HWND d) {
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kGainText)), "37");
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kLedText)), "0");
                          EXPECT_EQ(GetWindowTextString(GetDlgItem(d, kPlainText)), "-");
                          // Zero is a value like others: it is shown as "0" and remembered, and
                          // must not be mistaken for having nothing to show.
                          EXPECT_EQ(host->m_LedText.m_LastValue, 0);
                        })
                        .Click(IDCANCEL));
  ASSERT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(gain, 37);
  EXPECT_EQ(led, 0);
}

}  // namespace
}  // namespace controlstest
