// The driver's property sheets: the builder, the page procedure and the sheet's procedure with
// its hooks, veto word and buttons.
#include "framework/dialogs/SDKPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/SDKErrors.h"
#include "framework/dialogs/SDKCustCtrlC.h"
#include "framework/dialogs/SDKDialogPanelC.h"
#include "framework/dialogs/SDKDialogs.h"
#include "framework/dialogs/SDKHelpC.h"
#include "framework/dialogs/SDKNamedHooks.h"
#include "framework/dialogs/SDKSheetLayout.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKErrorText.h"
#include "framework/tags/SDKLocaleScopeC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/text/NoCase.h"
#include "platform/ui/Backend.h"
#include "platform/ui/KeyState.h"
#include "platform/ui/Script.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/TabControl.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

constexpr uint32_t kVetoBit = 0x8000;
constexpr size_t kScannerIdCaption = 128;
constexpr size_t kScannerIdPlain = 64;
constexpr const char* kPreviousProcProp = "SDKSheet.previous";

struct SheetPage {
  int32_t index = 0;
  std::string templateName;  // also the page's hook name
  std::string title;
  std::string topic;
  HWND window = nullptr;
};

// One per sheet: the parameters the page and sheet procedures share.
class SDKSheetParamsC : public SDKDlgParamsC {
 public:
  uint32_t m_Options = 0;
  uint32_t m_Veto = 0;
  bool m_PageReady = false;
  HWND m_Sheet = nullptr;
  std::vector<SheetPage> m_Pages;
  std::vector<PROPSHEETPAGEA> m_Records;
  // A modeless sheet's own: it lives as long as its window.
  bool m_Modeless = false;
  SDKModelessDlgRequest* m_Request = nullptr;  // the application's, not owned
  int32_t m_SavedTagLevels = 0;
  bool m_HoldsClasses = false;
  bool m_Ended = false;       // the end steps ran: the sheet's levels are given back
  bool m_CloseAfter = false;  // the sheet goes once the message that ended it is handled
  bool m_Forgotten = false;   // the driver is going: nothing of it is touched any more
};

// The process-wide state of the open sheet (a modal sheet opened from a page of another keeps the
// other's aside until it ends).
struct SheetState {
  SDKSheetParamsC* params = nullptr;
  int32_t startPage = 0;
  bool openHookRan = false;
  uint8_t helpAvailable = 0;
  uint32_t helpFlags = 0;
  HWND defaultButton = nullptr;
  HWND copyButton = nullptr;
} g_SheetState;

int g_SheetMessageDepth = 0;  // sheet-window messages being handled, nested ones included

