// Side panels of the property sheet: the panel list, the panel windows and their controls.
#include "framework/dialogs/SDKDialogPanelC.h"

#include <cstdio>
#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKHelpC.h"
#include "framework/dialogs/SDKPropertySheet.h"
#include "framework/dialogs/SDKSheetLayout.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Window property under which SDKCreateSheetPanels leaves a heap copy of the template name on each
// panel. The panel window owns the copy, and SDKDialogPanelC::WindowProc frees it on WM_DESTROY.
constexpr const char* kPanelNameProp = "SDKDialogPanel.name";
constexpr int kTypeAscii = 2;
constexpr int kTypeLong = 4;

const char* PanelAtomClass(ATOM atom) {
  switch (atom) {
    case 0x80:
      return "BUTTON";
    case 0x81:
      return "EDIT";
    case 0x82:
      return "STATIC";
    case 0x83:
      return "LISTBOX";
    case 0x84:
      return "SCROLLBAR";
    case 0x85:
      return "COMBOBOX";
    default:
      return "STATIC";
  }
}

// Creates one control from a template item. The rectangle is in dialog units and is converted with
// the sheet's font, since the panel is no dialog and MapDialogRect needs one. Returns null when
// the window could not be made, so callers must check before using the handle.
HWND MakePanelItem(HWND sheet, HWND panel, const DialogItem& item, HFONT font) {
  RECT r = item.rect;
  MapDialogRect(sheet, &r);
  const std::string cls = item.className.empty() ? PanelAtomClass(item.atom) : item.className;
  // An item that has only a resource number gets it as text: ordinal 12 becomes "#12".
  const std::string text = item.text.empty() && item.textOrdinal ? "#" + std::to_string(item.textOrdinal) : item.text;
  HWND w = CreateWindowExA(item.exStyle, cls.c_str(), text.c_str(), item.style | WS_CHILD, r.left, r.top,
                           r.right - r.left, r.bottom - r.top, panel,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(item.id)), nullptr, nullptr);
  if (w) {
    SDKSetContextHelpId(w, item.helpId);
    if (font) SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  return w;
}

// Lays out one panel's controls: those after "SDK_RIGHTALIGN" keep to the panel's right edge.
void AlignPanelRight(HWND panel) {
  RECT client{};
  GetClientRect(panel, &client);
  bool right = false;
  int rightmost = 0;
  std::vector<HWND> aligned;
  for (HWND w = GetWindow(panel, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
    // The marker itself sets the flag and is skipped, so it neither counts towards the right edge
    // nor moves.
    if (!right) {
      right = GetWindowTextString(w) == "SDK_RIGHTALIGN";
      continue;
    }
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
    rightmost = std::max<int>(rightmost, r.right);
    aligned.push_back(w);
  }
  // The whole group moves by one distance, which keeps the gaps between its controls. With a
  // client width of 200 and a rightmost edge at 180 the shift is 17, leaving a margin of 3 pixels.
  // A group that already reaches the margin or passes it stays put.
  const int shift = client.right - 3 - rightmost;
  if (shift <= 0) return;
  for (HWND w : aligned) {
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, panel, reinterpret_cast<POINT*>(&r), 2);
    MoveWindow(w, r.left + shift, r.top, r.right - r.left, r.bottom - r.top, TRUE_);
  }
}

}  // namespace

SDKPanelList& SDKPanelList::Instance() {
  static SDKPanelList list;
  return list;
}

// Appends a panel and returns its control id, or 0 when the side is full. Ids run in blocks of ten
// per side from 11: the second panel of position 2 gets 11 + 20 + 1 = 32. A position outside 0 to
// 3 counts as 0.
int32_t SDKPanelList::Add(const std::string& dialog, int32_t position, const std::string& caption,
                          const std::string& tagText) {
  if (position < 0 || position > 3) position = 0;
  int32_t before = 0;
  for (const SDKPanelSpec& p : m_Items) before += p.position == position ? 1 : 0;
  if (before >= kSDKPanelsPerSide) return 0;  // the next id is the next side's
  SDKPanelSpec spec;
  spec.id = 11 + 10 * position + before;
  spec.dialog = dialog;
  spec.caption = caption;
  spec.tagText = tagText;
  spec.position = position;
  m_Items.push_back(spec);
  return spec.id;
}

