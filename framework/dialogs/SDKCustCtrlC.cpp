// The framework control base: creation, the control list, shared messages and refresh rules,
// colours and the error boxes of controls.
#include "framework/dialogs/SDKCustCtrlC.h"

#include <cstdio>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/text/NoCase.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The window system creates controls without a way to name their driver, so Create takes it from
// here. It must be set before a dialog opens; while it is null, Create fails. The pointer is only
// borrowed.
SDKDriverBaseC* g_CurrentDriver = nullptr;
constexpr int kMaxControlText = 256;

}  // namespace

void SDKSetCurrentDriver(SDKDriverBaseC* driver) { g_CurrentDriver = driver; }
SDKDriverBaseC* SDKGetCurrentDriver() { return g_CurrentDriver; }

// Finds the control object behind a window, or null. The user data means a control pointer only in
// the framework's own classes, so the class name is checked before the cast. The painter's class
// lacks the "SDK" prefix and therefore gives null.
SDKCustCtrlC* SDKControlOf(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  if (std::strncmp(cls, "SDK", 3) != 0) return nullptr;
  return reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// ---- Properties ----

const std::string* SDKCustCtrlC::SDKControlProperties::Find(const char* name) const {
  const size_t n = std::strlen(name);
  for (const SDKControlProperty& p : m_Items) {
    // The name asked for may be a leading part of the stored one, and the first such entry wins:
    // "text" finds "textcolor". Case does not matter.
    if (p.name.size() >= n && platform::text::EqualsNoCase(p.name.substr(0, n), name)) return &p.value;
  }
  return nullptr;
}

// Uses the same matching as Find, so setting "text" after "textcolor" replaces the value of
// "textcolor". An entry is added only when no stored name begins with the new one.
void SDKCustCtrlC::SDKControlProperties::Set(const std::string& name, const std::string& value) {
  for (SDKControlProperty& p : m_Items) {
    if (p.name.size() >= name.size() && platform::text::EqualsNoCase(p.name.substr(0, name.size()), name)) {
      p.value = value;
      return;
    }
  }
  m_Items.push_back({.name = name, .value = value});
}

// ---- Life ----

SDKCustCtrlC::SDKCustCtrlC(HWND window)
    : m_Window(window),
      m_TextColor(GetSysColor(COLOR_BTNTEXT)),
      m_BackColor(GetSysColor(COLOR_BTNFACE)),
      m_ShownTextColor(m_TextColor),
      m_ShownBackColor(m_BackColor) {}

// Takes the control off the driver's list so that UpdateDialogs is not left with a dead pointer.
// If CreateInner failed, this call comes for a control that was never added. The font is not
// deleted, as it belongs to whoever sent WM_SETFONT.
SDKCustCtrlC::~SDKCustCtrlC() {
  if (m_Driver) m_Driver->RemoveControl(this);
  if (m_Brush) DeleteObject(m_Brush);
}

// Runs once, from WM_CREATE. A negative answer makes SDKControlDispatch delete the object and the
// window creation fail. The order counts: the text must be parsed before the tag can be looked up,
// and the tag must be bound before AfterCreate and Refresh use it.
int32_t SDKCustCtrlC::Create(const CREATESTRUCTA* create) {
  m_Driver = SDKGetCurrentDriver();
  if (!m_Driver) return -1;
  if (const int32_t r = CreateInner(create); r < 0) return r;
  m_Driver->AddControl(this);
  if (m_Inner && m_Font) SendMessageA(m_Inner, WM_SETFONT, reinterpret_cast<WPARAM>(m_Font), 0);
  char text[kMaxControlText + 1] = {};
  GetWindowTextA(m_Window, text, sizeof text);
  std::string body = text;
  // Only the part before the XML properties goes to ParseText, so their commas and '<' are not
  // read as fields or options.
  for (size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
    if (platform::text::EqualsNoCase(body.substr(at, 5), "<?xml")) {
      body.resize(at);
      break;
    }
  }
  try {
    ParseText(body.c_str());
    if (BindsTag() && !m_Name.empty()) m_Tag = m_Driver->GetTagByName(m_Name.c_str());
    AfterCreate();
    Refresh(1);
  } catch (int code) {
    // An error arrives either plain or with the module id in its low 16 bits. -4502 fits 16 bits
    // and stays as it is; -295043065, which is -4502 with module 7, gives -4502 after the shift.
    const int16_t plain = static_cast<int16_t>(code == static_cast<int16_t>(code) ? code : code >> 16);
    if ((plain == -4502 || plain == -4501) && !m_Name.empty()) {
      char message[kMaxControlText + 64];
      std::snprintf(message, sizeof message, "Can't find tag (%s)", m_Name.c_str());
      MessageBoxA(nullptr, message, "KVTRK Create Control", MB_OK | MB_ICONINFORMATION);
      return -1;
    }
    // Other errors are shown but the control stays, possibly without a tag, so later code has to
    // test m_Tag.
    ShowError(code);
  }
  return 0;
}

// Ties the object's life to its window: made at WM_CREATE, found through the window's user data,
// deleted at WM_DESTROY. Messages before and after that span have no object and get the default
// handling.
LRESULT SDKControlDispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           SDKCustCtrlC* (*make)(HWND)) {
  if (message == WM_CREATE) {
    SDKCustCtrlC* control = make(window);
    // Stored before Create runs, so that messages sent to the window while the inner control is
    // being made already reach the object.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control));
    if (control->Create(reinterpret_cast<const CREATESTRUCTA*>(lParam)) < 0) {
      // Cleared before the delete, because the window still gets messages while the failed
      // creation is undone; they must not reach a freed object or delete it twice.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      delete control;
      return -1;
    }
    return 0;
  }
  auto* control = reinterpret_cast<SDKCustCtrlC*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (!control) return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_DESTROY) {
    // The class's own handler runs first, while the object is still whole, and its result is kept
    // across the delete.
    const LRESULT r = control->WindowProc(message, wParam, lParam);
    SetWindowLongPtrA(window, GWLP_USERDATA, 0);
    delete control;
    return r;
  }
  return control->WindowProc(message, wParam, lParam);
}

