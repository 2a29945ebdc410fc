// The combo box over a tag's choices: filtered lists, typed values kept while others refresh.
#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKControls.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// For a combo box the window height includes the dropped list, so this value sets the room for the
// list and not the height of the closed field.
constexpr int kDropHeight = 0x96;

// Scoped: the text the control sets is no typing of the user's.
struct Setting {
  // The destructor writes false and not the earlier value, so two scopes on the same flag must not
  // be nested: the end of the inner one would clear it too soon.
  bool& flag;
  explicit Setting(bool& f) : flag(f) { flag = true; }
  ~Setting() { flag = false; }
};

}  // namespace

int32_t SDKComboBoxC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  // The window color applies only if the properties name no backcolor, so this has to follow
  // ParseProperties.
  if (!m_Properties.Find("backcolor")) m_BackColor = GetSysColor(COLOR_WINDOW);
  m_ShownBackColor = m_BackColor;
  // A percent sign in the control's text asks for a box the user can type in; without one, or
  // without any text, only listed items can be picked.
  m_ListOnly = !(create->lpszName && std::strchr(create->lpszName, '%'));
  const DWORD style = (DWORD(create->style) & ~DWORD(0xFFFF)) | (m_ListOnly ? CBS_DROPDOWNLIST : CBS_DROPDOWN) |
                      WS_VSCROLL | WS_TABSTOP | WS_CHILD | WS_VISIBLE;
  m_Inner = CreateWindowExA(0, "COMBOBOX", "", style, 0, 0, create->cx + 3, kDropHeight, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))),
                            create->hInstance, nullptr);
  return m_Inner ? 0 : -1;
}

std::string SDKComboBoxC::ItemText(const char* text) const {
  return ShowsTagNames() ? TagNameText("[tag#%d] %s", "[tag<%s>] %s", text) : std::string(text);
}

std::string SDKComboBoxC::ShownText() const {
  const std::string text = ItemText(m_Tag->GetText(0, static_cast<int32_t>(m_Mask)));
  // Searches the whole list for the full text, ignoring case. If the tag's text has no row,
  // ValueChoiceIndex may point to a choice whose text is shown instead; a negative index keeps the
  // tag's own text.
  if (SendMessageA(m_Inner, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str())) >= 0) return text;
  const int32_t k = ValueChoiceIndex();
  return k < 0 ? text : ItemText(m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask)));
}

