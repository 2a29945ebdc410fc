// The list box over a tag's choices and the check list over the tags a text tag's choices name.
#include "framework/dialogs/SDKListBoxC.h"

#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/controls/ListBox.h"
#include "platform/ui/controls/ListView.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// One width serves three places that must agree: the image strip cut into pictures, the vertical
// centring in Draw, and the left strip of a row where a press toggles instead of selecting.
constexpr int kCheckWidth = 16;
// Limits the drawn bytes only; the record keeps the full text, which lookups and the tag's new
// value rely on.
constexpr int kMaxItemText = 127;
constexpr COLORREF kCheckMaskColor = 0x808000;
constexpr const char* kCheckListImages = "IDC_IMG_CHECKLIST";
// Window property that leads from the inner list view back to its object; ListProc has no other
// way to find it.
constexpr const char* kCheckListProp = "SDKCheckListC.object";

// A tag without a choice list counts as having zero choices, so callers can loop or compare
// without a null test.
int32_t CountOf(SDKTagBaseC* tag) {
  SDKChoicePtrC choices = tag->GetChoices();
  return choices ? choices->GetCount() : 0;
}

// The inner window is created with the outer window's control id. For a child window the menu
// argument of CreateWindowEx carries that id, hence the cast.
HMENU IdOf(HWND window) { return reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(window))); }

// Tests the class of the window passed in, not of its parent, so OnNotify passes the parent of the
// focused edit. The comparison is exact, on at most 31 characters.
bool IsEditOf(HWND window, const char* outerClass) {
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  return std::strcmp(cls, outerClass) == 0;
}

}  // namespace

// ==== List box ====

int32_t SDKListBoxC::CreateInner(const CREATESTRUCTA* create) {
  // The properties must be parsed before the next line looks for "backcolor"; without that
  // property the list takes the system window colour.
  ParseProperties(create->lpszName);
  if (!m_Properties.Find("backcolor")) m_BackColor = m_ShownBackColor = GetSysColor(COLOR_WINDOW);
  // The low 16 bits of the outer style belong to the outer class and are replaced by list box
  // styles; the high word (WS_TABSTOP and the like) is kept. Dropping the low word also keeps
  // LBS_SORT out, which FillList needs for its item order. LBS_NOTIFY is what makes the selection
  // and double-click notifications arrive in WindowProc.
  const DWORD style = (DWORD(create->style) & ~DWORD(0xFFFF)) | WS_CHILD | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT;
  m_Inner = CreateWindowExA(DWORD(create->dwExStyle) | WS_EX_CLIENTEDGE, "LISTBOX", "", style, 0, 0, create->cx, create->cy,
                            m_Window, IdOf(m_Window), create->hInstance, nullptr);
  m_Created = m_Inner != nullptr;
  return m_Inner ? 0 : -1;
}

// The form in which a choice stands in the list box. Items are added through it, so each search
// must use it too, or nothing matches while tag names are shown.
std::string SDKListBoxC::ItemText(const std::string& text) const {
  return ShowsTagNames() ? TagNameText("[tag#%d] %s", "[tag<%s>] %s", text) : text;
}

// A text that is not found gives -1, and LB_SETCURSEL with -1 clears the selection. Setting it by
// message sends no LBN_SELCHANGE, so the tag is not written back.
void SDKListBoxC::SelectText(const std::string& text) {
  const LRESULT found = SendMessageA(m_Inner, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(ItemText(text).c_str()));
  SendMessageA(m_Inner, LB_SETCURSEL, WPARAM(found), 0);
}

// Refills the list box and m_Items in step: item k of the window is m_Items[k], which WindowProc
// uses to turn a selection into a choice text. Both must be cleared and appended together.
void SDKListBoxC::FillList() {
  SendMessageA(m_Inner, LB_RESETCONTENT, 0, 0);
  m_Items.clear();
  const int32_t count = CountOf(m_Tag);
  for (int32_t k = 0; k < count; ++k) {
    // A filtered choice leaves no gap, so list index and choice index can differ: with choices 0
    // to 3 and choice 1 filtered out, items 0, 1, 2 stand for choices 0, 2, 3.
    if (!PassesFilters(k, count)) continue;
    const std::string text = m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask));
    SendMessageA(m_Inner, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ItemText(text).c_str()));
    m_Items.push_back(text);
  }
  SelectText(m_Tag->GetText(0, static_cast<int32_t>(m_Mask)));
}

