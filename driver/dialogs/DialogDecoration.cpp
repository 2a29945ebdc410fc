/*
 * Reworks the framework's settings dialogs once their windows exist: sliders get a standard
 * trackbar in their place, edits, labels and sheets are fitted to their contents, and the tab
 * sheet's buttons get captions and behaviour. Much of it rests on subclassing, with the replaced
 * window procedure kept in a window property whose presence also marks the window as done. A
 * slider and its trackbar are linked by properties both ways. The user's move goes from the
 * trackbar through the parent dialog's procedure to the tag, and changes on the framework's side
 * come back through the slider's own messages and SyncSlider. Two flags keep these paths from
 * re-entering themselves.
 */
#include "driver/dialogs/DialogDecoration.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/OxaClassLib/CSubclassWnd.h"
#include "driver/core/OxaDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/dialogs/DialogExports.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/TabControl.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/controls/UpDown.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace m470dialogs {
namespace {

// Names of the window properties. The first is set on three windows per slider: the framework's
// inner trackbar, the slider around it and their parent dialog. The second leads from the slider
// to its standard trackbar, the third back from the trackbar to the slider.
constexpr const char* kOriginalProc = "SliderOriginalProc";
constexpr const char* kSliderWindows = "SliderWindows";
constexpr const char* kSliderPixel = "SliderPixel";
constexpr const char* kTabChange = "MainTabProcChangeWind";
constexpr const char* kLostFocusProc = "OrigProcForLostFocus";
constexpr const char* kSheetProc = "OxaWindowProc";
constexpr const char* kSheetDriver = "SDK_DRIVERC";

// Classes whose outer window takes over the text of its first child in DecorateDialogChildren.
constexpr const char* kFrameworkClasses[] = {"SDKCheckBox",      "SDKComboBox", "SDKPushButton", "SDKRadio",
                                             "SDKPreviewButton", "SDKStatic",   "SDKPushDlg",    "SDKPushFunc"};

constexpr int kHelpButton = 9;
constexpr int kDefaultButton = 6;
constexpr int kAreaButton = 1243;
constexpr int kOptionControl = 1070;
constexpr int kSheetBanner = 12321;
constexpr uint32_t kAreaButtonStays = 2;

// Only the same thread can recurse through its own scroll messages.
bool g_SliderMirroring = false;
// Set while a trackbar move is being handled, so a WM_HSCROLL that arrives during the refresh of
// the dialogs does not set the tag again.
bool g_DialogScrolling = false;

// The buffer holds 32 characters and the terminator, more than any class name compared here needs.
std::string ClassOf(HWND window) {
  char name[33] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// The comparison is exact, case included, and a null window matches nothing.
bool IsClass(HWND window, const char* name) { return window && ClassOf(window) == name; }

WNDPROC PropProc(HWND window, const char* name) { return reinterpret_cast<WNDPROC>(GetPropA(window, name)); }

// Returns the procedure that was in place. The caller must keep it, since the new procedure passes
// its messages on to it.
WNDPROC Subclass(HWND window, WNDPROC procedure) {
  return reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure)));
}

SDKTagBaseC* TagOf(HWND control) {
  SDKCustCtrlC* object = SDKControlOf(control);
  return object ? object->Tag() : nullptr;
}

HWND Inner(HWND slider) { return GetWindow(slider, GW_CHILD); }