bool SheetShiftHeld() { return (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0; }
bool SheetShiftCtrlPressed() {
  return (GetAsyncKeyState(VK_SHIFT) & 0x8001) == 0x8001 && (GetAsyncKeyState(VK_CONTROL) & 0x8001) == 0x8001;
}

SheetPage* SheetPageOf(HWND page) { return reinterpret_cast<SheetPage*>(GetWindowLongPtrA(page, DWLP_USER)); }

int32_t CurrentSheetPageIndex(const SDKSheetParamsC& p) {
  HWND current = PropSheet_GetCurrentPageHwnd(p.m_Sheet);
  for (const SheetPage& page : p.m_Pages) {
    if (page.window && page.window == current) return page.index;
  }
  return 0;
}

constexpr const char* kPageFontProp = "SDKSheet.pageFont";
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// A font as the runtime's translation names it: "face/points".
std::string DescribeFont(const LOGFONTA& font, int pixelsPerInch) {
  const long size =
      font.lfHeight < 0 ? std::lround(-double(font.lfHeight) * 72.0 / pixelsPerInch) : long(font.lfHeight);
  return std::string(font.lfFaceName) + "/" + std::to_string(size);
}

struct FontMeasure {
  int averageWidth = 0;
  int height = 0;
};
FontMeasure MeasureFont(HDC dc, HFONT font) {
  const HGDIOBJ old = SelectObject(dc, font);
  SIZE alphabet{};
  GetTextExtentPoint32A(dc, kAlphabet, int(sizeof kAlphabet - 1), &alphabet);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  SelectObject(dc, old);
  return {.averageWidth = (alphabet.cx / 26 + 1) / 2, .height = int(metrics.tmHeight)};
}

int ScaleBy(int value, int to, int from) { return from > 0 && to > 0 ? int(int64_t(value) * to / from) : value; }

bool IsClass(HWND window, const char* name) {
  char cls[64] = {};
  GetClassNameA(window, cls, sizeof cls);
  return platform::text::EqualsNoCase(cls, name);
}

// The font the translation gives a page ("face/points"), its children moved and sized in
// proportion to it. The font is the page's own and goes with it.
bool TranslatePageFont(SDKDriverBaseC* driver, HWND page) {
  const auto font = reinterpret_cast<HFONT>(SendMessageA(page, WM_GETFONT, 0, 0));
  LOGFONTA now{};
  if (!font || GetObjectA(font, int(sizeof now), &now) == 0) return false;
  HDC dc = GetDC(page);
  if (!dc) return false;
  const int ppi = GetDeviceCaps(dc, LOGPIXELSY) > 0 ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  const std::string described = DescribeFont(now, ppi);
  const std::string translated = SDKTranslateText(driver, described.c_str());
  const size_t slash = translated.find('/');
  if (translated == described || slash == std::string::npos) {
    ReleaseDC(page, dc);
    return false;
  }
  LOGFONTA wanted;
  wanted.lfCharSet = DEFAULT_CHARSET;
  translated.copy(wanted.lfFaceName, std::min(slash, sizeof wanted.lfFaceName - 1));
  const long points = std::strtol(translated.c_str() + slash + 1, nullptr, 10);
  if (points > 0) wanted.lfHeight = -LONG(std::lround(double(points) * ppi / 72.0));
  const HFONT made = CreateFontIndirectA(&wanted);
  if (!made) {
    ReleaseDC(page, dc);
    return false;
  }
  const FontMeasure from = MeasureFont(dc, font), to = MeasureFont(dc, made);
  ReleaseDC(page, dc);
  SetPropA(page, kPageFontProp, made);
  RECT pageRect{};
  GetWindowRect(page, &pageRect);
  SetWindowPos(page, nullptr, 0, 0, ScaleBy(pageRect.right - pageRect.left, to.averageWidth, from.averageWidth),
               ScaleBy(pageRect.bottom - pageRect.top, to.height, from.height),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
    int height = r.bottom - r.top;
    if (IsClass(child, "COMBOBOX")) {
      // The list that drops down is part of a combo box's height.
      RECT dropped{};
      if (SendMessageA(child, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped)) &&
          dropped.bottom - dropped.top > height) {
        height = dropped.bottom - dropped.top;
      }
    }
    const int width = ScaleBy(r.right - r.left, to.averageWidth, from.averageWidth);
    height = ScaleBy(height, to.height, from.height);
    MoveWindow(child, ScaleBy(r.left, to.averageWidth, from.averageWidth), ScaleBy(r.top, to.height, from.height),
               width, height, TRUE_);
    SendMessageA(child, WM_SETFONT, reinterpret_cast<WPARAM>(made), TRUE_);
    if (IsClass(child, "SDKEdit") || IsClass(child, "SDKHSlider") || IsClass(child, "SDKCheckList")) {
      SendMessageA(child, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    }
  }
  return true;
}

// The runtime's translation of the plain texts of a window's children.
void TranslateSheetTexts(SDKDriverBaseC* driver, HWND parent, bool skipPanels) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (SDKControlOf(child)) continue;
    const int id = GetDlgCtrlID(child);
    if (skipPanels && id >= 11 && id <= 42) continue;
    const std::string text = GetWindowTextString(child);
    if (text.empty()) continue;
    const char* translated = SDKTranslateText(driver, text.c_str());
    if (text != translated) SetWindowTextA(child, translated);
  }
}

void HandleSheetHelp(SDKSheetParamsC& p, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SDKDriverBaseC* driver = p.m_Driver;
  if (!g_SheetState.helpAvailable) return;
  if (g_SheetState.helpFlags & SDKHelpC::kHelpWinHelp) {
    driver->GetHelp().OnContextHelp(driver, window, message, wParam, lParam);
    return;
  }
  const int32_t index = CurrentSheetPageIndex(p);
  if (size_t(index) < p.m_Pages.size()) driver->ShowHelp(nullptr, p.m_Pages[size_t(index)].topic.c_str());
}

// A modeless sheet's preset edit ends: the presets kept as they are, or put back as they were.
void EndSheetPresetEdit(SDKDriverBaseC* driver, bool keep) {
  if (!driver->IsPresetEdit()) return;
  if (keep) {
    driver->DiscardPresetEdit();
    driver->SaveSelectedPreset(0);
  } else {
    driver->CommitPresetEdit();
    driver->DiscardPresetEdit();
  }
  driver->SetPresetEdit(false);
}

