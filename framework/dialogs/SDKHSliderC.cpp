// The slider over a tag's choices: ticks and labels, page steps throttled while a key is held,
// and the popup form an edit's drop-down button opens.
#include "framework/dialogs/SDKHSliderC.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/text/NoCase.h"
#include "platform/time/Clock.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Maps a tag's choices onto a trackbar whose positions are choice indices, and writes moves of the
// thumb back into the tag as choice text. CreateInner reads the options, measures the label row
// and makes the bar; AfterCreate then needs the tag to set range, ticks, thumb length and labels.
// User input arrives as WM_HSCROLL, Scroll works out the new index and sets the tag, and UpdateAll
// follows a successful write, while Refresh carries the tag's state back to the bar. As a popup
// the bar is an owned window with its own procedure, which holds capture and focus until
// ClosePopup destroys its owner.
constexpr uint64_t kPageRepeatMs = 150;
// When the last page step of each direction was made, shared by every slider of the process.
uint64_t g_LastPageUp = 0;
uint64_t g_LastPageDown = 0;
// Tells "no step made yet" apart from a step at time 0. Without the flags a clock reading 100 at
// the first step would give 100 - 0 < 150, and that step would be dropped.
bool g_PageUpStepped = false;
bool g_PageDownStepped = false;

// Alt held while a popup slider has the keyboard.
bool g_PopupAlt = false;

// Window property names: the first sits on the trackbar and holds the procedure it had before
// subclassing, the second sits on the slider window and holds the control that asked for the
// popup.
constexpr const char* kPopupProcProp = "SDKHSliderC.previous";
constexpr const char* kPopupOpenerProp = "SDKHSliderC.opener";

// Compares the first n characters, so "AUTOmatic" passes for "auto" with n = 4. The word must have
// at least n characters, since that many are read from it.
bool StartsNoCase(const std::string& text, const char* word, size_t n) {
  return text.size() >= n && platform::text::EqualsNoCase(text.substr(0, n), std::string(word, n));
}

// A tag without a choice list counts as having 0 choices, which Refresh treats as nothing to
// choose from.
int32_t ChoiceCount(SDKTagBaseC* tag) {
  SDKChoicePtrC choices = tag->GetChoices();
  return choices ? choices->GetCount() : 0;
}

// A page step of one direction within the repeat time of the one before is dropped; a dropped
// step does not renew the time.
bool PageStepAllowed(uint64_t* last, bool* stepped) {
  // With a step made at 1000, one at 1100 is dropped and one at 1150 goes through. If the clock
  // has gone backwards the step is allowed, because the unsigned difference would be meaningless.
  const uint64_t now = GetClock().NowMs();
  if (*stepped && now >= *last && now - *last < kPageRepeatMs) return false;
  *last = now;
  *stepped = true;
  return true;
}

// Closes the popup whose trackbar this is. The keyboard goes back to the control that opened it
// (the edit whose drop-down button owns the popup), which the closed popup would leave without it.
void ClosePopup(HWND bar) {
  // The bar was created as a popup with the slider window as its owner, so GW_OWNER leads from the
  // bar to the slider.
  HWND outer = GetWindow(bar, GW_OWNER);
  // A popup's owner is the opener's top-level window; the opener itself was kept at creation.
  HWND opener = outer ? static_cast<HWND>(GetPropA(outer, kPopupOpenerProp)) : nullptr;
  // The opener is the drop-down button, so its parent is the edit control that the keyboard
  // returns to.
  HWND control = opener && IsWindow(opener) ? GetParent(opener) : nullptr;
  // Has to be read before DestroyWindow: the bar goes down with its owner, and the focus can no
  // longer be compared with it afterwards.
  const bool hadFocus = GetFocus() == bar;
  DestroyWindow(outer);
  if (!hadFocus || !control || !IsWindow(control)) return;
  const SDKCustCtrlC* edit = SDKControlOf(control);
  // A framework control takes its keyboard input in its inner window, so that one is preferred
  // over the outer frame.
  HWND target = edit && edit->Inner() ? edit->Inner() : control;
  if (IsWindowVisible(target) && IsWindowEnabled(target)) SetFocus(target);

}