void SDKListBoxC::AfterCreate() {
  if (!m_Tag) return;
  FillList();
  const std::string text = ItemText(m_Tag->GetText(0, static_cast<int32_t>(m_Mask)));
  SetWindowTextA(m_Inner, text.c_str());
  SetWindowTextA(m_Window, text.c_str());
  if (!m_Tag->IsShown()) {
    HideBoth();
  }
  // Makes the next WM_PAINT call Refresh. Refresh drops the flag once it gets past its hidden and
  // timer checks, so a hidden list keeps the request until it is shown.
  m_Rebuild = true;
}

// A short fingerprint that lets Refresh notice changed choices without comparing each item.
// Choices 10, 20, 30 give 10 and 30; the texts "ab" and "c" give 97 + 98 + 99 = 294 and -1. With
// no choices both stay -1.
void SDKListBoxC::Signature(int32_t count, int32_t* first, int32_t* last) const {
  *first = *last = -1;
  const int32_t type = m_Tag->GetType();
  if (count == 0) return;
  if (type == SDK_TYPE_ASCII) {
    int32_t sum = 0;
    for (int32_t k = 0; k < count; ++k) {
      // The cast keeps bytes above 127 positive, whatever the sign of plain char.
      for (const char* p = m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask)); *p; ++p) sum += static_cast<unsigned char>(*p);
    }
    *first = sum;
    return;
  }
  *first = static_cast<int32_t>(ChoiceNumber(0));
  *last = static_cast<int32_t>(ChoiceNumber(count - 1));
}

void SDKListBoxC::Refresh(int32_t) {
  if (!m_Created || !m_Tag) return;
  bool shown = false;
  // A return inside this lambda leaves the lambda alone, so ShowLinkedControls below still runs;
  // for a hidden tag it gets false.
  Guarded([&] {
    UpdateColors();
    m_Tag->OnControlUpdate(GetParent(m_Window));
    if (m_Driver->IsTimerRefresh() && !m_Tag->CanRefreshControl()) return;
    shown = m_Tag->IsShown();
    if (!shown) {
      HideBoth();
      return;
    }
    ShowWindow(m_Window, SW_SHOW);
    ShowWindow(m_Inner, SW_SHOW);
    const int32_t count = CountOf(m_Tag);
    const auto listed = static_cast<int32_t>(m_Items.size());
    int32_t first = -1, last = -1;
    Signature(count, &first, &last);
    const bool enable = TagEnabled();
    // A filtered list holds fewer items than the tag has choices; its own count is what it lists.
    int32_t wanted = 0;
    for (int32_t k = 0; k < count; ++k) wanted += PassesFilters(k, count) ? 1 : 0;
    // Refills when the filtered count differs from the listed one, when a rebuild was requested,
    // when the window's enabled state no longer matches the tag's availability, or when the
    // signature moved.
    const bool rebuild = wanted != listed || m_Rebuild || (IsWindowEnabled(m_Inner) != FALSE_) != m_Tag->IsAvailable() ||
                         first != m_SignatureFirst || last != m_SignatureLast;
    m_Rebuild = false;
    m_SignatureFirst = first;
    m_SignatureLast = last;
    const std::string text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
    const LRESULT found = SendMessageA(m_Inner, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(ItemText(text).c_str()));
    // If the text is listed and nothing changed, the selection is touched only when it differs,
    // which spares a repaint at each refresh. A missing text alone causes a refill only if the
    // inner window's own text differs from it; SelectText then selects the item or clears the
    // selection.
    if (found < 0 || rebuild) {
      if (GetWindowTextString(m_Inner) != text || rebuild || wanted != listed) FillList();
      SelectText(text);
    } else if (SendMessageA(m_Inner, LB_GETCURSEL, 0, 0) != found) {
      SendMessageA(m_Inner, LB_SETCURSEL, WPARAM(found), 0);
    }
    // The outer window takes the inner one's size. The rectangle is in screen coordinates, so only
    // differences count: left 110 and right 310 give a width of 200. SWP_NOMOVE leaves the
    // position alone.
    RECT list{};
    GetWindowRect(m_Inner, &list);
    SetWindowPos(m_Window, nullptr, 0, 0, list.right - list.left, list.bottom - list.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EnableWindow(m_Window, enable ? TRUE_ : FALSE_);
    EnableWindow(m_Inner, enable ? TRUE_ : FALSE_);
  });
  ShowLinkedControls(shown);
}

LRESULT SDKListBoxC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      if (m_Rebuild) Refresh(1);
      break;
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) != m_Inner || !m_Tag) return 0;
      if (HIWORD(wParam) == LBN_SELCHANGE) {
        const LRESULT selected = SendMessageA(m_Inner, LB_GETCURSEL, 0, 0);
        // The index is checked against both the listed items and the tag's present choices,
        // because the choices may have shrunk since the last refill.
        if (selected >= 0 && selected < static_cast<LRESULT>(m_Items.size()) && selected < CountOf(m_Tag)) {
          // The tag takes the choice itself, never the decorated text of the tag-name display.
          Guarded([&] { m_Tag->SetText(m_Items[size_t(selected)].c_str(), static_cast<int32_t>(m_Mask)); });
          UpdateAll(0);
        }
        return 0;
      }
      // Double click: the base class handles the message first, then the export named by m_Second
      // is called if it is found. A negative result is shown as a module error; the controls are
      // updated whether or not a function was found.
      if (HIWORD(wParam) == LBN_DBLCLK && !m_Second.empty()) {
        SDKCustCtrlC::WindowProc(message, wParam, lParam);
        if (SDKNamedHookFunc function = SDKFindNamedFunction(m_Second.c_str())) {
          Guarded([&] {
            if (const int32_t r = function(m_Driver, m_Window); r < 0) ShowModuleError(r);
          });
        }
        UpdateAll(1);
      }
      return 0;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORSTATIC: {
      // The base call is made for its effects; its result is dropped in favour of the one from
      // ColorInner.
      SDKCustCtrlC::WindowProc(message, wParam, lParam);
      return ColorInner(wParam);
    }
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKListBoxProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKListBoxC>(w, m, wp, lp); }