// A null source window makes MapWindowPoints start from screen coordinates, and the count of 2
// makes it convert the rectangle as two corner points.
RECT RectIn(HWND window, HWND parent) {
  RECT r{};
  GetWindowRect(window, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// A tag that fails to give its value counts as 0.
int32_t TagValue(SDKTagBaseC* tag) {
  int32_t value = 0;
  IsisGuard([&] { value = tag->GetLong(0); });
  return value;
}

// A tag that fails to answer counts as not available.
bool TagAvailable(SDKTagBaseC* tag) {
  bool available = false;
  IsisGuard([&] { available = tag->IsAvailable(); });
  return available;
}

void SetTrackbarToTag(HWND slider) {
  HWND bar = SliderTrackbar(slider);
  SDKTagBaseC* tag = TagOf(slider);
  if (bar && tag) SendMessageA(bar, TBM_SETPOS, TRUE_, LPARAM(TagValue(tag)));
}

// The framework's own trackbar inside a slider: its range and position changes reach the
// standard trackbar.
LRESULT InnerTrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = PropProc(window, kOriginalProc);
  // The replaced procedure runs first, so the steps below find the framework's trackbar in its new
  // state.
  const LRESULT result = previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                                  : DefWindowProcA(window, message, wParam, lParam);
  HWND slider = GetParent(window);
  switch (message) {
    case WM_ENABLE:
      SyncSlider(slider);
      IsisGuard([&] {
        const SliderRange range = GetSliderRange(slider);
        // The range goes straight to the replaced procedure: sent as a normal message it would
        // come back here as TBM_SETRANGE and sync the slider a second time.
        if (previous) {
          CallWindowProcA(previous, window, TBM_SETRANGE, TRUE_, MAKELPARAM(WORD(range.minimum), WORD(range.maximum)));
        }
      });
      break;
    case TBM_SETPOS:
      // The standard trackbar takes its position from the tag, not from the message.
      SetTrackbarToTag(slider);
      break;
    case TBM_SETRANGE:
      SyncSlider(slider);
      break;
    default:
      break;
  }
  return result;
}

LRESULT FrameworkSliderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = PropProc(window, kOriginalProc);
  const LRESULT result = previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                                  : DefWindowProcA(window, message, wParam, lParam);
  // Runs after the framework has handled the scroll, so the tag is read afterwards. The flag keeps
  // a scroll message raised by the mirroring from mirroring again.
  if (message == WM_HSCROLL && !g_SliderMirroring) {
    g_SliderMirroring = true;
    SetTrackbarToTag(window);
    g_SliderMirroring = false;
  }
  return result;
}

// The dialog that holds sliders: a move of a standard trackbar sets the tag and refreshes the
// open dialogs once.
LRESULT SliderDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = PropProc(window, kOriginalProc);
  const LRESULT result = previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                                  : DefWindowProcA(window, message, wParam, lParam);
  HWND bar = reinterpret_cast<HWND>(lParam);
  // WM_HSCROLL carries the control's handle in lParam; it is null for a window's own scroll bar,
  // which is passed over here.
  if (message == WM_HSCROLL && bar && !g_DialogScrolling) {
    // Only the trackbars made by DecorateSliderStep have this link, so scrolls of other controls
    // end here.
    if (HWND slider = static_cast<HWND>(GetPropA(bar, kSliderPixel))) {
      g_DialogScrolling = true;
      SDKCustCtrlC* object = SDKControlOf(slider);
      SDKTagBaseC* tag = object ? object->Tag() : nullptr;
      // A trackbar placed while the sliders are being made is no move of the user's.
      const auto* ours = object ? dynamic_cast<const OxaDriverC*>(object->Driver()) : nullptr;
      const bool decorating = ours && ours->Members()->m_InSliderDecoration;
      if (tag && !decorating && TagAvailable(tag)) {
        // The position is asked of the trackbar, because wParam holds it only for the thumb codes
        // and not for line or page steps.
        const auto position = static_cast<int32_t>(SendMessageA(bar, TBM_GETPOS, 0, 0));
        IsisGuard([&] { tag->SetLong(0, position); });
      }
      // The refresh runs even when the tag was left alone or refused the value.
      if (object && object->Driver()) IsisGuard([&] { object->Driver()->UpdateDialogs(1); });
      g_DialogScrolling = false;
    }
  }
  return result;
}