// The end of a modeless sheet: its saved level and its preset edit taken back (restore) or kept.
void EndModelessSheet(SDKSheetParamsC& p, bool restore) {
  if (p.m_Ended || p.m_Forgotten) return;
  p.m_Ended = true;
  SDKDriverBaseC* driver = p.m_Driver;
  EndSheetPresetEdit(driver, !restore);
  if (p.m_SavedTagLevels > 0) {
    if (restore) {
      driver->TagRestoreValue(0);
    } else {
      driver->TagFlushValue(0);
    }
    p.m_SavedTagLevels = 0;
  }
  driver->UpdateDialogs(1);
}

// OK or Apply on a modeless sheet: the values chosen stay and the application hears of them. A
// new level (and preset backup) is kept for what follows, so that a later Cancel takes back only
// that; the sheet stays unless the request closes it on OK or its callback ends it.
void ApplyModelessSheet(SDKSheetParamsC& p) {
  SDKDriverBaseC* driver = p.m_Driver;
  const bool presets = driver->IsPresetEdit();
  EndSheetPresetEdit(driver, true);
  if (p.m_SavedTagLevels > 0) {
    driver->TagFlushValue(0);
    driver->TagSaveValue(0);
  }
  if (presets) {
    driver->SetPresetEdit(true);
    driver->BeginPresetEdit();
  }
  SDKModelessDlgRequest* request = p.m_Request;
  if (request && request->closeOnOk) {
    request->window = nullptr;
    p.m_CloseAfter = true;
  }
  const int32_t answer = request && request->onOk ? request->onOk(request) : 0;
  if (answer < 0) {
    EndModelessSheet(p, true);
    p.m_CloseAfter = true;
  }
  driver->UpdateDialogs(1);
}

// Cancel on a modeless sheet: everything since it opened (or since the last Apply) taken back; the
// application hears of it and the sheet goes.
void CancelModelessSheet(SDKSheetParamsC& p) {
  EndModelessSheet(p, true);
  SDKModelessDlgRequest* request = p.m_Request;
  if (request && request->onCancel) request->onCancel(request);
  if (request && request->window == p.m_Sheet) request->window = nullptr;
  p.m_CloseAfter = true;
}

// The modeless sheet's window is going, however it was closed: what it still holds is given back.
void LeaveModelessSheet(SDKSheetParamsC& p, HWND sheet) {
  if (p.m_Request && p.m_Request->window == sheet) p.m_Request->window = nullptr;
  if (p.m_Forgotten) return;
  EndModelessSheet(p, false);
  SDKDriverBaseC* driver = p.m_Driver;
  if (driver->GetDialogWindow() == sheet) driver->SetDialogWindow(nullptr);
  if (p.m_HoldsClasses) {
    p.m_HoldsClasses = false;
    driver->ReleaseControlClasses();
  }
}

// A button of the sheet's own, made beside OK's size with the sheet's font.
HWND MakeSheetButton(HWND sheet, int id, const char* text, DWORD helpId, int x) {
  RECT ok{};
  GetWindowRect(GetDlgItem(sheet, IDOK), &ok);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&ok), 2);
  HWND button = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, x, ok.top,
                                ok.right - ok.left, ok.bottom - ok.top, sheet,
                                reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  if (button) {
    SendMessageA(button, WM_SETFONT, SendMessageA(sheet, WM_GETFONT, 0, 0), 0);
    SDKSetContextHelpId(button, helpId);
  }
  return button;
}

void InitFirstPage(SDKSheetParamsC& p, HWND page) {
  SDKDriverBaseC* driver = p.m_Driver;
  HWND sheet = GetParent(page);
  CSheetLayout& layout = CSheetLayout::Instance();
  if (layout.Sheet() == sheet) return;  // laid out with an earlier page
  layout.Measure(sheet);
  RECT ok{}, cancel{};
  GetWindowRect(GetDlgItem(sheet, IDOK), &ok);
  GetWindowRect(GetDlgItem(sheet, IDCANCEL), &cancel);
  const int gap = cancel.left - ok.right;
  if (!(p.m_Options & kSDKSheetNoDefault) && !GetDlgItem(sheet, kSDKSheetDefaultId)) {
    g_SheetState.defaultButton = MakeSheetButton(sheet, kSDKSheetDefaultId, "Default", 0x100104, 0);
  }
  if ((p.m_Options & kSDKSheetCopy) && !GetDlgItem(sheet, kSDKSheetCopyId)) {
    g_SheetState.copyButton = MakeSheetButton(sheet, kSDKSheetCopyId, "Copy", 0x100105, (ok.right - ok.left) + gap);
  }
  SDKCreateSheetPanels(driver, sheet);
  // The panels speak in the first page's translated font, when it has one.
  if (const auto font = static_cast<HFONT>(GetPropA(page, kPageFontProp))) {
    for (const SDKPanelSpec& spec : SDKPanelList::Instance().Items()) {
      HWND panel = GetDlgItem(sheet, spec.id);
      for (HWND c = panel ? GetWindow(panel, GW_CHILD) : nullptr; c; c = GetWindow(c, GW_HWNDNEXT)) {
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE_);
      }
    }
  }
  TranslateSheetTexts(driver, sheet, true);
  SDKPanelList::Instance().Clear();
  std::vector<int32_t> buttons;
  for (const int32_t* id = driver->GetSheetButtons(); id && *id; ++id) buttons.push_back(*id);
  layout.SetButtons(buttons);
  layout.Layout();
}