// ==== Check list ====

SDKCheckListC::SDKCheckListC(HWND window) : SDKCustCtrlC(window) {
  // GetModuleHandle finds the module only if it is already loaded and adds no reference. Otherwise
  // m_Images stays null and CreateInner attaches no image list.
  if (HINSTANCE runtime = GetModuleHandleA("dv1")) {
    m_Images = m_Common.LoadImage(runtime, kCheckListImages, kCheckWidth, 4, kCheckMaskColor);
  }
}

SDKCheckListC::~SDKCheckListC() {
  // Undoes AfterCreate, provided the inner window still exists and was hooked. The old procedure
  // goes back before the property is removed, so that no message reaches ListProc without its
  // object.
  if (m_Inner && IsWindow(m_Inner) && m_ListProc) {
    SetWindowLongPtrA(m_Inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_ListProc));
    RemovePropA(m_Inner, kCheckListProp);
  }
  m_Common.Destroy(m_Images);
}

int32_t SDKCheckListC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  // As in the list box, the low style word is replaced. LVS_OWNERDRAWFIXED works in report view
  // and brings WM_DRAWITEM to the outer window, where Draw paints each row.
  const DWORD style = (DWORD(create->style) & ~DWORD(0xFFFF)) | WS_CHILD | WS_VSCROLL | LVS_REPORT | LVS_SINGLESEL |
                      LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER | LVS_NOSORTHEADER;
  m_Inner = CreateWindowExA(DWORD(create->dwExStyle) | WS_EX_CLIENTEDGE | WS_EX_TRANSPARENT, "SysListView32", "", style, 0,
                            0, create->cx, create->cy, m_Window, IdOf(m_Window), create->hInstance, nullptr);
  if (!m_Inner) return -1;
  SendMessageA(m_Inner, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  if (m_Images) SendMessageA(m_Inner, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(m_Images));
  return 0;
}

void SDKCheckListC::AfterCreate() {
  if (!m_Tag) return;
  RECT client{};
  GetClientRect(m_Inner, &client);
  // Report view shows items only under a column, so one is inserted, as wide as the client area;
  // WM_SIZE adjusts it later.
  LVCOLUMNA column;
  column.mask = LVCF_WIDTH;
  column.cx = client.right;
  SendMessageA(m_Inner, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  std::string text = m_Tag->GetText(0, static_cast<int32_t>(m_Mask));
  if (ShowsTagNames()) text = TagNameText("[tag#%d] %s", "[tag<%s>] %s", text);
  SetWindowTextA(m_Inner, text.c_str());
  SetWindowTextA(m_Window, text.c_str());
  if (!m_Tag->IsShown()) {
    HideBoth();
  }
  // The old procedure and the property must both be in place before the swap, since ListProc needs
  // them from its first message on.
  m_ListProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m_Inner, GWLP_WNDPROC));
  SetPropA(m_Inner, kCheckListProp, this);
  SetWindowLongPtrA(m_Inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SDKCheckListC::ListProc));
}