// Called for each window below the dialog. Every path returns TRUE_, since anything else would end
// the enumeration before the remaining sliders.
BOOL DecorateSliderStep(HWND window, LPARAM) {
  if (!IsClass(window, "SDKHSlider")) return TRUE_;
  HWND inner = Inner(window);
  // A slider already done is skipped. Subclassing it twice would store InnerTrackbarProc as its
  // own predecessor, and the next message would call itself without end.
  if (!inner || GetPropA(inner, kOriginalProc)) return TRUE_;
  SetPropA(inner, kOriginalProc, reinterpret_cast<void*>(Subclass(inner, &InnerTrackbarProc)));
  SetPropA(window, kOriginalProc, reinterpret_cast<void*>(Subclass(window, &FrameworkSliderProc)));
  HWND parent = GetParent(window);
  // Measured before the slider is moved away below, because the standard trackbar is to stand
  // exactly where the framework's one stood.
  const RECT r = RectIn(inner, parent);
  const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE));
  HWND bar = CreateWindowExA(0, TRACKBAR_CLASSA, "", WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, r.left, r.top,
                             r.right - r.left, r.bottom - r.top, parent, nullptr, instance, nullptr);
  if (bar) {
    SetPropA(window, kSliderWindows, bar);
    SetPropA(bar, kSliderPixel, window);
    SendMessageA(bar, WM_SETFONT, WPARAM(SendMessageA(parent, WM_GETFONT, 0, 0)), 0);
    // Puts the trackbar directly behind the slider in the window order, which is also the tab
    // order, so the Tab key meets it at the slider's turn.
    SetWindowPos(bar, window, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  SetWindowLongA(window, GWL_STYLE, GetWindowLongA(window, GWL_STYLE) & ~LONG(WS_TABSTOP));
  // The slider is moved out of sight and not destroyed: its tag, its text and its inner trackbar
  // are still read by SyncSlider.
  SetWindowPos(window, nullptr, -1000, -1000, 10, 10, SWP_NOZORDER | SWP_NOACTIVATE);
  // Sliders of one dialog share this parent, which must be subclassed only once.
  if (!GetPropA(parent, kOriginalProc)) {
    SetPropA(parent, kOriginalProc, reinterpret_cast<void*>(Subclass(parent, &SliderDialogProc)));
  }
  SyncSlider(window);
  return TRUE_;
}

BOOL FitEditStep(HWND window, LPARAM) {
  // The result is not passed on: false from a window that is no fitting edit would stop the
  // enumeration.
  FitEditUpDown(window);
  return TRUE_;
}

// These procedures let go of their links only on the window's last message: the procedures they
// put aside still need every message up to it, the last included.
LRESULT KeepFocusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = PropProc(window, kLostFocusProc);
  // The button takes the focus before the replaced procedure handles the command.
  if (message == WM_COMMAND) SetFocus(window);
  if (message == WM_NCDESTROY) RemovePropA(window, kLostFocusProc);
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

// Lives on the heap and belongs to the sheet's window property: WatchTabChange creates it and
// TabChangeProc deletes it on WM_NCDESTROY.
struct TabChangeRecord {
  OxaDriverC* driver;
  WNDPROC previous;
};

LRESULT TabChangeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* record = static_cast<TabChangeRecord*>(GetPropA(window, kTabChange));
  // Copied out first, because on the last message the record is deleted before the replaced
  // procedure is called.
  WNDPROC previous = record ? record->previous : nullptr;
  if (message == WM_NCDESTROY && record) {
    RemovePropA(window, kTabChange);
    delete record;
  }
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam)
                  : DefWindowProcA(window, message, wParam, lParam);
}

LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC previous = PropProc(window, kSheetProc);
  // The whole of wParam is compared, so the notification code in its high word must be 0, which is
  // a click. The same button reporting the focus sends 0x00060009 and opens no help. The command
  // still goes on to the replaced procedure afterwards.
  if (message == WM_COMMAND && wParam == WPARAM(kHelpButton)) {
    if (auto* driver = static_cast<OxaDriverC*>(GetPropA(window, kSheetDriver))) ::ShowPageHelp(*driver, window);
  }
  if (message == WM_NCDESTROY) {
    RemovePropA(window, kSheetDriver);
    RemovePropA(window, kSheetProc);
  }
  return previous ? CallWindowProcA(previous, window, message, wParam, lParam) : 0;
}

// Looks at the direct children only and returns null when none is a tab control.
HWND TabControlOf(HWND sheet) {
  for (HWND c = GetWindow(sheet, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (IsClass(c, WC_TABCONTROLA)) return c;
  }
  return nullptr;
}

// A caption may carry a "~" note for its translators; what follows it is never shown.
void SetCaption(OxaDriverC& driver, HWND button, const char* text) {
  if (!button) return;
  // The text is looked up with its note, which is cut from the answer only: "&Default~tab" is the
  // key, and if it comes back untranslated the button reads "&Default".
  std::string caption = SDKTranslateText(&driver, text);
  if (const size_t note = caption.find('~'); note != std::string::npos) caption.erase(note);
  SetWindowTextA(button, caption.c_str());
}

}  // namespace

bool IsDialogWithoutScan(OxaDriverC& driver) { return driver.HookState().m_DialogWithoutScan; }

void DecorateDialogChildren(HWND dialog) {
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string cls = ClassOf(child);
    const bool framework =
        std::any_of(std::begin(kFrameworkClasses), std::end(kFrameworkClasses), [&](const char* n) { return cls == n; });
    if (framework) {
      // The visible text sits in the inner control; the outer window gets the same.
      if (HWND inner = GetWindow(child, GW_CHILD)) SetWindowTextA(child, GetWindowTextString(inner).c_str());
    } else if (cls == "Static" || cls == "STATIC") {
      RECT r{};
      GetWindowRect(child, &r);
      // The mask 0x1F picks the type out of a static's style. An etched line is drawn as a dark
      // row and a light row, so one that is a single pixel high is raised to 2.
      if ((DWORD(GetWindowLongA(child, GWL_STYLE)) & 0x1F) == SS_ETCHEDHORZ && r.bottom - r.top == 1) {
        SetWindowPos(child, nullptr, 0, 0, r.right - r.left, 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
    }
    FitEditUpDown(child);
  }
}

// Returns true only when the edit was widened to its arrows. A text limit may have been set even
// when the result is false.
bool FitEditUpDown(HWND child) {
  if (!IsClass(child, "SDKEdit")) return false;
  HWND edit = GetWindow(child, GW_CHILD);
  if (!edit || !IsClass(edit, "Edit")) return false;
  const std::string text = GetWindowTextString(child);
  // The marker is 8 characters long and atoi stops at the first character after the digits, so
  // ",<Limit:5>" limits the edit to 5 characters.
  if (const size_t at = text.find(",<Limit:"); at != std::string::npos) {
    SendMessageA(edit, EM_LIMITTEXT, WPARAM(std::atoi(text.c_str() + at + 8)), 0);
  }
  // The arrows are expected directly after the edit among the children; any other neighbour leaves
  // the edit's size alone.
  HWND arrows = GetWindow(edit, GW_HWNDNEXT);
  if (!arrows || !IsClass(arrows, UPDOWN_CLASSA)) return false;
  RECT e{}, a{};
  if (!GetWindowRect(edit, &e) || !GetWindowRect(arrows, &a)) return false;
  MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&e), 2);
  MapWindowPoints(nullptr, child, reinterpret_cast<POINT*>(&a), 2);
  // The edit is stretched to 2 pixels past the arrows' left edge: with the edit at 0 and the
  // arrows at 60 it becomes 62 wide.
  MoveWindow(edit, e.left, e.top, a.left + 2 - e.left, e.bottom - e.top, TRUE_);
  return true;
}