// The popup's trackbar: keys that leave, Alt+Up/Down and a click outside close the popup.
LRESULT PopupTrackbarProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam) {
  // Fetched before the switch because WM_NCDESTROY removes the property, yet pass() still has to
  // forward that last message to the old procedure.
  const auto previous = reinterpret_cast<WNDPROC>(GetPropA(bar, kPopupProcProp));
  auto pass = [&] {
    return previous ? CallWindowProcA(previous, bar, message, wParam, lParam) : DefWindowProcA(bar, message, wParam, lParam);
  };
  switch (message) {
    case WM_KEYUP:
      if (wParam == VK_TAB || wParam == VK_RETURN || wParam == VK_ESCAPE) {
        // ClosePopup destroys the bar, so each closing path returns 0 at once and does not pass
        // the message on to a window that is gone.
        ClosePopup(bar);
        return 0;
      }
      if (wParam == VK_MENU) g_PopupAlt = false;
      break;
    case WM_SYSKEYDOWN:
      if (wParam == VK_MENU) {
        // Bit 29 of lParam is the context code, set while Alt is down.
        g_PopupAlt = (lParam & (LPARAM(1) << 29)) != 0;
      } else if ((wParam == VK_UP || wParam == VK_DOWN) && g_PopupAlt) {
        ClosePopup(bar);
        return 0;
      }
      break;
    case WM_SYSKEYUP:
      if (wParam == VK_MENU) g_PopupAlt = false;
      break;
    // While the bar holds the capture, clicks elsewhere arrive here too, with client coordinates
    // that may be negative or beyond the bar. They are turned into screen coordinates to compare
    // with the window rectangle, and a click inside goes on to the trackbar as usual.
    case WM_LBUTTONDOWN: {
      ReleaseCapture();
      POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(bar, &at);
      RECT r{};
      GetWindowRect(bar, &r);
      if (!PtInRect(&r, at)) {
        ClosePopup(bar);
        return 0;
      }
      break;
    }
    case WM_LBUTTONUP: {
      // The trackbar handles the release first, since ending a drag gives up the mouse capture.
      // Taking it back afterwards keeps the next outside click coming here; the IsWindow test
      // covers a bar destroyed during that handling.
      const LRESULT result = pass();
      if (IsWindow(bar)) SetCapture(bar);
      return result;
    }
    case WM_NCDESTROY:
      if (previous) {
        // Puts the old procedure back before the property that remembers it is removed.
        SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
        RemovePropA(bar, kPopupProcProp);
      }
      break;
    default:
      break;
  }
  return pass();
}

}  // namespace

// ---- Text and options ----

void SDKHSliderC::ReadOptions(const char* text) {
  // Text that does not parse as properties can still carry the plain "label" option; the other
  // settings then keep their defaults, and ParseText may fill three of them.
  if (!ParseProperties(text)) {
    std::string value;
    m_EndLabels = GetOption(text, "label", 3, ',', &value);
    return;
  }
  // Tick labels depend on end labels: "labelticks" is read only when "label" is exactly "1".
  if (const std::string* label = m_Properties.Find("label"); label && *label == "1") {
    m_EndLabels = true;
    if (const std::string* ticks = m_Properties.Find("labelticks")) m_LabelTicks = *ticks == "1";
  }
  // Labels are translated when the driver is known: the texts are kept raw until then.
  if (const std::string* low = m_Properties.Find("lowtext")) {
    m_LowText = *low;
    m_HasLowText = true;
  }
  if (const std::string* high = m_Properties.Find("hightext")) {
    m_HighText = *high;
    m_HasHighText = true;
  }
  // Three forms: "auto" stores -1 and keeps the trackbar's own tick spacing, "@4" stores 4 as a
  // number of ticks, and "4" stores 4 as a spacing in choices.
  if (const std::string* ticks = m_Properties.Find("ticks")) {
    if (StartsNoCase(*ticks, "auto", 4)) {
      m_TickSetting = -1;
    } else if (!ticks->empty() && (*ticks)[0] == '@') {
      m_TickCount = true;
      m_TickSetting = std::atoi(ticks->c_str() + 1);
    } else {
      m_TickSetting = std::atoi(ticks->c_str());
    }
  }
  if (const std::string* line = m_Properties.Find("linesize")) m_LineSize = std::atoi(line->c_str());
  if (const std::string* page = m_Properties.Find("pagesize")) {
    if (StartsNoCase(*page, "ticks", 5)) {
      m_PageFollowsTicks = true;
      // A placeholder until SetTickSpacing knows the spacing. Being non-zero, it also keeps
      // ParseText from filling the page size from the text fields.
      m_PageSize = -1;
    } else {
      m_PageSize = std::atoi(page->c_str());
    }
  }
  if (const std::string* thumb = m_Properties.Find("thumbsize")) m_ThumbLength = std::atoi(thumb->c_str());
  if (const std::string* position = m_Properties.Find("position")) m_LabelsOnTop = StartsNoCase(*position, "top", 3) ? 1 : 0;
}