INT_PTR PageMessage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    if (auto font = static_cast<HFONT>(RemovePropA(page, kPageFontProp))) DeleteObject(font);
    return FALSE_;
  }
  SDKSheetParamsC* params = g_SheetState.params;
  if (!params) return FALSE_;
  SDKSheetParamsC& p = *params;
  SDKDriverBaseC* driver = p.m_Driver;
  if (message == WM_INITDIALOG) {
    const auto* record = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    auto* sheetPage = reinterpret_cast<SheetPage*>(record->lParam);
    SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(sheetPage));
    sheetPage->window = page;
    SDKLocaleScopeC scope(driver);
    p.m_Sheet = GetParent(page);
    SetWindowLongPtrA(p.m_Sheet, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&p));
    if (!g_SheetState.openHookRan) {
      g_SheetState.openHookRan = true;
      SDKCallNamedHook("OnSDKDialog", "Open", driver, p.m_Sheet, false);
    }
    const bool fontChanged = TranslatePageFont(driver, page);
    if (const std::string caption = GetWindowTextString(page); !caption.empty()) {
      const char* translated = SDKTranslateText(driver, caption.c_str());
      if (caption != translated) SetWindowTextA(page, translated);
    }
    TranslateSheetTexts(driver, page, false);
    InitFirstPage(p, page);
    // A page its translated font made larger gets a tab control that holds it.
    if (fontChanged) CSheetLayout::Instance().FitPage(page);
    SDKCallNamedHook(sheetPage->templateName.c_str(), "start", driver, page);
    return TRUE_;
  }
  SheetPage* sheetPage = SheetPageOf(page);
  if (!sheetPage) return FALSE_;
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      LRESULT answer = 0;
      switch (header->code) {
        case PSN_SETACTIVE:
          p.m_PageReady = true;
          SDKCallNamedHook(sheetPage->templateName.c_str(), "activate", driver, page);
          if (g_SheetState.defaultButton) EnableWindow(g_SheetState.defaultButton, p.m_PageReady ? TRUE_ : FALSE_);
          driver->UpdateDialogs(1);
          break;
        case PSN_KILLACTIVE:
          answer = SDKCallNamedHook(sheetPage->templateName.c_str(), "killactive", driver, page) != 0 ? TRUE_ : FALSE_;
          break;
        case PSN_APPLY:
          if (p.m_Veto & kVetoBit) {
            answer = PSNRET_INVALID;
          } else if (!p.m_Modeless) {
            answer = PSNRET_NOERROR;
          } else {
            // The modeless sheet stays, on the page the user is on; the sheet procedure closes it.
            ApplyModelessSheet(p);
            answer = PSNRET_INVALID_NOCHANGEPAGE;
          }
          break;
        case PSN_QUERYCANCEL:
          if (p.m_Modeless && !(p.m_Veto & kVetoBit)) CancelModelessSheet(p);
          // A modeless sheet is closed by the sheet procedure, not by the sheet's own cancel.
          answer = (p.m_Veto & kVetoBit) || p.m_Modeless ? TRUE_ : FALSE_;
          break;
        default:
          return FALSE_;
      }
      SetWindowLongPtrA(page, DWLP_MSGRESULT, answer);
      return TRUE_;
    }
    case WM_HELP:
    case WM_CONTEXTMENU:
      HandleSheetHelp(p, page, message, wParam, lParam);
      return TRUE_;
    case WM_COMMAND:
      if (lParam) {
        SendMessageA(reinterpret_cast<HWND>(lParam), WM_COMMAND, 0, 0);
      } else {
        // A mnemonic: the framework control with that id is worked.
        for (SDKCustCtrlC* c = driver->GetControlList(); c; c = c->Next()) {
          if (GetParent(c->Window()) == page && GetDlgCtrlID(c->Window()) == int(wParam)) {
            c->OnCommand();
            break;
          }
        }
      }
      return FALSE_;
    default:
      return FALSE_;
  }
}

