// Progress bars: range, position, steps and the bar's picture.

#include "platform/ui/controls/Progress.h"

#include <climits>
#include "tests/ui/ControlTestSupport.h"

namespace ctltest {
namespace {

// These tests drive a progress bar control purely by messages and check what each returns, the
// position read back afterwards, and sampled pixels of the drawn bar. The first test runs one bar
// through a chain of messages, so each expectation rests on the state the one before left. The
// second makes a new bar for each style and looks at one point inside the fill and one beyond it.
class ProgressTest : public ControlTest {};

TEST_F(ProgressTest, MessagesKeepThePositionInTheRange) {
  HWND bar = Make(PROGRESS_CLASSA, "", 0, RECT{10, 10, 210, 30}, 700);
  // One message with the value it returns and the position PBM_GETPOS must give right after it.
  struct Step {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    LRESULT pos;
  };
  // The rows run in order on one bar. Setters return the old value. STEPIT at 45 with step 15
  // reaches 60, past 50, so the span of 40 is taken off and the bar lands on 20.
  const Step steps[] = {
      {PBM_SETPOS, 40, 0, 0, 40},
      {PBM_DELTAPOS, 25, 0, 40, 65},
      {PBM_SETPOS, 500, 0, 65, 100},
      {PBM_SETRANGE, 0, MAKELPARAM(10, 50), MAKELRESULT(0, 100), 50},
      {PBM_SETSTEP, 15, 0, 10, 50},
      {PBM_SETPOS, 30, 0, 50, 30},
      {PBM_STEPIT, 0, 0, 30, 45},
      {PBM_STEPIT, 0, 0, 45, 20},  // past the end: from the start again
      {PBM_SETRANGE32, 0, 100000, MAKELRESULT(10, 50), 20},
      {PBM_SETPOS, 99999, 0, 20, 99999},
      {PBM_SETPOS, WPARAM(-5), 0, 99999, 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessageA(bar, s.message, s.wParam, s.lParam), s.result) << "message " << s.message;
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), s.pos) << "message " << s.message;
  }
  // The whole of int: no sum overflows.
  SendMessageA(bar, PBM_SETRANGE32, WPARAM(INT_MIN), INT_MAX);
  SendMessageA(bar, PBM_SETPOS, WPARAM(INT_MAX), 0);
  SendMessageA(bar, PBM_SETSTEP, WPARAM(INT_MAX), 0);
  SendMessageA(bar, PBM_STEPIT, 0, 0);
  // INT_MAX + INT_MAX is 2^32 - 2, and taking off the span leaves -1.
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), -1) << "2^32 - 2 wrapped into a span of 2^32 - 1";
  SendMessageA(bar, PBM_DELTAPOS, WPARAM(INT_MIN), 0);
  // -1 plus INT_MIN lies below the range, so the position is held at INT_MIN.
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), INT_MIN);
  Render(bar);
  SendMessageA(bar, PBM_SETRANGE32, 0, 100000);
  PBRANGE range;
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, TRUE_, reinterpret_cast<LPARAM>(&range)), 0);
  EXPECT_EQ(range.iHigh, 100000);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE_, 0), 100000);
}

TEST_F(ProgressTest, BarFillsToThePosition) {
  for (DWORD style : {DWORD(PBS_SMOOTH), DWORD(0)}) {
    HWND bar = Make(PROGRESS_CLASSA, "", style, RECT{10, 10, 210, 30}, 701);
    SendMessageA(bar, PBM_SETPOS, 50, 0);
    auto canvas = Render(bar);
    // Position 50 of 100 fills about 100 of the 200 pixels, so x = 20 is inside the fill and x =
    // 180 is past it.
    EXPECT_EQ(canvas->At(20, 10), GetSysColor(COLOR_HIGHLIGHT)) << "style " << style;
    EXPECT_EQ(canvas->At(180, 10), GetSysColor(COLOR_3DFACE)) << "style " << style;
    SendMessageA(bar, PBM_SETBARCOLOR, 0, RGB(0, 200, 0));
    SendMessageA(bar, PBM_SETBKCOLOR, 0, RGB(0, 0, 90));
    auto coloured = Render(bar);
    EXPECT_EQ(coloured->At(20, 10), RGB(0, 200, 0));
    EXPECT_EQ(coloured->At(180, 10), RGB(0, 0, 90));
    DestroyWindow(bar);
  }
  HWND vertical = Make(PROGRESS_CLASSA, "", PBS_VERTICAL | PBS_SMOOTH, RECT{10, 10, 30, 210}, 702);
  SendMessageA(vertical, PBM_SETPOS, 25, 0);
  auto canvas = Render(vertical);
  // A vertical bar fills from the bottom: 25 of 100 covers the lowest 50 of 200 rows, which takes
  // in y = 190 but not y = 20.
  EXPECT_EQ(canvas->At(10, 190), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(canvas->At(10, 20), GetSysColor(COLOR_3DFACE));
}

}  // namespace
}  // namespace ctltest