// Hands the part before the first '<' to the base class, then spreads what follows the tag over
// three settings by position.
void SDKHSliderC::ParseText(const char* text) {
  // Option items ("<label>", or the "<combo>" of the edit that opened the popup) end the fields.
  const std::string fieldsOnly = std::string(text ? text : "").substr(0, std::string(text ? text : "").find('<'));
  SDKCustCtrlC::ParseText(fieldsOnly.c_str());
  // "tag,page,ticks,thumb": each number counts only where the options left 0.
  std::string fields = m_Second;
  if (!m_Rest.empty()) fields += "," + m_Rest;
  int32_t* targets[] = {&m_PageSize, &m_TickSetting, &m_ThumbLength};
  size_t at = 0;
  // An empty field leaves its setting alone but still uses up its place: "5,,20" gives page size
  // 5, skips the tick setting and gives thumb length 20.
  for (int32_t* target : targets) {
    if (at > fields.size()) break;
    const size_t comma = fields.find(',', at);
    const std::string field = fields.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (!field.empty() && *target == 0) *target = std::atoi(field.c_str());
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
}

// Only the height is used further on, as the height of the label row. If no device context is to
// be had, the previous size stays.
void SDKHSliderC::MeasureText() {
  HWND parent = GetParent(m_Window);
  HDC dc = GetDC(parent);
  if (!dc) return;
  GetTextExtentPoint32A(dc, "M", 1, &m_TextSize);
  ReleaseDC(parent, dc);
}

// Clearing the flags is enough: PageStepAllowed does not look at the stored times until a step has
// been made again.
void SDKHSliderC::ForgetPageSteps() { g_PageUpStepped = g_PageDownStepped = false; }

// ---- Creation ----

int32_t SDKHSliderC::CreateInner(const CREATESTRUCTA* create) {
  ReadOptions(create->lpszName ? create->lpszName : "");
  m_Popup = (DWORD(create->style) & WS_POPUP) != 0;
  DWORD style = DWORD(create->style) & ~TBS_VERT;
  if (m_EndLabels || m_TickSetting != 0) style |= TBS_AUTOTICKS;
  if (!m_Popup) style |= WS_CHILD;
  style |= WS_VISIBLE | TBS_FIXEDLENGTH;
  // Must come before the height below, which gives up one row of text to the labels.
  if (m_EndLabels) MeasureText();
  m_Instance = create->hInstance;
  m_MenuId = m_Popup ? 0 : GetDlgCtrlID(m_Window);
  const int height = create->cy - (m_EndLabels ? m_TextSize.cy : 0);
  // A popup bar is placed at the coordinates given for the slider window, with that window as its
  // owner; an ordinary bar is a child at 0,0 and shares the slider's control id.
  if (m_Popup) {
    SetPropA(m_Window, kPopupOpenerProp, create->hwndParent);
    m_Inner = CreateWindowExA(create->dwExStyle, TRACKBAR_CLASSA, "", style, create->x, create->y, create->cx, height,
                              m_Window, nullptr, create->hInstance, nullptr);
  } else {
    m_Inner = CreateWindowExA(create->dwExStyle, TRACKBAR_CLASSA, "", style, 0, 0, create->cx, height, m_Window,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(m_MenuId)), create->hInstance, nullptr);
  }
  return m_Inner ? 0 : -1;
}