INT_PTR SheetPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    return PageMessage(page, message, wParam, lParam);
  } catch (int code) {
    SDKShowErrorBox(g_SheetState.params ? g_SheetState.params->m_Driver : nullptr, code);
    return message == WM_INITDIALOG ? TRUE_ : FALSE_;
  }
}

// Runs the hook of every page; the first page refusing sets the veto word.
void CallPageHooks(SDKSheetParamsC& p, const char* suffix) {
  for (const SheetPage& page : p.m_Pages) {
    if (SDKCallNamedHook(page.templateName.c_str(), suffix, p.m_Driver, nullptr) != 0 && !(p.m_Veto & kVetoBit)) {
      p.m_Veto = kVetoBit | uint32_t(page.index);
    }
  }
}

LRESULT SheetWindowMessage(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC previous) {
  SDKSheetParamsC* params = g_SheetState.params;
  if (params) {
    SDKSheetParamsC& p = *params;
    SDKDriverBaseC* driver = p.m_Driver;
    int32_t current = 0;
    const SheetPage* currentPage = nullptr;
    if (message == WM_COMMAND) {
      current = CurrentSheetPageIndex(p);
      currentPage = size_t(current) < p.m_Pages.size() ? &p.m_Pages[size_t(current)] : nullptr;
    }
    switch (message) {
      case WM_COMMAND:
        switch (LOWORD(wParam)) {
          case IDOK:
            p.m_Veto = 0;
            CallPageHooks(p, "exit");
            g_SheetState.startPage = current;
            if (SDKCallNamedHook("OnSDKDialog", "Close", driver, sheet, false) != 0) {
              p.m_Veto = kVetoBit | uint32_t(p.m_Pages.size());
            } else {
              g_SheetState.openHookRan = false;
            }
            break;
          case IDCANCEL:
            p.m_Veto = 0;
            CallPageHooks(p, "exitcancel");
            if (SDKCallNamedHook("OnSDKDialog", "Cancel", driver, sheet, false) != 0) {
              p.m_Veto = kVetoBit | uint32_t(current);
            } else {
              g_SheetState.openHookRan = false;
            }
            break;
          case kSDKSheetDefaultId:
            if (currentPage) driver->ResetToDefaults(currentPage->window, currentPage->templateName.c_str());
            p.m_Veto = 0;
            break;
          case kSDKSheetCopyId:
            if (currentPage) driver->OnSheetCopy(currentPage->window, currentPage->templateName.c_str());
            p.m_Veto = 0;
            break;
          case IDHELP:
            if (currentPage) driver->ShowHelp(nullptr, currentPage->topic.c_str());
            p.m_Veto = 0;
            break;
          default:
            break;
        }
        break;
      case WM_HELP:
      case WM_CONTEXTMENU:
        HandleSheetHelp(p, sheet, message, wParam, lParam);
        return TRUE_;
      case WM_SETCURSOR: {
        const UINT mouse = HIWORD(DWORD(lParam));
        if (LOWORD(DWORD(lParam)) == 0 && (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN) &&
            GetActiveWindow() != sheet) {
          SetActiveWindow(sheet);
        }
        break;
      }
      case WM_DESTROY:
        if (!p.m_Forgotten) driver->OnSheetDestroy();
        if (p.m_Modeless) LeaveModelessSheet(p, sheet);
        break;
      default:
        break;
    }
    // Shift pressed with the button overrides a refusing hook.
    if ((p.m_Veto & kVetoBit) && SheetShiftHeld()) p.m_Veto = 0;
  }
  return previous ? CallWindowProcA(previous, sheet, message, wParam, lParam) : DefWindowProcA(sheet, message, wParam, lParam);
}

// A modeless sheet that OK, Apply or Cancel ended goes once the outermost message is handled, so
// that no handler below still works on its window.
void CloseEndedSheet(HWND sheet) {
  SDKSheetParamsC* p = g_SheetState.params;
  if (g_SheetMessageDepth != 0 || !p || !p->m_Modeless || p->m_Sheet != sheet || !p->m_CloseAfter) return;
  p->m_CloseAfter = false;
  DestroyWindow(sheet);
}

