// Selecting, deleting and resetting the scan windows on the driver's window tags.
#include "framework/dialogs/SDKScanWindows.h"

#include <algorithm>
#include <vector>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"

using enum SDKStdTagId;

namespace {

// Element 0 of the tag, or `missing` when the driver has no such tag. The callers use 1 for the
// front count and 0 for the back count, so a driver without these tags counts as one front window.
int32_t Long(SDKDriverBaseC* driver, SDKStdTagId id, int32_t missing) {
  SDKTagBaseC* tag = driver->StdTag(id);
  return tag ? tag->GetLong(0) : missing;
}

void SetLong(SDKDriverBaseC* driver, SDKStdTagId id, int32_t value) {
  if (SDKTagBaseC* tag = driver->StdTag(id)) tag->SetLong(0, value);
}

}  // namespace

// A choice list need not be in ascending order, so each entry is compared: for 300, 1200, 600 the
// search starts at 600 and ends at 1200. For choices without the list flag, the last one is taken
// as the largest.
int32_t SDKLargestLong(SDKTagBaseC* tag) {
  if (!tag) return 0;
  SDKChoicePtrC choices = tag->GetChoices();
  if (!choices || choices->GetCount() == 0) return tag->GetLong(0);
  int32_t largest = choices->GetLong(SDK_CHOICE_LAST);
  if (choices->GetFlags() & SDK_CHOICE_LIST) {
    for (int32_t k = 0; k < choices->GetCount(); ++k) largest = std::max(largest, choices->GetLong(k));
  }
  return largest;
}

SDKRatC SDKLargestRat(SDKTagBaseC* tag) {
  if (!tag) return SDKRatC(0);
  SDKChoicePtrC choices = tag->GetChoices();
  if (!choices || choices->GetCount() == 0) return tag->GetRat(0);
  SDKRatC largest = choices->GetRat(SDK_CHOICE_LAST);
  if (choices->GetFlags() & SDK_CHOICE_LIST) {
    for (int32_t k = 0; k < choices->GetCount(); ++k) largest = std::max(largest, choices->GetRat(k));
  }
  return largest;
}

// The count tag answers for the window that the Window tag selects, so that tag is switched for
// the one read. It gets its saved value back before the count is returned, and also before an int
// thrown by either tag is passed on.
int32_t SDKSubWindowCount(SDKDriverBaseC* driver, int32_t window) {
  SDKTagBaseC* count = driver->StdTag(kSubWindowCount);
  if (!count) return 0;
  SDKTagBaseC* choice = driver->StdTag(kWindow);
  if (!choice) return count->GetLong(0);
  choice->SaveValue();
  int32_t n = 0;
  try {
    choice->SetLong(0, window);
    n = count->GetLong(0);
  } catch (int) {
    choice->RestoreValue();
    throw;
  }
  choice->RestoreValue();
  return n;
}

SDKWindowPick SDKNextWindow(SDKDriverBaseC* driver, SDKWindowPick from, bool forwards, int32_t mode) {
  const int32_t front = Long(driver, kWindowCountFront, 1);
  const int32_t back = Long(driver, kWindowCountBack, 0);
  const int32_t subs = SDKSubWindowCount(driver, from.window);
  int32_t c = from.window, d = from.sub;
  // Without sub-windows there is nothing for mode 1 to step through, so it moves between windows.
  if (subs < 1 && mode == 1) mode = 2;
  std::vector<int32_t> order;
  for (int32_t n = 1; n <= front; ++n) order.push_back(n);
  for (int32_t n = -1; n >= -back; --n) order.push_back(n);
  auto stepWindow = [&] {
    const auto at = std::find(order.begin(), order.end(), c);
    // Window 0 is not in the order. Forwards it leads to -1, or to 1 without back windows;
    // backwards to the last back window, or to the last front one. An empty order also ends here,
    // which keeps the remainder below from dividing by zero.
    if (at == order.end()) {
      c = forwards ? (back > 0 ? -1 : 1) : (c == 0 ? (back > 0 ? -back : front) : 1);
    } else {
      const ptrdiff_t i = at - order.begin();
      const ptrdiff_t n = ptrdiff_t(order.size());
      // Adding n before the second remainder keeps the index positive. With two front windows and
      // one back window the order is 1, 2, -1: backwards from 1 gives index -1, which becomes 2,
      // window -1.
      c = order[size_t(((forwards ? i + 1 : i - 1) % n + n) % n)];
    }
    d = 0;
  };
  if (mode == 0) {
    if (forwards && d + 1 <= subs) ++d;
    else if (!forwards && d - 1 >= 1) --d;
    else if (!forwards && d == 1) d = 0;
    else stepWindow();
  } else if (mode == 1) {
    if (forwards) d = d + 1 > subs ? 1 : d + 1;
    else d = d - 1 >= 1 ? d - 1 : subs;
  } else {
    stepWindow();
  }
  return SDKWindowPick{c, d};
}

void SDKResetToFullArea(SDKDriverBaseC* driver) {
  // The position is set to zero before the largest width and length are read, so limits that a
  // driver ties to the position are those of the origin.
  if (SDKTagBaseC* x = driver->StdTag(kXPositionInch)) x->SetRat(0, SDKRatC(0, 1));
  if (SDKTagBaseC* y = driver->StdTag(kYPositionInch)) y->SetRat(0, SDKRatC(0, 1));
  if (SDKTagBaseC* w = driver->StdTag(kImageWidthInch)) w->SetRat(0, SDKLargestRat(w));
  if (SDKTagBaseC* l = driver->StdTag(kImageLengthInch)) l->SetRat(0, SDKLargestRat(l));
}

SDKDeleteResult SDKDeleteWindow(SDKDriverBaseC* driver, SDKWindowPick* pick) {
  const int32_t w = pick->window;
  if (pick->sub > 0) {
    // Only the last sub-window goes: the others keep their numbers.
    const int32_t count = SDKSubWindowCount(driver, w);
    if (pick->sub != count) return SDKDeleteResult::kRefused;
    // The window must be selected first, because the sub-window count is written for the selected
    // window.
    SetLong(driver, kWindow, w);
    SetLong(driver, kSubWindowCount, count - 1);
    *pick = SDKWindowPick{w, 0};
    return SDKDeleteResult::kDeleted;
  }
  const int32_t f = Long(driver, kWindowCountFront, 1);
  const int32_t b = Long(driver, kWindowCountBack, 0);
  // A reset leaves `*pick` alone; it is changed only when something was deleted.
  auto reset = [&] {
    SetLong(driver, kWindow, w);
    SDKResetToFullArea(driver);
    return SDKDeleteResult::kReset;
  };
  if (w == 0) return f == 1 && b <= 1 ? reset() : SDKDeleteResult::kRefused;
  // Only the highest number of a side can go, so the rest stay numbered without a gap. With three
  // front windows, deleting 3 leaves a count of 2 and picks window 2, while deleting 1 is refused.
  if (w > 0 && w == f) {
    if (f <= 1) return reset();
    SetLong(driver, kWindowCountFront, f - 1);
    *pick = SDKWindowPick{w - 1, 0};
    return SDKDeleteResult::kDeleted;
  }
  if (w < 0 && w == -b) {
    // A lone back window is kept, as a lone front window is: it covers the area again.
    if (b <= 1) return reset();
    SetLong(driver, kWindowCountBack, b - 1);
    *pick = SDKWindowPick{w + 1, 0};
    return SDKDeleteResult::kDeleted;
  }
  return SDKDeleteResult::kRefused;
}