void SDKHSliderC::AfterCreate() {
  if (!m_Tag) return;
  if (m_HasLowText) m_LowText = Translate(m_LowText);
  if (m_HasHighText) m_HighText = Translate(m_HighText);
  const int32_t n = ChoiceCount(m_Tag);
  // Positions are choice indices, so 5 choices give the range 0 to 4. With 0 or 1 choices the
  // range is 0 to 0.
  SendMessageA(m_Inner, TBM_SETRANGE, FALSE_, MAKELPARAM(0, WORD(std::max(0, n - 1))));
  // The slider pages itself: the trackbar's own page steps move nothing.
  SendMessageA(m_Inner, TBM_SETPAGESIZE, 0, 0);
  if (m_TickSetting > 0 && (GetWindowLongA(m_Inner, GWL_STYLE) & LONG(TBS_AUTOTICKS))) SetTickSpacing();
  if (m_ThumbLength != 0) SendMessageA(m_Inner, TBM_SETTHUMBLENGTH, WPARAM(m_ThumbLength), 0);
  if (m_Popup) {
    SetCapture(m_Inner);
    // The old procedure must be stored before the new one is installed, because PopupTrackbarProc
    // looks it up on its first message.
    SetPropA(m_Inner, kPopupProcProp, reinterpret_cast<void*>(GetWindowLongPtrA(m_Inner, GWLP_WNDPROC)));
    SetWindowLongPtrA(m_Inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PopupTrackbarProc));
    // The keys that close the popup reach it only with the focus.
    SetFocus(m_Inner);
  } else if (m_EndLabels) {
    CreateLabels();
  }
}

void SDKHSliderC::SetTickSpacing() {
  const int32_t n = ChoiceCount(m_Tag);
  int32_t spacing;
  if (m_TickCount && m_TickSetting > 0 && n >= 2) {
    // Turns a wanted number of ticks into a spacing, rounded down to an even number. For 41
    // choices and "@5" that is 40 / 5 + 1 = 9, rounded to 8, which puts ticks at 0, 8, 16, 24, 32
    // and 40.
    spacing = ((n - 1) / m_TickSetting + 1) & ~1;
    if (m_PageFollowsTicks) m_PageSize = spacing;
  } else {
    spacing = m_TickSetting;
    if (m_PageFollowsTicks && m_TickSetting > 0) m_PageSize = m_TickSetting;
  }
  m_TickSpacing = spacing;
  SendMessageA(m_Inner, TBM_SETTICFREQ, WPARAM(spacing), 0);
}

