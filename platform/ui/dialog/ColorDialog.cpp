// ChooseColorA: scripted answers as the other boxes, else the toolkit's colour dialog when someone
// can answer, else cancel.

#include "platform/ui/ColorDialog.h"

#include <cstdio>
#include <deque>
#include <mutex>

#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/dialog/DialogState.h"
#include "platform/ui/dialog/ToolkitDialogs.h"
#include "platform/ui/gdi/Gdi.h"

namespace platform::ui {

namespace {

// Answers ChooseColorA from the first source that has something: a queued answer, then the
// installed script, then a dialog built here, and otherwise a cancel. The dialog is a template of
// owner-drawn swatches and three number edits, whose procedure keeps the chosen colour in a
// ColorBox on the stack of ShowColorDialog. Queue and script are shared between threads under one
// lock, which is not held while a script or the dialog runs.
constexpr const char* kColorCaption = "Color";
// A swatch's control id is its block's first id plus its index, so the id alone tells SwatchColour
// which colour to use.
constexpr int kBasicFirst = 0x2000;
constexpr int kCustomFirst = 0x2100;
constexpr int kRedId = 706;
constexpr int kGreenId = 707;
constexpr int kBlueId = 708;
constexpr int kCurrentId = 709;
constexpr int kColumns = 8;

// The basic colours, as 0xRRGGBB, row by row.
constexpr uint32_t kBasicColours[48] = {
    0xFF8080, 0xFFFF80, 0x80FF80, 0x00FF80, 0x80FFFF, 0x0080FF, 0xFF80C0, 0xFF80FF,
    0xFF0000, 0xFFFF00, 0x80FF00, 0x00FF40, 0x00FFFF, 0x0080C0, 0x8080C0, 0xFF00FF,
    0x804040, 0xFF8040, 0x00FF00, 0x008080, 0x004080, 0x8080FF, 0x800040, 0xFF0080,
    0x800000, 0xFF8000, 0x008000, 0x008040, 0x0000FF, 0x0000A0, 0x800080, 0x8000FF,
    0x400000, 0x804000, 0x004000, 0x004040, 0x000080, 0x000040, 0x400040, 0x400080,
    0x000000, 0x808000, 0x808040, 0x808080, 0x408080, 0xC0C0C0, 0x400040, 0xFFFFFF,
};

// The table has red in the high byte while COLORREF has it in the low one: 0xFF8040 becomes
// 0x004080FF.
COLORREF FromRgb(uint32_t rgb) { return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb)); }

// Guards g_queue and g_script.
std::mutex g_lock;
// Answers used up one per call, oldest first. An empty optional is an answer too: it means cancel.
std::deque<std::optional<COLORREF>> g_queue;
ColorDialogScript g_script;

// State of one open dialog, reached through DWLP_USER. `custom` points to the caller's array of 16
// colours, or is null.
struct ColorBox {
  COLORREF colour = 0;
  COLORREF* custom = nullptr;
};

COLORREF SwatchColour(const ColorBox& c, int id) {
  if (id >= kBasicFirst && id < kBasicFirst + 48) return FromRgb(kBasicColours[id - kBasicFirst]);
  if (id >= kCustomFirst && id < kCustomFirst + 16) return c.custom ? c.custom[id - kCustomFirst] : RGB(255, 255, 255);
  // Any other id is the preview, which shows the colour chosen so far.
  return c.colour;
}

// `colour` is passed by value for a reason: setting an edit can raise EN_CHANGE, whose handler
// rebuilds c.colour from edits that are only partly updated. The copy keeps the remaining writes
// right, and after the last one the edits and c.colour agree.
void ShowColour(HWND box, ColorBox& c, COLORREF colour) {
  c.colour = colour;
  SetDlgItemInt(box, kRedId, GetRValue(colour), FALSE_);
  SetDlgItemInt(box, kGreenId, GetGValue(colour), FALSE_);
  SetDlgItemInt(box, kBlueId, GetBValue(colour), FALSE_);
  InvalidateRect(GetDlgItem(box, kCurrentId), nullptr, TRUE_);
}