void SDKComboBoxC::FillList() {
  Setting setting(m_SettingText);
  SendMessageA(m_Inner, CB_RESETCONTENT, 0, 0);
  SDKChoicePtrC choices = m_Tag->GetChoices();
  const int32_t count = choices ? choices->GetCount() : 0;
  for (int32_t k = 0; k < count; ++k) {
    // Filtered choices get no row, so row numbers and choice indexes can differ: if choice 1 is
    // left out, choice 2 sits in row 1. Rows are therefore looked up by text.
    if (!PassesFilters(k, count)) continue;
    const std::string item = ItemText(m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask)));
    SendMessageA(m_Inner, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  const std::string text = ShownText();
  const LRESULT found = SendMessageA(m_Inner, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
  if (found >= 0) {
    SendMessageA(m_Inner, CB_SETCURSEL, WPARAM(found), 0);
  } else {
    SetWindowTextA(m_Inner, text.c_str());
  }
}

void SDKComboBoxC::AfterCreate() {
  if (!m_Tag) return;
  FillList();
  const std::string text = ItemText(m_Tag->GetText(0, static_cast<int32_t>(m_Mask)));
  {
    Setting setting(m_SettingText);
    if (!m_ListOnly) SetWindowTextA(m_Inner, text.c_str());
  }
  SetWindowTextA(m_Window, text.c_str());
  // The list and text are filled in even for a hidden tag.
  if (!m_Tag->IsShown()) {
    HideBoth();
  }
  m_FirstRefresh = true;
}

void SDKComboBoxC::Refresh(int32_t full) {
  // Refreshing is switched off while the list is dropped, so its rows do not change under the
  // user's pointer.
  if (!m_RefreshEnabled || !m_Tag) return;
  Guarded([&] {
    UpdateColors();
    m_Tag->OnControlUpdate(GetParent(m_Window));
    if (!m_Tag->IsShown()) {
      // IsWindowVisible is also false while the parent is still hidden, so the first refresh hides
      // both windows regardless of its answer.
      if (IsWindowVisible(m_Window) || m_FirstRefresh) {
        HideBoth();
      }
      ShowLinkedControls(false);
      m_FirstRefresh = false;
      return;
    }
    SDKChoicePtrC choices = m_Tag->GetChoices();
    const int32_t count = choices ? choices->GetCount() : 0;
    const int32_t listed = static_cast<int32_t>(SendMessageA(m_Inner, CB_GETCOUNT, 0, 0));
    bool stale = false;
    // Tests the window's own style bit and not IsWindowVisible, so a hidden parent dialog does not
    // count as this control being hidden.
    if (!(GetWindowLongA(m_Window, GWL_STYLE) & LONG(WS_VISIBLE))) {
      ShowWindow(m_Inner, SW_SHOW);
      ShowWindow(m_Window, SW_SHOW);
      if (count != listed) stale = true;
    }
    HWND focus = GetFocus();
    // A nonzero full gets past this check, which is how OnNotify restores the shown value after a
    // refused pick while the box has the focus.
    if (!full && focus && (focus == m_Inner || IsChild(m_Inner, focus))) return;  // the user is typing
    if ((IsWindowEnabled(m_Inner) != FALSE_) != m_Tag->IsAvailable()) stale = true;
    if (choices && m_Tag->GetType() != SDK_TYPE_ASCII && count > 0) {
      const int64_t first = ChoiceNumber(0), last = ChoiceNumber(count - 1);
      // Catches a changed list of unchanged length: 1 to 5 becoming 2 to 6 still has five rows,
      // but both end values differ.
      if (first != m_FirstValue || last != m_LastValue) stale = true;
      m_FirstValue = first;
      m_LastValue = last;
    }
    std::string text = ShownText();
    auto find = [&] {
      text = ShownText();
      return SendMessageA(m_Inner, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    };
    LRESULT found = find();
    if (found < 0 || stale) {
      // Filters make count differ from listed for good, so that comparison matters only when the
      // text was not found; otherwise a filtered list would be refilled on each refresh.
      if (stale || GetWindowTextString(m_Inner) != text || count != listed) {
        FillList();
        // Refilling can move the rows, so the row found earlier no longer holds.
        found = find();
      }
    }
    if (found >= 0 && SendMessageA(m_Inner, CB_GETCURSEL, 0, 0) != found) {
      SendMessageA(m_Inner, CB_SETCURSEL, WPARAM(found), 0);
    }
    // In a list-only box, a second property that starts with 1 keeps the control disabled whatever
    // the tag allows.
    const bool locked = m_ListOnly && !m_Second.empty() && m_Second[0] == '1';
    const BOOL enable = TagEnabled() && !locked ? TRUE_ : FALSE_;
    EnableWindow(m_Window, enable);
    EnableWindow(m_Inner, enable);
    if (found >= 0) SendMessageA(m_Inner, CB_SETCURSEL, WPARAM(found), 0);
    ShowLinkedControls(true);
    m_FirstRefresh = false;
  });
}

void SDKComboBoxC::OnNotify(WORD code) {
  switch (code) {
    case CBN_DROPDOWN:
      // Rebuilds the rows just before they are seen. Refreshes then stay off until the list closes
      // or a pick is confirmed.
      Guarded([&] { FillList(); });
      m_RefreshEnabled = false;
      return;
    case CBN_SELCHANGE:
      // A closed box changed by the keyboard: the pick counts as confirmed.
      if (SendMessageA(m_Inner, CB_GETDROPPEDSTATE, 0, 0)) return;
      [[fallthrough]];
    case CBN_CLOSEUP:
    case CBN_SELENDOK: {
      // Switched on before the early return below, so closing the list without a selection does
      // not leave the box frozen.
      m_RefreshEnabled = true;
      const LRESULT sel = SendMessageA(m_Inner, CB_GETCURSEL, 0, 0);
      if (sel < 0) return;
      const LRESULT length = SendMessageA(m_Inner, CB_GETLBTEXTLEN, WPARAM(sel), 0);
      // One byte more for the terminator, trimmed off again afterwards: a length of 2 gives a
      // 3-byte buffer and a 2-character string. An error result is negative and counts as length
      // 0.
      std::string item(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
      SendMessageA(m_Inner, CB_GETLBTEXT, WPARAM(sel), reinterpret_cast<LPARAM>(item.data()));
      item.resize(std::strlen(item.c_str()));
      if (ShowsTagNames()) {
        // Undoes the prefix added by ItemText: [tag#12] A4 becomes A4 again, as only the plain
        // choice text may go to the tag.
        const size_t bracket = item.find(']');
        item = bracket == std::string::npos ? item : item.substr(bracket + 1);
        if (!item.empty() && item[0] == ' ') item.erase(0, 1);
      }
      // One pick can send both CBN_SELENDOK and CBN_CLOSEUP. By the second the tag already holds
      // the text, so it is not set twice.
      if (item != m_Tag->GetText(0, static_cast<int32_t>(m_Mask))) {
        bool refused = false;
        try {
          m_Tag->SetText(item.c_str(), static_cast<int32_t>(m_Mask));
        } catch (int code) {
          refused = true;
          // The user's own cancel (of a dialog the pick opened) needs no box.
          if (code != ZIZ_ERR_CANCEL) ShowError(code);
        }
        UpdateAll(0);
        // The setting stayed as it was: the box shows it again, focus or not.
        if (refused) Refresh(1);
      }
      return;
    }
    case CBN_EDITCHANGE:
      if (!m_SettingText) m_EditChanged = true;
      return;
    case CBN_SETFOCUS:
      m_EditChanged = false;
      return;
    case CBN_KILLFOCUS:
      if (m_EditChanged && (m_DivisorFilter != -1 || m_MultipleFilter != -1)) {
        // Cleared before the value is set, so another loss of focus during SetText, such as from a
        // message box, does not store the text again.
        m_EditChanged = false;
        const std::string typed = GetWindowTextString(m_Inner);
        Guarded([&] { m_Tag->SetText(typed.c_str(), 0); });
        m_RefreshEnabled = true;
        UpdateAll(0);
      }
      return;
    default:
      return;
  }
}

void SDKComboBoxC::FitToInner() {
  RECT r{};
  GetWindowRect(m_Inner, &r);
  // The combo box decides its own field height, so the outer window takes the size it really has.
  // SWP_NOMOVE makes the zero position ignored.
  SetWindowPos(m_Window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT SDKComboBoxC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (m_Tag && reinterpret_cast<HWND>(lParam) == m_Inner) OnNotify(HIWORD(wParam));
      return 0;
    case WM_SIZE:
      // FitToInner resizes the outer window, which brings another WM_SIZE; m_Sizing stops that one
      // from starting the whole round again.
      if (wParam == SIZE_RESTORED && !m_Sizing) {
        Setting guard(m_Sizing);
        MoveWindow(m_Inner, 0, 0, LOWORD(lParam), kDropHeight, TRUE_);
        FitToInner();
        return 0;
      }
      break;
    case WM_SETFONT:
      // The box's field height follows its font; the outer window follows the box.
      SDKCustCtrlC::WindowProc(message, wParam, lParam);
      if (m_Inner && !m_Sizing) {
        Setting guard(m_Sizing);
        FitToInner();
      }
      return 0;
    case WM_WINDOWPOSCHANGED: {
      // During our own resize the default procedure is enough, and the WM_SIZE it sends is held
      // back by the same flag.
      if (m_Sizing) return DefWindowProcA(m_Window, message, wParam, lParam);
      const LRESULT r = SDKCustCtrlC::WindowProc(message, wParam, lParam);
      // A start of -1 removes the selection, since a combo box may highlight its edit text when it
      // is resized.
      if (m_DivisorFilter != -1 || m_MultipleFilter != -1) SendMessageA(m_Inner, CB_SETEDITSEL, 0, MAKELPARAM(WORD(-1), 0));
      return r;
    }
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
      return ColorInner(wParam);
    }
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKComboBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKComboBoxC>(w, m, wp, lp); }