// Throws when the slider has no tag, so callers run it under IsisGuard.
SliderRange GetSliderRange(HWND slider) {
  SDKTagBaseC* tag = TagOf(slider);
  if (!tag) {
    WriteTraceLogF("Dialog.cpp(359) : throw %d", ZIZ_ERR_SOFTWARE);
    IsisThrow(ZIZ_ERR_SOFTWARE);
  }
  SDKChoicePtrC choices = tag->GetChoices();
  return {.maximum = choices->GetLong(SDK_CHOICE_LAST),
          .minimum = choices->GetLong(SDK_CHOICE_FIRST),
          .step = choices->GetLong(SDK_CHOICE_STEP)};
}

HWND SliderTrackbar(HWND slider) { return static_cast<HWND>(GetPropA(slider, kSliderWindows)); }

// Brings the standard trackbar in line with the tag and the framework's trackbar: range, steps,
// ticks, position and style. It does nothing until DecorateSliderStep has linked a trackbar to the
// slider, and may be called again at any change.
void SyncSlider(HWND slider) {
  HWND bar = SliderTrackbar(slider);
  HWND inner = Inner(slider);
  SDKTagBaseC* tag = TagOf(slider);
  if (!bar || !inner || !tag) return;
  SliderRange range;
  if (IsisGuard([&] { range = GetSliderRange(slider); }) != 0) {
    // A tag that cannot tell its range is shown at the trackbar's own lowest place.
    SendMessageA(bar, TBM_CLEARTICS, FALSE_, 0);
    SendMessageA(bar, TBM_SETPOS, TRUE_, SendMessageA(bar, TBM_GETRANGEMIN, 0, 0));
    return;
  }
  // Counts the values with both ends included, so 0 to 255 gives 256. It is reckoned in 64 bits,
  // since a wide range would overflow 32.
  const int64_t span = int64_t{range.maximum} - range.minimum + 1;
  const std::string text = GetWindowTextString(slider);
  double spacing = 0;
  // The slider's window text may give the tick spacing after its first comma: "x,32" sets it to
  // 32. No number there, or one below 1, leads to the computed spacing.
  if (const size_t comma = text.find(','); comma != std::string::npos) spacing = std::atoi(text.c_str() + comma + 1);
  // The range is split into at most ten parts: 256 values give a spacing of 25.6, and 5 values
  // give 1.
  if (spacing <= 0) spacing = span > 0 ? double(span) / double(std::min<int64_t>(10, span)) : 1;
  const DWORD innerStyle = DWORD(GetWindowLongA(inner, GWL_STYLE));
  // The whole style of the framework's trackbar is taken over, so its disabled bit comes along.
  if (!(innerStyle & TBS_TOP)) SetWindowLongA(bar, GWL_STYLE, LONG(innerStyle | TBS_TOP));
  SendMessageA(bar, TBM_SETRANGEMAX, FALSE_, range.maximum);
  SendMessageA(bar, TBM_SETRANGEMIN, FALSE_, range.minimum);
  // The fraction is dropped here, so a spacing of 25.6 makes a page of 25.
  SendMessageA(bar, TBM_SETPAGESIZE, 0, LPARAM(int32_t(spacing)));
  SendMessageA(bar, TBM_SETLINESIZE, 0, 1);
  SendMessageA(bar, TBM_CLEARTICS, FALSE_, 0);
  const auto innerPos = static_cast<int32_t>(SendMessageA(inner, TBM_GETPOS, 0, 0));
  if (TagAvailable(tag)) {
    double sum = range.minimum;
    for (int k = 1; k < 10000; ++k) {
      // Each tick is worked out from k, so rounding does not add up. For 0 to 255 with 25.6 the
      // ticks fall at 25, 51, 76 and so on to 230; the tenth reaches 256 and ends the loop.
      sum = range.minimum + k * spacing;
      if (sum >= double(range.minimum + span)) break;
      SendMessageA(bar, TBM_SETTIC, 0, LPARAM(int32_t(sum)));
    }
    const int32_t value = TagValue(tag);
    // When the framework's trackbar stands elsewhere, the standard one first goes to an end that
    // is not the value, so the next message is a real change of position. In 0 to 255, the value
    // 128 goes by way of 255, and 255 by way of 0.
    if (innerPos != value) {
      SendMessageA(bar, TBM_SETPOS, FALSE_, value == range.maximum ? range.minimum : range.maximum);
    }
    SendMessageA(bar, TBM_SETPOS, TRUE_, value);
  } else {
    // A tag that is not available shows the lowest place and no ticks set here, whatever value it
    // holds.
    if (innerPos != range.minimum) SendMessageA(bar, TBM_SETPOS, FALSE_, range.maximum);
    SendMessageA(bar, TBM_SETPOS, TRUE_, range.minimum);
  }
  InvalidateRect(bar, nullptr, TRUE_);
  UpdateWindow(bar);
}