INT_PTR ColorBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before the edits are filled, since the EN_CHANGE messages this can raise look the
    // ColorBox up here.
    SetWindowLongPtrA(box, DWLP_USER, lParam);
    auto& c = *reinterpret_cast<ColorBox*>(lParam);
    for (int id : {kRedId, kGreenId, kBlueId}) SendDlgItemMessageA(box, id, EM_LIMITTEXT, 3, 0);
    ShowColour(box, c, c.colour);
    return TRUE_;
  }
  auto* c = reinterpret_cast<ColorBox*>(GetWindowLongPtrA(box, DWLP_USER));
  // Messages that arrive before WM_INITDIALOG find no ColorBox yet and get the default handling.
  if (!c) return FALSE_;
  if (message == WM_DRAWITEM) {
    const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    RECT r = draw->rcItem;
    // BF_ADJUST shrinks r to the inside of the edge, so the fill leaves the border intact; the
    // focus rectangle below uses the full item.
    DrawEdge(draw->hDC, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    HBRUSH brush = CreateSolidBrush(SwatchColour(*c, int(draw->CtlID)));
    FillRect(draw->hDC, &r, brush);
    DeleteObject(brush);
    if (draw->itemState & ODS_FOCUS) DrawFocusRect(draw->hDC, &draw->rcItem);
    // A dialog procedure's own return value only says that the message was handled; the result for
    // the sender goes through DWLP_MSGRESULT.
    SetWindowLongPtrA(box, DWLP_MSGRESULT, TRUE_);
    return TRUE_;
  }
  if (message != WM_COMMAND) return FALSE_;
  const int id = LOWORD(wParam);
  if (id == IDOK || id == IDCANCEL) {
    EndDialog(box, id);
  } else if ((id >= kBasicFirst && id < kBasicFirst + 48) || (id >= kCustomFirst && id < kCustomFirst + 16)) {
    ShowColour(box, *c, SwatchColour(*c, id));
  } else if ((id == kRedId || id == kGreenId || id == kBlueId) && HIWORD(wParam) == EN_CHANGE) {
    BOOL ok = FALSE_;
    // `ok` is not looked at: an empty edit counts as 0, so a half-typed colour still previews.
    const UINT r = GetDlgItemInt(box, kRedId, &ok, FALSE_), g = GetDlgItemInt(box, kGreenId, &ok, FALSE_),
               b = GetDlgItemInt(box, kBlueId, &ok, FALSE_);
    // Three digits allow up to 999, which is cut to 255. The colour is set directly rather than
    // through ShowColour, which would rewrite the edit while the user is typing in it.
    c->colour = RGB(BYTE(std::min(r, 255u)), BYTE(std::min(g, 255u)), BYTE(std::min(b, 255u)));
    InvalidateRect(GetDlgItem(box, kCurrentId), nullptr, TRUE_);
  } else {
    return FALSE_;
  }
  return TRUE_;
}

DialogTemplate ColorBoxTemplate() {
  DialogTemplate d;
  d.caption = kColorCaption;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_3DLOOK | DS_CENTER;
  d.rect = {0, 0, 222, 190};
  const DWORD swatch = DWORD(WS_VISIBLE) | BS_OWNERDRAW;
  d.items.push_back(ToolkitItem(kAtomStatic, IDC_STATIC, WS_VISIBLE, "&Basic colors:", {7, 4, 140, 12}));
  for (int i = 0; i < 48; ++i) {
    // Eight swatches a row, 17 units apart across and 14 down: i = 9 is the second in the second
    // row, at x = 24, y = 28.
    const LONG x = 7 + (i % kColumns) * 17, y = 14 + (i / kColumns) * 14;
    // Only the first swatch is a tab stop and starts a group, so Tab enters the block once and the
    // arrow keys move inside it.
    const DWORD first = i == 0 ? DWORD(WS_TABSTOP | WS_GROUP) : 0;
    d.items.push_back(ToolkitItem(kAtomButton, kBasicFirst + i, swatch | first, "", {x, y, x + 14, y + 11}));
  }
  d.items.push_back(ToolkitItem(kAtomStatic, IDC_STATIC, WS_VISIBLE, "&Custom colors:", {7, 100, 140, 108}));
  for (int i = 0; i < 16; ++i) {
    const LONG x = 7 + (i % kColumns) * 17, y = 110 + (i / kColumns) * 14;
    const DWORD first = i == 0 ? DWORD(WS_TABSTOP | WS_GROUP) : 0;
    d.items.push_back(ToolkitItem(kAtomButton, kCustomFirst + i, swatch | first, "", {x, y, x + 14, y + 11}));
  }
  // Owner-drawn under kCurrentId, so WM_DRAWITEM paints it with the chosen colour; ShowColour and
  // the edits invalidate it after a change.
  d.items.push_back(ToolkitItem(kAtomStatic, kCurrentId, DWORD(WS_VISIBLE) | SS_OWNERDRAW, "", {150, 14, 215, 50}));
  const char* labels[3] = {"&Red:", "&Green:", "Bl&ue:"};
  const int ids[3] = {kRedId, kGreenId, kBlueId};
  for (int i = 0; i < 3; ++i) {
    const LONG y = 58 + i * 16;
    d.items.push_back(ToolkitItem(kAtomStatic, IDC_STATIC, WS_VISIBLE, labels[i], {150, y + 2, 180, y + 10}));
    d.items.push_back(ToolkitItem(kAtomEdit, ids[i], WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_GROUP | ES_NUMBER,
                                  "", {182, y, 215, y + 12}));
  }
  d.items.push_back(ToolkitItem(kAtomButton, IDOK, WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, "OK",
                                {7, 146, 67, 160}));
  d.items.push_back(ToolkitItem(kAtomButton, IDCANCEL, WS_VISIBLE | WS_TABSTOP, "Cancel", {73, 146, 133, 160}));
  return d;
}