int32_t SDKCheckListC::Count() const { return static_cast<int32_t>(SendMessageA(m_Inner, LVM_GETITEMCOUNT, 0, 0)); }

// Each list item carries a pointer to its record, which m_Records owns. A bad index gives null, so
// callers must test the result.
SDKCheckListC::Item* SDKCheckListC::ItemAt(int32_t k) const {
  LVITEMA item;
  item.mask = LVIF_PARAM;
  item.iItem = k;
  if (!SendMessageA(m_Inner, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  return reinterpret_cast<Item*>(item.lParam);
}

std::vector<const SDKCheckListC::Item*> SDKCheckListC::Items() const {
  std::vector<const Item*> items;
  for (int32_t k = 0; k < Count(); ++k) items.push_back(ItemAt(k));
  return items;
}

// State images count from 1 and sit in bits 12 to 15 of the state: image 2 becomes 0x2000. Zero
// would mean no image.
void SDKCheckListC::SetStateImage(int32_t k, int32_t image) {
  LVITEMA item;
  item.state = INDEXTOSTATEIMAGEMASK(UINT(image));
  item.stateMask = LVIS_STATEIMAGEMASK;
  SendMessageA(m_Inner, LVM_SETITEMSTATE, WPARAM(k), reinterpret_cast<LPARAM>(&item));
}

// Compares the untranslated choice text, not what the list displays, and gives the first match or
// -1.
int32_t SDKCheckListC::FindText(const std::string& text) const {
  for (int32_t k = 0; k < Count(); ++k) {
    if (const Item* item = ItemAt(k); item && item->text == text) return k;
  }
  return -1;
}

// Brings the list in line with the choices in two passes, keeping items that are still valid:
// first it deletes those whose tag is hidden or no longer named, then it inserts the missing ones
// in choice order.
void SDKCheckListC::FillList() {
  const int32_t mask = static_cast<int32_t>(m_Mask);
  const int32_t count = CountOf(m_Tag);
  auto named = [&](SDKTagBaseC* tag) {
    for (int32_t c = 0; c < count; ++c) {
      const char* text = m_Tag->GetChoiceText(c, mask);
      if (*text && m_Driver->FindTagByName(text) == tag) return true;
    }
    return false;
  };
  // Runs from the end so that a deletion does not shift the indexes still to be visited.
  for (int32_t k = Count() - 1; k >= 0; --k) {
    Item* item = ItemAt(k);
    if (item && item->tag->IsShown() && named(item->tag)) continue;
    // The list item goes before its record, because it points at the record until it is deleted.
    SendMessageA(m_Inner, LVM_DELETEITEM, WPARAM(k), 0);
    std::erase_if(m_Records, [item](const std::unique_ptr<Item>& r) { return r.get() == item; });
  }
  const std::string current = m_Tag->GetText(0, mask);
  int32_t position = 0, remembered = -1;
  for (int32_t c = 0; c < count; ++c) {
    const std::string text = m_Tag->GetChoiceText(c, mask);
    if (text.empty()) continue;
    SDKTagBaseC* tag = m_Driver->FindTagByName(text.c_str());
    if (!tag || !tag->IsShown()) continue;
    // Position counts shown items, not choices. With A and C listed and choices A, B, C, A matches
    // at 0, C at 1 is not B, so B is inserted there, and C is then met at 2.
    const Item* there = position < Count() ? ItemAt(position) : nullptr;
    if (!there || there->tag != tag) {
      // The record exists before the insertion because the item stores its address; moving the
      // unique_ptr into m_Records afterwards does not change that address. If the insertion fails,
      // the record is freed and the position stays.
      auto record = std::make_unique<Item>(Item{.text = text, .tag = tag});
      std::string shown = Translate(text);
      LVITEMA item;
      item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
      item.iItem = position;
      item.pszText = shown.data();
      item.lParam = reinterpret_cast<LPARAM>(record.get());
      item.state = INDEXTOSTATEIMAGEMASK(tag->GetLong(0) != 0 ? 2 : 1);
      item.stateMask = LVIS_STATEIMAGEMASK;
      // While m_Changing is set, OnNotify ignores the notifications that the insertion raises, so
      // filling the list is not taken for a user's selection.
      m_Changing = true;
      const LRESULT at = SendMessageA(m_Inner, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
      m_Changing = false;
      if (at < 0) continue;
      m_Records.push_back(std::move(record));
    }
    if (text == current) remembered = position;
    ++position;
  }
  // The tag's current text decides the selection here only until the user has selected an item.
  if (m_UserSelection < 0 && remembered >= 0) Select(remembered);
}

// Focus and selection on item k, made by the control itself.
void SDKCheckListC::Select(int32_t k) {
  LVITEMA item;
  item.state = LVIS_FOCUSED | LVIS_SELECTED;
  item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  // The former flag is restored rather than cleared, so a call from inside a flagged section does
  // not end that section early.
  const bool was = m_Changing;
  m_Changing = true;
  SendMessageA(m_Inner, LVM_SETITEMSTATE, WPARAM(k), reinterpret_cast<LPARAM>(&item));
  m_Changing = was;
}

// Zero-based picture index for Draw: 0 or 1 for an available tag, 2 or 3 for an unavailable one by
// its disabled value, and 4 more for an available tag with a single choice. An available tag with
// one choice and value 7 gives 4 + 1 = 5.
int32_t SDKCheckListC::CheckImage(SDKTagBaseC* tag) {
  if (!tag->IsAvailable()) return 2 + (tag->GetDisabledLong() > 0 ? 1 : 0);
  const int32_t checked = tag->GetLong(0) != 0 ? 1 : 0;
  return (CountOf(tag) == 1 ? 4 : 0) + checked;
}

void SDKCheckListC::Refresh(int32_t) {
  // The m_Changing test stops a refresh from starting while the control is altering its own list.
  if (!m_Tag || m_Changing) return;
  bool shown = false;
  Guarded([&] {
    m_Tag->OnControlUpdate(GetParent(m_Window));
    FillList();
    shown = m_Tag->IsShown();
    if (!shown) {
      HideBoth();
      return;
    }
    ShowWindow(m_Window, SW_SHOW);
    ShowWindow(m_Inner, SW_SHOW);
    m_Changing = true;
    for (int32_t k = 0; k < Count(); ++k) {
      const Item* item = ItemAt(k);
      if (!item || item->tag->GetType() != SDK_TYPE_LONG) continue;
      // One-based state image, separate from the picture Draw takes from CheckImage. An available
      // tag with several choices gives 1 for zero and 2 for other values; with a single choice and
      // a nonzero value it is 1 + 2 + 1 = 4.
      int32_t image = item->tag->IsAvailable() ? 1 : 3;
      if (CountOf(item->tag) == 1) image += 2;
      if (item->tag->GetLong(0) != 0) image += 1;
      SetStateImage(k, image);
    }
    m_Changing = false;
    const bool enable = TagEnabled();
    EnableWindow(m_Window, enable ? TRUE_ : FALSE_);
    EnableWindow(m_Inner, enable ? TRUE_ : FALSE_);
    if (const int32_t k = FindText(m_Tag->GetText(0, static_cast<int32_t>(m_Mask))); k >= 0) Select(k);
  });
  ShowLinkedControls(shown);
}

void SDKCheckListC::Toggle(int32_t k) {
  Item* item = ItemAt(k);
  if (!item) return;
  SDKTagBaseC* tag = item->tag;
  Guarded([&] {
    // Toggling needs a long tag that is available and has at least two choices; a sole choice
    // leaves nothing to switch to.
    if (tag->GetType() != SDK_TYPE_LONG || !tag->IsAvailable() || CountOf(tag) < 2) return;
    // Values below 1 become 1 and all others 0, so -1 turns into 1 and 5 into 0. The image is then
    // set from the value read back, not from the one requested.
    tag->SetLong(0, tag->GetLong(0) < 1 ? 1 : 0);
    m_Changing = true;
    SetStateImage(k, tag->GetLong(0) != 0 ? 2 : 1);
    m_Changing = false;
    UpdateAll(1);
  });
}

// Moves the selection for the keyboard. m_Changing is left alone on purpose: OnNotify has to see
// the old item being left, which stores pending typing, and then the new one being selected, which
// sets the tag. The old item must therefore be cleared first.
void SDKCheckListC::MoveSelection(int32_t to) {
  const auto from = static_cast<int32_t>(SendMessageA(m_Inner, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (to < 0 || to == from) return;
  LVITEMA clear;
  clear.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  if (from >= 0) SendMessageA(m_Inner, LVM_SETITEMSTATE, WPARAM(from), reinterpret_cast<LPARAM>(&clear));
  LVITEMA set;
  set.state = set.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
  SendMessageA(m_Inner, LVM_SETITEMSTATE, WPARAM(to), reinterpret_cast<LPARAM>(&set));
  SendMessageA(m_Inner, LVM_SETSELECTIONMARK, 0, to);
  UpdateAll(1);
}

void SDKCheckListC::OnKey(WPARAM key) {
  const int32_t count = Count();
  const auto selected = static_cast<int32_t>(SendMessageA(m_Inner, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  // Keys skip items whose tag is unavailable: with item 1 unavailable, Down from item 0 lands on
  // 2. If no item qualifies, the target stays -1 and MoveSelection does nothing.
  auto available = [&](int32_t k) {
    const Item* item = ItemAt(k);
    return item && item->tag->IsAvailable();
  };
  int32_t to = -1;
  switch (key) {
    case VK_SPACE:
      if (selected >= 0) Toggle(selected);
      return;
    // Page Up acts as Home and Page Down as End: first or last available item, not a page step.
    case VK_PRIOR:
    case VK_HOME:
      for (int32_t k = 0; k < count && to < 0; ++k) to = available(k) ? k : -1;
      break;
    case VK_NEXT:
    case VK_END:
      for (int32_t k = count - 1; k >= 0 && to < 0; --k) to = available(k) ? k : -1;
      break;
    case VK_UP:
      for (int32_t k = selected - 1; k >= 0 && to < 0; --k) to = available(k) ? k : -1;
      break;
    // With nothing selected the index is -1, so Down starts at item 0, while Up finds nothing.
    case VK_DOWN:
      for (int32_t k = selected + 1; k < count && to < 0; ++k) to = available(k) ? k : -1;
      break;
    default:
      return;
  }
  MoveSelection(to);
}

void SDKCheckListC::OnNotify(const NMHDR* header) {
  if (header->hwndFrom != m_Inner || m_Changing || !m_Tag) return;
  if (header->code != LVN_ITEMCHANGING && header->code != LVN_ITEMCHANGED) return;
  const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
  Guarded([&] {
    if (!m_Tag->IsAvailable()) return;
    if (header->code == LVN_ITEMCHANGING) {
      const bool leaving = (change->uOldState & LVIS_SELECTED) && !(change->uNewState & LVIS_SELECTED) &&
                           (change->uChanged & LVIF_STATE);
      // The flag lets the leaving step run once per selection change; it is set before the focus
      // moves, so notifications raised by that move stop here, and it is cleared when an item
      // becomes selected.
      if (!leaving || m_LeaveStepDone) return;
      m_LeaveStepDone = true;
      // Typing still pending in an edit is stored before the focus leaves it.
      HWND focus = GetFocus();
      HWND control = focus ? GetParent(focus) : nullptr;
      // The edit inside a combo box sits one level deeper: its parent is the COMBOBOX, whose
      // parent is the framework's control.
      if (control && IsEditOf(control, "COMBOBOX")) control = GetParent(control);
      if (control && (IsEditOf(control, "SDKEdit") || IsEditOf(control, "SDKComboBox"))) {
        if (SDKCustCtrlC* other = SDKControlOf(control); other && other->Tag()) {
          char text[257] = {};
          GetWindowTextA(focus, text, sizeof text);
          other->Tag()->SetText(text, static_cast<int32_t>(other->Mask()));
        }
      }
      SetFocus(m_Inner);
      return;
    }
    // Passes just the change from unselected to selected; focus and state image changes end here.
    if (!(change->uChanged & LVIF_STATE) || !(change->uNewState & LVIS_SELECTED) || (change->uOldState & LVIS_SELECTED)) {
      return;
    }
    m_LeaveStepDone = false;
    const Item* item = ItemAt(change->iItem);
    if (!item) return;
    // An available item becomes the tag's text and the place to return to. For an unavailable one,
    // the selection goes back to the last item the user chose, or is cleared if there was none,
    // with m_Changing set so that the correction does not set the tag.
    if (item->tag->IsAvailable()) {
      m_UserSelection = change->iItem;
      m_Tag->SetAscii(item->text.c_str());
      UpdateAll(1);
    } else if (m_UserSelection >= 0) {
      Select(m_UserSelection);
    } else {
      LVITEMA clear;
      clear.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
      m_Changing = true;
      SendMessageA(m_Inner, LVM_SETITEMSTATE, WPARAM(change->iItem), reinterpret_cast<LPARAM>(&clear));
      m_Changing = false;
    }
  });
}

void SDKCheckListC::Draw(const DRAWITEMSTRUCT* draw) {
  const Item* item = ItemAt(static_cast<int32_t>(draw->itemID));
  if (!item) return;
  HDC dc = draw->hDC;
  RECT r = draw->rcItem;
  const bool available = item->tag->IsAvailable();
  const bool selected = (draw->itemState & ODS_SELECTED) != 0;
  std::string text = Translate(item->text).substr(0, kMaxItemText);
  FillRect(dc, &r, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  // Two pixels in from the left and centred in height: a row from 40 to 60 puts the 16-pixel
  // picture at 40 + (20 - 16) / 2 = 42.
  m_Common.Draw(m_Images, CheckImage(item->tag), dc, r.left + 2, r.top + (r.bottom - r.top - kCheckWidth) / 2,
                ILD_TRANSPARENT);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : available ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  RECT textRect{r.left + kCheckWidth + 2, r.top, r.right, r.bottom};
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &textRect, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  if ((draw->itemState & ODS_FOCUS) && GetFocus() == m_Inner) DrawFocusRect(dc, &r);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

LRESULT SDKCheckListC::ListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<SDKCheckListC*>(GetPropA(list, kCheckListProp));
  if (!self) return DefWindowProcA(list, message, wParam, lParam);
  const WNDPROC previous = self->m_ListProc;
  switch (message) {
    // These keys go to the outer window, so OnKey decides instead of the list view, whose own
    // navigation knows nothing of unavailable tags.
    case WM_KEYDOWN:
      if (wParam == VK_SPACE || wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_END || wParam == VK_HOME ||
          wParam == VK_UP || wParam == VK_DOWN) {
        return SendMessageA(self->m_Window, WM_KEYDOWN, wParam, lParam);
      }
      break;
    case WM_CHAR:
      if (wParam == ' ') return 0;  // Space toggled on its key
      break;
    case WM_LBUTTONDOWN:
      return SendMessageA(self->m_Window, WM_LBUTTONDOWN, wParam, lParam);
    case WM_SETFOCUS:
      self->m_Focused = true;
      break;
    case WM_KILLFOCUS:
      self->m_Focused = false;
      break;
    default:
      break;
  }
  return CallWindowProcA(previous, list, message, wParam, lParam);
}

LRESULT SDKCheckListC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (m_Inner) {
        RECT client{};
        GetClientRect(m_Inner, &client);
        SendMessageA(m_Inner, LVM_SETCOLUMNWIDTH, 0, client.right);
      }
      break;
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (draw && draw->hwndItem == m_Inner) {
        Draw(draw);
        return TRUE_;
      }
      break;
    }
    // Returning 0 for LVN_ITEMCHANGING permits the change, so OnNotify can react to a selection
    // but not refuse it.
    case WM_NOTIFY:
      if (lParam) OnNotify(reinterpret_cast<const NMHDR*>(lParam));
      return 0;
    case WM_KEYDOWN:
      OnKey(wParam);
      return 0;
    // Presses come here from ListProc, so the coordinates are already the inner list's. At x = 15
    // the item is toggled without being selected; from 16 on, the saved procedure is called
    // directly, because sending the message to the list would bring it back through ListProc.
    case WM_LBUTTONDOWN: {
      LVHITTESTINFO hit;
      hit.pt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const auto k = static_cast<int32_t>(SendMessageA(m_Inner, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
      if (k >= 0 && hit.pt.x < kCheckWidth) {
        Toggle(k);
        return 0;
      }
      // Right of the check area the press selects as the list itself would.
      return m_ListProc ? CallWindowProcA(m_ListProc, m_Inner, WM_LBUTTONDOWN, wParam, lParam) : 0;
    }
    case WM_COMMAND:
      if (!m_Tag) return -1;
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKCheckListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKCheckListC>(w, m, wp, lp); }