bool SDKDialogPanelC::IsOn() const {
  if (!m_Tag) return true;
  if (m_Tag->GetType() == kTypeAscii) return m_Tag->GetText(0, 0)[0] != '\0';
  if (m_Tag->GetType() == kTypeLong) return m_Tag->GetLong(0) != 0;
  return true;
}

// m_Visible remembers the state last applied, so a refresh that changes nothing costs no new
// layout. Its start value -1 matches neither state, which makes the first refresh act. The layout
// is redone only when it belongs to this panel's own sheet.
void SDKDialogPanelC::Refresh(int32_t) {
  Guarded([&] {
    const int32_t visible = IsOn() ? 1 : 0;
    if (visible == m_Visible) return;
    m_Visible = visible;
    ShowWindow(m_Window, visible ? SW_SHOW : SW_HIDE);
    if (CSheetLayout::Instance().Sheet() == GetParent(m_Window)) CSheetLayout::Instance().Layout();
  });
}

LRESULT SDKDialogPanelC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    // The name must go while the window still has its properties. A panel that never got one
    // yields null here, which delete[] accepts.
    case WM_DESTROY:
      delete[] static_cast<char*>(GetPropA(m_Window, kPanelNameProp));
      RemovePropA(m_Window, kPanelNameProp);
      break;
    case WM_WINDOWPOSCHANGING:
      if (m_Positioning) return 0;
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKDialogPanelProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKDialogPanelC>(w, m, wp, lp); }

// Builds the listed panels one by one; an entry whose template is missing, has a caption or gives
// no window is skipped and the rest still follow.
void SDKCreateSheetPanels(SDKDriverBaseC* driver, HWND sheet) {
  const HINSTANCE module = driver->GetResourceModule();
  const HFONT font = reinterpret_cast<HFONT>(SendMessageA(sheet, WM_GETFONT, 0, 0));
  for (const SDKPanelSpec& spec : SDKPanelList::Instance().Items()) {
    const std::string name = SDKDialogTemplateName(module, spec.dialog, driver->GetCapsSet());
    const DialogTemplate* dialog = FindDialogTemplate(module, name.c_str());
    if (!dialog || !dialog->caption.empty()) continue;  // a panel resource has no caption of its own
    // The size is moved to a zero origin first, so that after the conversion right and bottom are
    // the width and height in pixels.
    RECT size{0, 0, dialog->rect.right - dialog->rect.left, dialog->rect.bottom - dialog->rect.top};
    MapDialogRect(sheet, &size);
    HWND panel = CreateWindowExA(WS_EX_CONTROLPARENT, kSDKDialogPanelClass, spec.tagText.c_str(),
                                 WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, size.right, size.bottom, sheet,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(spec.id)), module, nullptr);
    if (!panel) continue;
    // The window property stores only a pointer, so the text needs storage that outlives this
    // loop. The extra byte takes the terminating zero.
    char* copy = new char[name.size() + 1];
    std::memcpy(copy, name.c_str(), name.size() + 1);
    SetPropA(panel, kPanelNameProp, copy);
    if (!spec.caption.empty()) {
      DialogItem group;
      group.atom = 0x80;
      group.text = spec.caption;
      group.style = 0x50000007;
      // The frame is inset by 4 dialog units at both sides and spans the full height: a panel 100
      // units wide gets it from 4 to 96.
      group.rect = {4, 0, (dialog->rect.right - dialog->rect.left) - 4, dialog->rect.bottom - dialog->rect.top};
      MakePanelItem(sheet, panel, group, font);
    }
    for (const DialogItem& item : dialog->items) {
      HWND w = MakePanelItem(sheet, panel, item, font);
      // The marker is hidden rather than left out, because AlignPanelRight finds it by its text
      // among the panel's children.
      if (w && GetWindowTextString(w) == "SDK_RIGHTALIGN") ShowWindow(w, SW_HIDE);
    }
    if (spec.position == 0 || spec.position == 3) {
      DialogItem line;
      line.atom = 0x82;
      line.style = 0x50000010;
      const LONG h = dialog->rect.bottom - dialog->rect.top;
      // One dialog unit high, just above the bottom edge: a panel 60 units high has the line from
      // 58 to 59.
      line.rect = {0, h - 2, 300, h - 1};
      MakePanelItem(sheet, panel, line, font);
    }
    // Needs the finished set of controls, as it measures the children that exist now.
    AlignPanelRight(panel);
    // Made visible after its creation: its tag decides now.
    if (auto* control = dynamic_cast<SDKDialogPanelC*>(SDKControlOf(panel))) control->Reapply();
  }
}