// The outer window is a shell around m_Inner: focus, enabling, font and size are handed down so
// that both behave as one control. Derived classes handle their own messages and can leave the
// rest to this one.
LRESULT SDKCustCtrlC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      return 0;
    case WM_SETFOCUS:
      if (m_Inner) SetFocus(m_Inner);
      return 0;
    case WM_ENABLE:
      if (m_Inner) EnableWindow(m_Inner, wParam ? TRUE_ : FALSE_);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_SETFONT:
      m_Font = reinterpret_cast<HFONT>(wParam);
      if (m_Inner) {
        SendMessageA(m_Inner, WM_SETFONT, wParam, lParam);
        InvalidateRect(m_Inner, nullptr, TRUE_);
      }
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(m_Font);
    case WM_WINDOWPOSCHANGED:
      if (m_Inner) {
        RECT r{};
        GetClientRect(m_Window, &r);
        // Position 0,0 is relative to the outer window, so the inner one fills its client area
        // after every move or resize.
        SetWindowPos(m_Inner, nullptr, 0, 0, r.right, r.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return DefWindowProcA(m_Window, message, wParam, lParam);
    // The dialog asks the outer window which keys it wants, but only the inner control knows the
    // answer.
    case WM_GETDLGCODE:
    case CB_GETDROPPEDCONTROLRECT:
      return m_Inner ? SendMessageA(m_Inner, message, wParam, lParam) : DefWindowProcA(m_Window, message, wParam, lParam);
    default:
      // Passes this message range on, so a dialog that addresses the control by its id reaches the
      // inner window.
      if (message >= 0x00F0 && message <= 0x00F7 && m_Inner) return SendMessageA(m_Inner, message, wParam, lParam);
      return DefWindowProcA(m_Window, message, wParam, lParam);
  }
}

// ---- Shared rules ----

bool SDKCustCtrlC::TagEnabled() const {
  // The test of m_Tag comes first: a bound tag was looked up through m_Driver, so the driver is
  // not touched when there is none.
  return m_Tag && m_Tag->IsAvailable() && !m_Driver->IsScanThreadRunning() && !m_Tag->IsLockedForWindow();
}

void SDKCustCtrlC::HideBoth() {
  if (m_Inner) {
    EnableWindow(m_Inner, FALSE_);
    ShowWindow(m_Inner, SW_HIDE);
  }
  EnableWindow(m_Window, FALSE_);
  ShowWindow(m_Window, SW_HIDE);
}