// The modeless sheet's parameters go with its window.
void FreeModelessSheet(HWND sheet) {
  SDKSheetParamsC* p = g_SheetState.params;
  if (!p || !p->m_Modeless || p->m_Sheet != sheet) return;
  g_SheetState.params = nullptr;
  g_SheetState.defaultButton = g_SheetState.copyButton = nullptr;
  delete p;
}

LRESULT SheetWindowProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  const auto previous = reinterpret_cast<WNDPROC>(GetPropA(sheet, kPreviousProcProp));
  if (message == WM_NCDESTROY && previous) {
    SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    RemovePropA(sheet, kPreviousProcProp);
  }
  LRESULT result = 0;
  ++g_SheetMessageDepth;
  try {
    result = SheetWindowMessage(sheet, message, wParam, lParam, previous);
  } catch (int code) {
    SDKShowErrorBox(g_SheetState.params ? g_SheetState.params->m_Driver : nullptr, code);
  }
  --g_SheetMessageDepth;
  if (message == WM_NCDESTROY) {
    FreeModelessSheet(sheet);
  } else {
    CloseEndedSheet(sheet);
  }
  return result;
}

int SheetCallback(HWND sheet, UINT message, LPARAM) {
  if (message != PSCB_INITIALIZED || !sheet || !g_SheetState.params) return 0;
  SDKDriverBaseC* driver = g_SheetState.params->m_Driver;
  LONG exStyle = GetWindowLongA(sheet, GWL_EXSTYLE);
  if (g_SheetState.helpAvailable && (g_SheetState.helpFlags & SDKHelpC::kHelpWinHelp)) {
    SetWindowLongA(sheet, GWL_STYLE, GetWindowLongA(sheet, GWL_STYLE) | LONG(WS_SYSMENU));
    exStyle |= LONG(WS_EX_CONTEXTHELP);
  } else {
    exStyle &= ~LONG(WS_EX_CONTEXTHELP);
  }
  SetWindowLongA(sheet, GWL_EXSTYLE, exStyle);
  if (HWND tab = GetDlgItem(sheet, IDC_PSTAB)) {
    SDKLocaleScopeC scope(driver);
    const int count = int(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0));
    for (int k = 0; k < count; ++k) {
      char text[256] = {};
      TCITEMA item;
      item.mask = TCIF_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      SendMessageA(tab, TCM_GETITEMA, WPARAM(k), reinterpret_cast<LPARAM>(&item));
      std::string translated = SDKTranslateText(driver, text);
      if (translated != text) {
        item.pszText = translated.data();
        SendMessageA(tab, TCM_SETITEMA, WPARAM(k), reinterpret_cast<LPARAM>(&item));
      }
    }
  }
  SetPropA(sheet, kPreviousProcProp, reinterpret_cast<void*>(GetWindowLongPtrA(sheet, GWLP_WNDPROC)));
  SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetWindowProc));
  return 0;
}

// The page's caption from its resource: the title before the first ',' and the help topic after it.
void ReadPageCaption(HINSTANCE module, SheetPage& page) {
  const DialogTemplate* dialog = FindDialogTemplate(module, page.templateName.c_str());
  page.topic = page.templateName;
  if (!dialog) return;
  const size_t comma = dialog->caption.find(',');
  if (comma == std::string::npos) return;
  page.title = dialog->caption.substr(0, comma);
  page.topic = dialog->caption.substr(comma + 1);
}

// Gives the control classes back, the options and the dialog window, however the sheet ends.
struct SheetRunScope {
  SDKDriverBaseC* driver;
  uint32_t flags;
  HWND dialogWindow;
  SheetState outer;  // the sheet this one was opened from, if any
  ~SheetRunScope() {
    driver->SetDialogFlags(flags);
    driver->SetDialogWindow(dialogWindow);
    driver->ReleaseControlClasses();
    const int32_t startPage = g_SheetState.startPage;
    g_SheetState = outer;
    g_SheetState.startPage = startPage;
  }
};

}  // namespace

std::string SDKFormatSheetCaption(SDKDriverBaseC* driver, const char* caption) {
  std::string text = caption ? caption : "";
  const size_t percent = text.find('%');
  if (percent == std::string::npos || percent + 1 >= text.size()) return text;
  const char kind = text[percent + 1];
  std::string fill;
  if (kind == '1') {
    SDKTagBaseC* config = driver->FindTag(ISIS_TAG_CONFIG_1);
    fill = config ? config->GetText(0, 0) : "";
    if (platform::text::EqualsNoCase(fill, "no devices found")) {
      SDKTagBaseC* id = driver->FindTag(ISIS_TAG_SCANNER_ID);
      fill = std::string(id ? id->GetText(0, 0) : "").substr(0, kScannerIdCaption - 1) + " <Simulated>";
    }
  } else if (kind == 's' || kind == 'S') {
    SDKTagBaseC* id = driver->FindTag(ISIS_TAG_SCANNER_ID);
    fill = std::string(id ? id->GetText(0, 0) : "").substr(0, kScannerIdPlain - 1);
  } else {
    return text;  // another placeholder: the caption as written
  }
  return text.substr(0, percent) + fill + text.substr(percent + 2);
}