std::string ColourText(COLORREF c) {
  return "RGB(" + std::to_string(GetRValue(c)) + "," + std::to_string(GetGValue(c)) + "," + std::to_string(GetBValue(c)) +
         ")";
}

}  // namespace

// Three outcomes: nullopt when no dialog could be shown, -1 for a cancel, otherwise the colour.
// The 64-bit result keeps -1 apart from every COLORREF.
std::optional<int64_t> ShowColorDialog(HWND owner, COLORREF initial, COLORREF* custom, bool /*fullOpen*/) {
  if (!PersonCanAnswer("", kColorCaption)) return std::nullopt;
  ColorBox c;
  c.colour = initial;
  c.custom = custom;
  // The dialog keeps a pointer to the local `c`, which stays alive because RunModalDialog runs the
  // box before this function returns.
  HWND box = CreateDialogFromTemplate(nullptr, ColorBoxTemplate(), "", owner, ColorBoxProc, reinterpret_cast<LPARAM>(&c),
                                      false);
  if (!box) return std::nullopt;
  const INT_PTR result = RunModalDialog(box, GetWindow(box, GW_OWNER), false);
  return result == IDOK ? int64_t(c.colour) : int64_t(-1);
}

// `lpCustColors` must point to 16 colours, as the dialog reads that many. rgbResult is written
// only on success, and exceptions end here as a cancel.
BOOL ChooseColorA(CHOOSECOLORA* choose) {
  try {
    if (!choose || !choose->lpCustColors) {
      Trace("ChooseColor [Color] -> cancel (no custom colours given)");
      return FALSE_;
    }
    // The outer optional says whether a source has answered, the inner one whether the answer is a
    // colour or a cancel. A queued cancel therefore stops the search and no dialog opens.
    std::optional<std::optional<COLORREF>> scripted;
    ColorDialogScript script;
    {
      std::lock_guard g(g_lock);
      if (!g_queue.empty()) {
        scripted = g_queue.front();
        g_queue.pop_front();
      } else {
        // Copied so that it can be called after the lock is released; a script that queues an
        // answer would otherwise lock the same mutex twice.
        script = g_script;
      }
    }
    if (!scripted && script) scripted = script(*choose);
    if (!scripted) {
      // Without CC_RGBINIT the caller's rgbResult is not taken as a colour, and the dialog starts
      // from black.
      const COLORREF initial = (choose->Flags & CC_RGBINIT) ? choose->rgbResult : RGB(0, 0, 0);
      if (const auto shown = ShowColorDialog(choose->hwndOwner, initial, choose->lpCustColors,
                                             (choose->Flags & CC_FULLOPEN) != 0)) {
        scripted = *shown < 0 ? std::optional<COLORREF>() : std::optional<COLORREF>(COLORREF(*shown));
      }
    }
    if (!scripted || !*scripted) {
      Trace(std::string("ChooseColor [") + kColorCaption + "] -> cancel");
      return FALSE_;
    }
    // Keeps only the three colour bytes, whatever a script or queued answer had in the top one.
    choose->rgbResult = **scripted & 0x00FFFFFF;
    Trace(std::string("ChooseColor [") + kColorCaption + "] -> " + ColourText(choose->rgbResult));
    return TRUE_;
  } catch (...) {
    return FALSE_;
  }
}

// Waits for a later ChooseColorA call and takes precedence over the script; an empty `answer`
// makes that call cancel.
void QueueColorDialogAnswer(std::optional<COLORREF> answer) {
  std::lock_guard g(g_lock);
  g_queue.push_back(answer);
}

void SetColorDialogScript(ColorDialogScript script) {
  std::lock_guard g(g_lock);
  g_script = std::move(script);
}

// Drops unused answers as well as the script, so neither carries over into later calls.
void ResetColorDialogScript() {
  std::lock_guard g(g_lock);
  g_queue.clear();
  g_script = nullptr;
}

}  // namespace platform::ui