// Needs a bound tag; the caller must test m_Tag first. The answer tells whether the control is
// shown, so a derived Refresh can skip filling a hidden one.
bool SDKCustCtrlC::RefreshShared(bool extraEnable) {
  UpdateColors();
  // Comes before IsShown and TagEnabled are asked, so whatever the tag changes here counts in the
  // same refresh.
  m_Tag->OnControlUpdate(GetParent(m_Window));
  const bool shown = m_Tag->IsShown();
  if (!shown) {
    HideBoth();
  } else {
    if (m_Inner) ShowWindow(m_Inner, SW_SHOW);
    ShowWindow(m_Window, SW_SHOW);
    const BOOL enable = TagEnabled() && extraEnable ? TRUE_ : FALSE_;
    EnableWindow(m_Window, enable);
    if (m_Inner) EnableWindow(m_Inner, enable);
  }
  // Must follow the enabling above, because the companions copy the enabled state this window has
  // now.
  ShowLinkedControls(shown);
  return shown;
}

void SDKCustCtrlC::ShowLinkedControls(bool shown) {
  if (!m_Tag) return;
  HWND dialog = GetParent(m_Window);
  const BOOL enabled = IsWindowEnabled(m_Inner ? m_Inner : m_Window);
  // The tag's list of companion ids ends at 0. An id that the dialog does not contain is passed
  // over.
  for (int32_t k = 0;; ++k) {
    const int32_t id = m_Tag->GetCompanionControl(k);
    if (id == 0) break;
    if (HWND item = GetDlgItem(dialog, id)) {
      EnableWindow(item, enabled);
      ShowWindow(item, shown ? SW_SHOW : SW_HIDE);
    }
  }
}

// A colour set on the tag wins over the control's own, which comes from the properties or the
// system colours.
COLORREF SDKCustCtrlC::GetTextColor() const {
  const uint32_t c = m_Tag ? m_Tag->GetControlTextColor() : SDK_NO_COLOR;
  return c == SDK_NO_COLOR ? m_TextColor : c;
}

COLORREF SDKCustCtrlC::GetBackColor() const {
  const uint32_t c = m_Tag ? m_Tag->GetControlBackColor() : SDK_NO_COLOR;
  return c == SDK_NO_COLOR ? m_BackColor : c;
}

void SDKCustCtrlC::UpdateColors() {
  const COLORREF text = GetTextColor(), back = GetBackColor();
  // Repaints only on a real change, since refreshes are frequent and each repaint also erases the
  // background.
  if (text == m_ShownTextColor && back == m_ShownBackColor) return;
  m_ShownTextColor = text;
  m_ShownBackColor = back;
  InvalidateRect(m_Inner ? m_Inner : m_Window, nullptr, TRUE_);
}

// Answers a colour request of the inner control, whose wParam is the device context. The returned
// brush stays the property of this object, and the window system does not delete it.
LRESULT SDKCustCtrlC::ColorInner(WPARAM wParam) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  SetTextColor(dc, GetTextColor());
  SetBkColor(dc, GetBackColor());
  return reinterpret_cast<LRESULT>(BackBrush());
}

HBRUSH SDKCustCtrlC::BackBrush() {
  const COLORREF back = GetBackColor();
  // One brush is kept and replaced only when the colour changes; the old one is deleted first so
  // that none leaks.
  if (!m_Brush || m_BrushColor != back) {
    if (m_Brush) DeleteObject(m_Brush);
    m_Brush = CreateSolidBrush(back);
    m_BrushColor = back;
  }
  return m_Brush;
}