SDKSheetName SDKSplitSheetName(SDKDriverBaseC* driver, const char* name) {
  SDKSheetName out;
  const std::string whole = name ? name : "";
  const size_t comma = whole.find(',');
  out.pages = whole.substr(0, comma);
  if (comma != std::string::npos) {
    out.caption = whole.substr(comma + 1);
  } else {
    SDKLocaleScopeC scope(driver);
    out.caption = SDKTranslateText(driver, "Properties for %s");
  }
  return out;
}

bool SDKCanShowSheet(SDKDriverBaseC* driver, const SDKSheetName& sheet) {
  if (!IsHeadless()) return true;
  const std::string caption = SDKFormatSheetCaption(driver, sheet.caption.c_str());
  return HasDialogScript(caption, caption);
}

int32_t SDKSheetStartPage() { return g_SheetState.startPage; }
void SDKResetSheetStartPage() { g_SheetState.startPage = 0; }

std::string SDKSheetPageTopic(HWND page) {
  const SheetPage* p = page ? SheetPageOf(page) : nullptr;
  return p ? p->topic : std::string();
}

void SDKClearSheetPageReady() {
  if (g_SheetState.params) g_SheetState.params->m_PageReady = false;
}

HWND SDKCurrentSheetWindow() { return g_SheetState.params ? g_SheetState.params->m_Sheet : nullptr; }

namespace {

// The pages of "A|B|C" and the header that shows them; the records live in the parameters.
PROPSHEETHEADERA BuildSheet(SDKSheetParamsC& params, HWND parent, const char* pageList, const std::string& shown) {
  SDKDriverBaseC* driver = params.m_Driver;
  const HINSTANCE module = driver->GetResourceModule();
  for (const char* p = pageList; *p;) {
    const char* bar = std::strchr(p, '|');
    SheetPage page;
    page.index = int32_t(params.m_Pages.size());
    page.templateName =
        SDKDialogTemplateName(module, std::string(p, bar ? size_t(bar - p) : std::strlen(p)), driver->GetCapsSet());
    ReadPageCaption(module, page);
    params.m_Pages.push_back(std::move(page));
    if (!bar) break;
    p = bar + 1;
  }
  params.m_Records.resize(params.m_Pages.size());
  for (size_t i = 0; i < params.m_Records.size(); ++i) {
    SheetPage& page = params.m_Pages[i];
    PROPSHEETPAGEA& r = params.m_Records[i];
    r.dwFlags = page.title.empty() ? PSP_DEFAULT : PSP_USETITLE;
    r.hInstance = module;
    r.pszTemplate = page.templateName.c_str();
    r.pszTitle = page.title.empty() ? nullptr : page.title.c_str();
    r.pfnDlgProc = SheetPageProc;
    r.lParam = reinterpret_cast<LPARAM>(&page);
  }
  SDKHelpC& help = driver->GetHelp();
  g_SheetState.helpAvailable = help.IsHelpAvailable();
  g_SheetState.helpFlags = help.GetFlags();
  PROPSHEETHEADERA header;
  header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  if (!(params.m_Options & kSDKSheetApply)) header.dwFlags |= PSH_NOAPPLYNOW;
  if (help.IsHelpAvailable() && (params.m_Options & kSDKSheetHelp)) header.dwFlags |= PSH_HASHELP;
  if (params.m_Modeless) header.dwFlags |= PSH_MODELESS;
  header.hwndParent = parent;
  header.hInstance = module;
  header.pszCaption = shown.c_str();
  header.nPages = UINT(params.m_Records.size());
  header.nStartPage = (params.m_Options & kSDKSheetSecondPage) ? 1 : UINT(g_SheetState.startPage);
  header.ppsp = params.m_Records.data();
  header.pfnCallback = SheetCallback;
  return header;
}

// Shows a modeless sheet and leaves it to its window. A sheet that cannot be shown gives back
// what was taken for it and answers ZIZ_ERR_CANCEL, the request without a window.
int32_t OpenModelessSheet(std::unique_ptr<SDKSheetParamsC> owned, HWND parent, const char* caption,
                          const char* pageList, SDKModelessDlgRequest* request) {
  SDKSheetParamsC& params = *owned;
  SDKDriverBaseC* driver = params.m_Driver;
  const HWND dialogWindow = driver->GetDialogWindow();
  params.m_Modeless = true;
  params.m_Request = request;
  if (request) request->window = nullptr;
  driver->SetDialogFlags(params.m_Options);
  driver->UseControlClasses();
  params.m_HoldsClasses = true;
  g_SheetState.params = &params;
  g_SheetState.openHookRan = false;
  if (!(params.m_Options & kSDKDialogKeepsTags)) {
    driver->TagSaveValue(0);
    params.m_SavedTagLevels = 1;
  }
  const std::string shown = SDKFormatSheetCaption(driver, caption);
  const PROPSHEETHEADERA header = BuildSheet(params, parent, pageList, shown);
  INT_PTR answer = -1;
  try {
    answer = PropertySheetA(&header);
  } catch (...) {
    answer = -1;
  }
  driver->SetDialogWindow(dialogWindow);
  HWND sheet = answer > 0 ? reinterpret_cast<HWND>(answer) : nullptr;
  if (!sheet || !IsWindow(sheet)) {
    EndModelessSheet(params, true);
    if (params.m_HoldsClasses) driver->ReleaseControlClasses();
    g_SheetState.params = nullptr;
    g_SheetState.defaultButton = g_SheetState.copyButton = nullptr;
    return ZIZ_ERR_CANCEL;
  }
  params.m_Sheet = sheet;
  if (request) request->window = sheet;
  owned.release();  // the sheet's window frees it
  return 0;
}

}  // namespace