void DecorateSliders(OxaDriverC& driver, HWND dialog) {
  // The flag tells SliderDialogProc that trackbar moves are not the user's and must not reach the
  // tags. Restore puts back the former value on every way out, so a nested call leaves the flag
  // set for the outer one.
  std::atomic<bool>& decorating = driver.Members()->m_InSliderDecoration;
  struct Restore {
    std::atomic<bool>& flag;
    bool was;
    ~Restore() { flag = was; }
  } restore{decorating, decorating.exchange(true)};
  EnumChildWindows(dialog, &DecorateSliderStep, 0);
  EnumChildWindows(dialog, &FitEditStep, 0);
}

void LayoutTabPage(HWND page) {
  HWND sheet = GetParent(page);
  HWND tab = sheet ? TabControlOf(sheet) : nullptr;
  HWND ok = sheet ? GetDlgItem(sheet, IDOK) : nullptr;
  HWND cancel = sheet ? GetDlgItem(sheet, IDCANCEL) : nullptr;
  if (!tab || !ok || !cancel) return;
  const RECT okRect = RectIn(ok, sheet);
  const RECT cancelRect = RectIn(cancel, sheet);
  // The space between OK and Cancel serves as the margin right of and below the page's controls.
  const int gap = cancelRect.left - okRect.right;
  int left = -1, top = -1, right = 0, bottom = 0;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const RECT r = RectIn(c, page);
    if (r.left >= 0 && (left < 0 || r.left < left)) left = r.left;
    if (r.top >= 0 && (top < 0 || r.top < top)) top = r.top;
    right = std::max<int>(right, r.right);
    bottom = std::max<int>(bottom, r.bottom);
  }
  RECT needed{0, 0, right + gap, bottom + gap};
  // With TRUE_ the message turns the area the page needs into the size of a tab control around it.
  // The left edge may become negative, so the width is taken as right minus left.
  SendMessageA(tab, TCM_ADJUSTRECT, TRUE_, reinterpret_cast<LPARAM>(&needed));
  const RECT tabRect = RectIn(tab, sheet);
  const int width = std::max<int>(tabRect.right - tabRect.left, needed.right - needed.left);
  const int height = tabRect.bottom - tabRect.top;
  // The tab's left margin is counted on both sides and its top margin three times, with the button
  // row added to the height. A tab at 10,10 of 400 by 300 with buttons 25 high gives a client area
  // of 420 by 355, unless the page needs more width.
  RECT client{0, 0, width + 2 * tabRect.left, (okRect.bottom - okRect.top) + 3 * tabRect.top + height};
  // Adds the frame and title for the sheet's styles, because SetWindowPos takes the outer size.
  AdjustWindowRectEx(&client, DWORD(GetWindowLongA(sheet, GWL_STYLE)), FALSE_,
                     DWORD(GetWindowLongA(sheet, GWL_EXSTYLE)));
  SetWindowPos(sheet, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Does not ask for TWAIN mode, unlike DecorateSheetButtons; the caller decides whether the label
// applies.
void SetOkLabel(OxaDriverC& driver, HWND window) {
  SetCaption(driver, GetDlgItem(window, IDOK), IsDialogWithoutScan(driver) ? "OK" : "Scan");
}

void DecorateSheetButtons(OxaDriverC& driver, HWND sheet) {
  if (!sheet) return;
  // The driver is given the tab control as its dialog window, not the sheet.
  if (HWND tab = TabControlOf(sheet)) driver.SetDialogWindow(tab);
  SetCaption(driver, GetDlgItem(sheet, IDOK), driver.IsTwainMode() && !IsDialogWithoutScan(driver) ? "Scan" : "OK");
  SetCaption(driver, GetDlgItem(sheet, IDCANCEL), "Cancel");
  SetCaption(driver, GetDlgItem(sheet, kDefaultButton), "&Default~tab");
  if (HWND help = GetDlgItem(sheet, kHelpButton)) {
    SetCaption(driver, help, "&Help");
    ShowWindow(help, SW_SHOW);
  }
  // Each page's start can bring the same sheet here again. The property keeps it from being
  // subclassed twice, which would make SheetProc call itself.
  if (!GetPropA(sheet, kSheetDriver)) {
    SetPropA(sheet, kSheetDriver, &driver);
    SetPropA(sheet, kSheetProc, reinterpret_cast<void*>(Subclass(sheet, &SheetProc)));
  }
  if (HWND banner = GetDlgItem(sheet, kSheetBanner)) DestroyWindow(banner);
}

void PlaceDefaultButton(HWND sheet) {
  HWND button = GetDlgItem(sheet, kDefaultButton);
  HWND cancel = GetDlgItem(sheet, IDCANCEL);
  // The Default button goes directly behind Cancel in the window order, and so follows it in the
  // tab order.
  if (button && cancel) SetWindowPos(button, cancel, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void KeepFocusOnCommand(HWND button) {
  if (!button || GetPropA(button, kLostFocusProc)) return;
  SetPropA(button, kLostFocusProc, reinterpret_cast<void*>(Subclass(button, &KeepFocusProc)));
}

void WatchTabChange(HWND sheet, OxaDriverC& driver) {
  if (!sheet || GetPropA(sheet, kTabChange)) return;
  auto* record = new TabChangeRecord{.driver = &driver, .previous = nullptr};
  // The record is attached before the procedure is replaced, because TabChangeProc looks for its
  // predecessor there.
  SetPropA(sheet, kTabChange, record);
  record->previous = Subclass(sheet, &TabChangeProc);
}

void HideAreaButton(OxaDriverC& driver, HWND dialog) {
  // Only the bit of value 2 counts: flags 2 or 3 keep the button, 1 hides it.
  if (driver.GetDialogFlags() & kAreaButtonStays) return;
  if (HWND button = GetDlgItem(dialog, kAreaButton)) {
    ShowWindow(button, SW_HIDE);
    // Disabled as well as hidden, since a hidden button can still be reached by its access key.
    EnableWindow(button, FALSE_);
  }
}

void CreateStatusIcon(OxaDriverC& /*driver*/, HWND dialog, int id, int kind) {
  // The kind is checked before it is cast to the enumeration, and an id the dialog lacks is passed
  // over, so AttachStatusIcons can go through its whole table.
  if (kind < 0 || kind > 3 || !GetDlgItem(dialog, id)) return;
  auto* picture = new CStatusPictureWnd(static_cast<CStatusPictureWnd::Kind>(kind));
  picture->Attach(dialog, id);  // deletes itself when it cannot attach
}

void AttachStatusIcons(OxaDriverC& driver, HWND dialog) {
  struct Icon {
    int id;
    int kind;
  };
  static constexpr Icon kIcons[] = {{.id = 1239, .kind = 0}, {.id = 1250, .kind = 0}, {.id = 1237, .kind = 1},
                                    {.id = 1246, .kind = 1}, {.id = 1241, .kind = 2}, {.id = 1240, .kind = 3},
                                    {.id = 1258, .kind = 2}, {.id = 1257, .kind = 3}};
  for (const Icon& icon : kIcons) CreateStatusIcon(driver, dialog, icon.id, icon.kind);
  LayoutSliderLabels(dialog, 1253, 1255, 1256);
}

// Shrinks the outer labels to their texts, the left one keeping its left edge and the right one
// its right edge, and gives the middle label the room between. Nothing moves unless all three
// exist.
void LayoutSliderLabels(HWND dialog, int middle, int left, int right) {
  HWND m = GetDlgItem(dialog, middle), l = GetDlgItem(dialog, left), r = GetDlgItem(dialog, right);
  if (!m || !l || !r) return;
  const auto textWidth = [](HWND w) {
    char text[257] = {};
    const int n = GetWindowTextA(w, text, sizeof text);
    SIZE size{0, 0};
    HDC dc = GetDC(w);
    if (!dc) return 0;
    // The label's own font must be selected before measuring, else the width would be that of the
    // device context's default font. The former font goes back before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(w, WM_GETFONT, 0, 0)));
    GetTextExtentPoint32A(dc, text, n, &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(w, dc);
    return int(size.cx);
  };
  RECT mr = RectIn(m, dialog), lr = RectIn(l, dialog), rr = RectIn(r, dialog);
  lr.right = lr.left + textWidth(l);
  rr.left = rr.right - textWidth(r);
  const int border = GetSystemMetrics(SM_CXBORDER);
  // Eight border widths stay free on each side. With the left text ending at 50, the right one
  // starting at 270 and a border of 1, the middle label runs from 58 to 262.
  mr.left = lr.right + 8 * border;
  mr.right = rr.left - 8 * border;
  MoveWindow(l, lr.left, lr.top, lr.right - lr.left, lr.bottom - lr.top, TRUE_);
  MoveWindow(r, rr.left, rr.top, rr.right - rr.left, rr.bottom - rr.top, TRUE_);
  // Long outer texts can leave no room between them; the middle label's width then stops at 0.
  MoveWindow(m, mr.left, mr.top, std::max<int>(0, int(mr.right - mr.left)), mr.bottom - mr.top, TRUE_);
}

void FitPictureStatics(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const std::string cls = ClassOf(c);
    if (cls != "Static" && cls != "STATIC") continue;
    const DWORD style = DWORD(GetWindowLongA(c, GWL_STYLE));
    SIZE size{0, 0};
    if (style & 0x3) {
      auto icon = reinterpret_cast<HICON>(SendMessageA(c, STM_GETICON, 0, 0));
      if (!icon || !GetIconSize(icon, &size)) continue;
    } else if (style & 0xE) {
      auto bitmap = reinterpret_cast<HGDIOBJ>(SendMessageA(c, STM_GETIMAGE, IMAGE_BITMAP, 0));
      BITMAP info{};
      if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) continue;
      size = {info.bmWidth, info.bmHeight};
    } else {
      continue;
    }
    SetWindowPos(c, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

void PlaceOptionControl(OxaDriverC& driver, HWND page) {
  HWND control = GetDlgItem(page, kOptionControl);
  if (!control) return;
  const RECT r = RectIn(control, page);
  // A zero flag disables and hides the control and shrinks it to nothing in the page's corner; any
  // other value enables and shows it at its measured place.
  const bool on = driver.Members()->m_OptionFlag != 0;
  EnableWindow(control, on ? TRUE_ : FALSE_);
  ShowWindow(control, on ? SW_SHOW : SW_HIDE);
  if (on) {
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE_);
  } else {
    MoveWindow(control, 0, 0, 0, 0, TRUE_);
  }
}

}  // namespace m470dialogs