// Moves the focus away from this control, for instance before it is disabled, and does nothing
// when the focus is elsewhere. It tries the windows after this one, then those before it, nearest
// first, and throws when none can take the focus.
void SDKCustCtrlC::FocusNext(bool outer) {
  HWND self = outer ? m_Window : (m_Inner ? m_Inner : m_Window);
  if (GetFocus() != self) return;
  auto usable = [](HWND w) {
    return IsWindowVisible(w) && IsWindowEnabled(w) && (GetWindowLongA(w, GWL_STYLE) & LONG(WS_TABSTOP));
  };
  for (HWND w = GetWindow(m_Window, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (usable(w)) {
      SetFocus(w);
      return;
    }
  }
  for (HWND w = GetWindow(m_Window, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    if (usable(w)) {
      SetFocus(w);
      return;
    }
  }
  IsisThrow(-4523);
}

// ---- Helpers of the classes ----

std::string SDKCustCtrlC::Translate(const std::string& text) const {
  // The locale scope lasts until the return, so the translation on the next line runs inside it.
  SDKLocaleScopeC scope(m_Driver);
  return SDKTranslateText(m_Driver, text.c_str());
}

bool SDKCustCtrlC::ShowsTagNames() const { return m_Tag && m_Driver && m_Driver->IsTagNameDisplay(); }

// Needs a bound tag. A tag with a number uses numberFormat, which must take an int and a string;
// one without uses nameFormat, which must take two strings. The result is cut at 511 characters.
std::string SDKCustCtrlC::TagNameText(const char* numberFormat, const char* nameFormat, const std::string& extra) const {
  char text[512];
  if (const uint16_t number = m_Tag->GetNumber(); number != 0) {
    std::snprintf(text, sizeof text, numberFormat, static_cast<int>(number), extra.c_str());
  } else {
    std::snprintf(text, sizeof text, nameFormat, m_Tag->GetName(), extra.c_str());
  }
  return text;
}

void SDKCustCtrlC::ShowError(int32_t code) { SDKShowErrorBox(m_Driver, code); }

void SDKCustCtrlC::ShowModuleError(int32_t code) {
  if (code >= -65536 && code <= -1 && m_Driver) {
    // Packs a plain code into the high 16 bits and the module id into the low ones: -4502 with
    // module 7 becomes -295043065. The shift is done unsigned because the code is negative.
    code = static_cast<int32_t>((static_cast<uint32_t>(code) << 16) | m_Driver->GetModuleId());
  }
  ShowError(code);
}

// Gives a choice as a whole number for the filters: 7/2 becomes 3. Denominator 0, or a tag without
// choices, gives 0.
int64_t SDKCustCtrlC::ChoiceNumber(int32_t k) const {
  SDKChoicePtrC choices = m_Tag ? m_Tag->GetChoices() : SDKChoicePtrC();
  if (!choices) return 0;
  if (m_Tag->GetType() == SDK_TYPE_RATIONAL) {
    const SDKRatC r = choices->GetRat(k);
    return r.m_Den == 0 ? 0 : int64_t(r.m_Num) / r.m_Den;
  }
  return choices->GetLong(k);
}

// Finds the choice equal to the tag's present value. Rationals are compared as such and not by
// their whole part; types other than these two give -1.
int32_t SDKCustCtrlC::ValueChoiceIndex() const {
  SDKChoicePtrC choices = m_Tag ? m_Tag->GetChoices() : SDKChoicePtrC();
  if (!choices) return -1;
  const int32_t type = m_Tag->GetType();
  if (type != SDK_TYPE_LONG && type != SDK_TYPE_RATIONAL) return -1;
  const int32_t count = choices->GetCount();
  const int32_t value = type == SDK_TYPE_LONG ? m_Tag->GetLong(0) : 0;
  const SDKRatC rat = type == SDK_TYPE_RATIONAL ? m_Tag->GetRat(0) : SDKRatC();
  for (int32_t k = 0; k < count; ++k) {
    if (type == SDK_TYPE_LONG ? choices->GetLong(k) == value : choices->GetRat(k) == rat) return k;
  }
  return -1;
}

// Decides whether a choice is offered; a filter of -1 is off. With divisor 600, 300 passes and 400
// does not; with multiple 100, 300 passes and 250 does not. When both are set, passing one is
// enough.
bool SDKCustCtrlC::PassesFilters(int32_t k, int32_t count) const {
  // The first and last choices pass unfiltered, so the ends of the range stay selectable.
  if (k == 0 || k == count - 1) return true;
  if (m_DivisorFilter == -1 && m_MultipleFilter == -1) return true;
  if (!m_Tag || m_Tag->GetType() == SDK_TYPE_ASCII) return true;
  const int64_t v = ChoiceNumber(k);
  // The tests for 0 keep the remainder from dividing by zero.
  if (m_DivisorFilter != -1 && v != 0 && m_DivisorFilter != 0 && m_DivisorFilter % v == 0) return true;
  if (m_MultipleFilter != -1 && v != 0 && m_MultipleFilter != 0 && v % m_MultipleFilter == 0) return true;
  return false;
}

void SDKCustCtrlC::UpdateAll(int32_t full) {
  if (m_Driver) m_Driver->UpdateDialogs(full);
}

bool SDKCustCtrlC::GetFileVersion(const char* /*file*/, int32_t* major, int32_t* minor) {
  // The common controls of this window system answer as comctl32 5.82 does.
  static const int32_t kept[2] = {5, 82};
  if (major) *major = kept[0];
  if (minor) *minor = kept[1];
  return true;
}

bool SDKCustCtrlC::IsFileVersionAtLeast(const char* file, int32_t major, int32_t minor) {
  int32_t ma = 0, mi = 0;
  if (!GetFileVersion(file, &ma, &mi)) return false;
  // The minor number decides only when the major ones are equal: 5.82 satisfies 4.90 and 5.80, but
  // not 6.0.
  return ma > major || (ma == major && mi >= minor);
}