// Each end label gets half the width, the high one right-aligned at the bar's right edge. A text
// from the options wins over the first or last choice's text.
void SDKHSliderC::CreateLabels() {
  RECT bar{}, outer{};
  GetClientRect(m_Inner, &bar);
  GetClientRect(m_Window, &outer);
  const int y = m_LabelsOnTop ? 0 : bar.bottom;
  const int half = outer.right / 2;
  const int mask = static_cast<int32_t>(m_Mask);
  const auto font = static_cast<WPARAM>(SendMessageA(GetParent(m_Window), WM_GETFONT, 0, 0));
  const auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(m_MenuId));
  const std::string low = m_HasLowText ? m_LowText : m_Tag->GetChoiceText(SDK_CHOICE_FIRST, mask);
  const std::string high = m_HasHighText ? m_HighText : m_Tag->GetChoiceText(SDK_CHOICE_LAST, mask);
  m_LowLabel = CreateWindowExA(0, "STATIC", low.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT, 0, y, half, m_TextSize.cy,
                               m_Window, id, m_Instance, nullptr);
  m_HighLabel = CreateWindowExA(0, "STATIC", high.c_str(), WS_CHILD | WS_VISIBLE | SS_RIGHT, bar.right - half, y, half,
                                m_TextSize.cy, m_Window, id, m_Instance, nullptr);
  if (m_LowLabel) SendMessageA(m_LowLabel, WM_SETFONT, font, 0);
  if (m_HighLabel) SendMessageA(m_HighLabel, WM_SETFONT, font, 0);
  CreateTickLabels();
  // The bar was created at the top, so with labels above it moves down by one row of text.
  if (m_LabelsOnTop) SetWindowPos(m_Inner, nullptr, 0, m_TextSize.cy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SDKHSliderC::CreateTickLabels() {
  // Runs once: m_LastTickLabel marks the labels as made. Refresh calls again so that they can
  // still appear when there were too few ticks at creation.
  if (!m_LabelTicks || !m_HighLabel || m_LastTickLabel) return;
  const auto count = static_cast<int32_t>(SendMessageA(m_Inner, TBM_GETNUMTICS, 0, 0));
  if (count < 3) return;
  RECT bar{};
  GetClientRect(m_Inner, &bar);
  const int y = m_LabelsOnTop ? 0 : bar.bottom;
  const auto* tics = reinterpret_cast<const DWORD*>(SendMessageA(m_Inner, TBM_GETPTICS, 0, 0));
  if (!tics) return;
  const auto font = static_cast<WPARAM>(SendMessageA(m_LowLabel, WM_GETFONT, 0, 0));
  const auto id = reinterpret_cast<HMENU>(static_cast<intptr_t>(m_MenuId));
  HDC dc = GetDC(m_Inner);
  // The tick count includes both ends, but TBM_GETPTICS and TBM_GETTICPOS leave them out, hence
  // count - 2. With ticks at 0, 5 and 10 the loop runs once, with tics[0] = 5, and labels choice
  // 5; the ends have their own labels.
  for (int32_t k = 0; k < count - 2; ++k) {
    const std::string text = m_Tag->GetChoiceText(static_cast<int32_t>(tics[k]), static_cast<int32_t>(m_Mask));
    SIZE size{0, 0};
    if (dc) GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    // Centres the label under or over its tick.
    const int x = static_cast<int>(SendMessageA(m_Inner, TBM_GETTICPOS, WPARAM(k), 0)) - size.cx / 2;
    HWND label = CreateWindowExA(0, "STATIC", text.c_str(), WS_CHILD | WS_VISIBLE, x, y, size.cx, m_TextSize.cy, m_Window,
                                 id, m_Instance, nullptr);
    if (!label) continue;
    SendMessageA(label, WM_SETFONT, font, 0);
    m_LastTickLabel = label;
  }
  if (dc) ReleaseDC(m_Inner, dc);
}

// ---- Position ----

int32_t SDKHSliderC::CurrentIndex(int32_t n) const {
  const int32_t mask = static_cast<int32_t>(m_Mask);
  const std::string text = m_Tag->GetText(0, mask);
  // Long lists are usually searched from the start, but evenly spaced numbers allow a direct
  // guess. With choices 10, 20, 30 and so on, the text "150" gives (150 - 10) / 10 = 14. The guess
  // counts only if that choice's text is equal; otherwise the loop below searches them all.
  if (n > 10) {
    const long a0 = std::atol(m_Tag->GetChoiceText(0, mask));
    const long a1 = std::atol(m_Tag->GetChoiceText(1, mask));
    if (a0 != a1) {
      const long guess = (std::atol(text.c_str()) - a0) / (a1 - a0);
      if (guess >= 0 && guess < n && text == m_Tag->GetChoiceText(static_cast<int32_t>(guess), mask)) {
        return static_cast<int32_t>(guess);
      }
    }
  }
  for (int32_t k = 0; k < n; ++k) {
    if (text == m_Tag->GetChoiceText(k, mask)) return k;
  }
  return -1;
}

// Works from the tag's current choice, not from the bar's position, so a tag whose text matches no
// choice cannot be scrolled. UpdateAll runs after the guarded part, and only when the tag took the
// new text.
void SDKHSliderC::Scroll(WORD code, int32_t thumb) {
  if (!m_Tag) return;
  bool changed = false;
  Guarded([&] {
    const int32_t n = ChoiceCount(m_Tag);
    const int32_t i = CurrentIndex(n);
    if (i < 0) return;
    // A page size that follows ticks never set pages as the automatic one does.
    const int32_t page = m_PageSize > 0 ? m_PageSize : std::max(1, n / 10);
    int64_t next = i;
    switch (code) {
      case TB_LINEUP: next = int64_t(i) - m_LineSize; break;
      case TB_LINEDOWN: next = int64_t(i) + m_LineSize; break;
      case TB_PAGEUP:
        if (PageStepAllowed(&g_LastPageUp, &g_PageUpStepped)) next = int64_t(i) - page;
        break;
      case TB_PAGEDOWN:
        if (PageStepAllowed(&g_LastPageDown, &g_PageDownStepped)) next = int64_t(i) + page;
        break;
      case TB_TOP: next = SendMessageA(m_Inner, TBM_GETRANGEMIN, 0, 0); break;
      case TB_BOTTOM: next = SendMessageA(m_Inner, TBM_GETRANGEMAX, 0, 0); break;
      case TB_THUMBTRACK:
      case TB_THUMBPOSITION: next = thumb; break;
      default: break;
    }
    // The 64-bit sum cannot overflow with a large line or page size. With 5 choices, index 3 and a
    // page of 4, next is 7 and the result 4.
    const auto index = static_cast<int32_t>(std::clamp<int64_t>(next, 0, std::max(0, n - 1)));
    // Releasing the thumb goes on even with an unchanged index, because tracking has already
    // written that choice to the tag while leaving the bar's position unset. During tracking the
    // trackbar moves the thumb itself.
    if (index == i && code != TB_THUMBPOSITION) return;
    if (code != TB_THUMBTRACK) SendMessageA(m_Inner, TBM_SETPOS, TRUE_, index);
    const std::string choice = m_Tag->GetChoiceText(index, static_cast<int32_t>(m_Mask));
    try {
      m_Tag->SetText(choice.c_str(), static_cast<int32_t>(m_Mask));
      changed = true;
    } catch (int error) {
      // The thumb stays where the user put it: no refresh takes it back.
      ShowModuleError(error);
    }
  });
  if (changed) UpdateAll(0);
}

// ---- Refresh ----

void SDKHSliderC::EnableAll(bool enable) {
  EnableWindow(m_Window, enable ? TRUE_ : FALSE_);
  for (HWND child = GetWindow(m_Window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    EnableWindow(child, enable ? TRUE_ : FALSE_);
  }
  // The popup's bar is owned by the slider window, not its child, so the loop above does not reach
  // it.
  if (m_Popup) EnableWindow(m_Inner, enable ? TRUE_ : FALSE_);
}

void SDKHSliderC::Refresh(int32_t) {
  if (!m_Tag || !m_Inner) return;
  bool shown = false;
  Guarded([&] {
    m_Tag->OnControlUpdate(GetParent(m_Window));
    shown = m_Tag->IsShown();
    if (!shown) {
      EnableAll(false);
      ShowWindow(m_Inner, SW_HIDE);
      ShowWindow(m_Window, SW_HIDE);
      return;
    }
    ShowWindow(m_Inner, SW_SHOW);
    ShowWindow(m_Window, SW_SHOW);
    const int32_t n = ChoiceCount(m_Tag);
    if (n < 2) {
      EnableAll(false);
      return;
    }
    EnableAll(true);
    // A text that matches no choice shows the thumb at the first one; the tag itself is not
    // changed.
    const int32_t index = std::max(0, CurrentIndex(n));
    if (!TagEnabled()) {
      if (IsWindowEnabled(m_Inner)) {
        // A disabled tag shrinks the range to 0, which parks the thumb at the left end. Once the
        // tag is enabled again, the range comparison below sees the difference and restores range,
        // ticks and position.
        SendMessageA(m_Inner, TBM_SETRANGE, TRUE_, MAKELPARAM(0, 0));
        EnableAll(false);
      }
      return;
    }
    if (!IsWindowEnabled(m_Inner)) EnableAll(true);
    if (SendMessageA(m_Inner, TBM_GETRANGEMIN, 0, 0) != 0 || SendMessageA(m_Inner, TBM_GETRANGEMAX, 0, 0) != n - 1) {
      SendMessageA(m_Inner, TBM_SETRANGE, TRUE_, MAKELPARAM(0, WORD(n - 1)));
      // The spacing for "@n" depends on the number of choices, so it is worked out again whenever
      // the range changes.
      if (m_TickSetting > 0 && (GetWindowLongA(m_Inner, GWL_STYLE) & LONG(TBS_AUTOTICKS))) SetTickSpacing();
    }
    if (SendMessageA(m_Inner, TBM_GETPOS, 0, 0) != index) SendMessageA(m_Inner, TBM_SETPOS, TRUE_, index);
    if (m_EndLabels) {
      const int32_t mask = static_cast<int32_t>(m_Mask);
      auto follow = [&](HWND label, bool own, uint16_t which) {
        if (!label || own) return;
        const std::string text = m_Tag->GetChoiceText(which, mask);
        char shownText[65] = {};
        GetWindowTextA(label, shownText, sizeof shownText);
        // The buffer holds 64 characters and the terminator, so the new text is cut to 64 before
        // comparing. Otherwise a longer label would look changed on each refresh and be set again.
        if (text.substr(0, 64) != shownText) SetWindowTextA(label, text.c_str());
      };
      follow(m_LowLabel, m_HasLowText, SDK_CHOICE_FIRST);
      follow(m_HighLabel, m_HasHighText, SDK_CHOICE_LAST);
      CreateTickLabels();
    }
  });
  ShowLinkedControls(shown);
}

// ---- Messages ----

LRESULT SDKHSliderC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
      if (reinterpret_cast<HWND>(lParam) == m_Inner) {
        // The position is asked from the trackbar, since the one packed into wParam has just 16
        // bits and comes with thumb codes alone.
        Scroll(LOWORD(wParam), static_cast<int32_t>(SendMessageA(m_Inner, TBM_GETPOS, 0, 0)));
      }
      return 0;
    case WM_SIZE: {
      if (!m_LowLabel) break;
      MeasureText();
      RECT channel{};
      SendMessageA(m_Inner, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
      // Labels line up with the channel the thumb runs in. A channel from 8 to 192 gives c = 92,
      // so the low label spans 8 to 100 and the high one 100 to 192.
      const int c = (channel.right - channel.left) / 2;
      const int width = LOWORD(lParam), height = HIWORD(lParam);
      RECT label{};
      GetWindowRect(m_LowLabel, &label);
      const int y = m_LabelsOnTop ? 0 : height - (label.bottom - label.top);
      MoveWindow(m_LowLabel, channel.left, y, c, m_TextSize.cy, TRUE_);
      if (m_HighLabel) MoveWindow(m_HighLabel, channel.right - c, y, c, m_TextSize.cy, TRUE_);
      MoveWindow(m_Inner, 0, m_LabelsOnTop ? m_TextSize.cy : 0, width, height - m_TextSize.cy - 1, TRUE_);
      return 0;
    }
    // DefWindowProc turns this message into the WM_SIZE handled above, which is how the labelled
    // layout gets its new size.
    case WM_WINDOWPOSCHANGED:
      // The size message places the bar; the base would stretch it over the labels.
      if (m_LowLabel || m_Popup) return DefWindowProcA(m_Window, message, wParam, lParam);
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKHSliderProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKHSliderC>(w, m, wp, lp); }