void SDKCloseModelessSheet(SDKDriverBaseC* driver, bool forget) {
  SDKSheetParamsC* p = g_SheetState.params;
  if (!p || !p->m_Modeless || p->m_Driver != driver) return;
  HWND sheet = p->m_Sheet;
  if (forget) {
    if (p->m_Request && p->m_Request->window == sheet) p->m_Request->window = nullptr;
    p->m_Forgotten = true;
  }
  if (sheet && IsWindow(sheet)) {
    DestroyWindow(sheet);
  } else {
    FreeModelessSheet(sheet);
  }
}

int32_t DoPropertySheet(SDKDriverBaseC* driver, HWND parent, const char* caption, const char* pageList,
                        uint32_t options, bool modeless, SDKModelessDlgRequest* request) {
  if (!driver || !pageList || !*pageList) IsisThrow(ERR_BAD_ARGUMENT);
  // One modeless sheet at a time: the open one ends first, keeping its values. A modal sheet (a
  // page's push button may open one) keeps it aside until it ends.
  if (modeless && g_SheetState.params && g_SheetState.params->m_Modeless) {
    SDKCloseModelessSheet(g_SheetState.params->m_Driver, false);
  }
  auto owned = std::make_unique<SDKSheetParamsC>();
  SDKSheetParamsC& params = *owned;
  params.m_Driver = driver;
  params.m_Name = pageList;
  params.m_Options = options;
  SDKSetCurrentDriver(driver);
  CSheetLayout::Instance().Prepare();
  if (SheetShiftCtrlPressed()) driver->SetTagNameDisplay();
  if (modeless) return OpenModelessSheet(std::move(owned), parent, caption, pageList, request);
  const bool keepsTags = (options & kSDKDialogKeepsTags) != 0;
  int32_t result = 0;
  {
    SheetRunScope scope{driver, driver->GetDialogFlags(), driver->GetDialogWindow(), g_SheetState};
    driver->SetDialogFlags(options);
    driver->UseControlClasses();
    g_SheetState.params = &params;
    g_SheetState.openHookRan = false;
    g_SheetState.defaultButton = g_SheetState.copyButton = nullptr;
    if (!keepsTags) driver->TagSaveValue(0);
    const std::string shown = SDKFormatSheetCaption(driver, caption);
    const PROPSHEETHEADERA header = BuildSheet(params, parent, pageList, shown);
    const INT_PTR answer = PropertySheetA(&header);
    // Below 1: cancelled, or the sheet could not be shown; the values are taken back either way.
    result = answer < 1 ? ZIZ_ERR_CANCEL : 0;
    if (result == ZIZ_ERR_CANCEL) {
      if (!keepsTags) driver->TagRestoreValue(0);
      if (!(options & kSDKDialogKeepsCancel)) result = 0;
      driver->UpdateDialogs(1);
    } else if (!keepsTags) {
      driver->TagFlushValue(0);
    }
  }
  return result;
}
