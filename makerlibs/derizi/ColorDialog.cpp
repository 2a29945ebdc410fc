// The colour dialog: a palette of hues from pale to dark, the colour's red, green and blue, and
// the hue tolerance in degrees.

#include <algorithm>
#include <cstdio>
#include <string>

#include "makerlibs/derizi/ColorConversion.h"
#include "makerlibs/derizi/DialogIds.h"
#include "makerlibs/derizi/DialogSupport.h"
#include "makerlibs/derizi/Dialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Edit.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;
using namespace derizi;

namespace {

constexpr const char* kPaletteClass = "DeriziPalette";
constexpr uint32_t kMostHues = 36;
constexpr uint32_t kMostRows = 4;
constexpr int32_t kFull = 255;
constexpr int32_t kDegrees = 360;

// What the dialog edits. It lives on the stack of ShowColorDialogA for as long as the modal dialog
// runs; ColorProc and PaletteProc work on it through the pointer kept in DWLP_USER, and the
// caller's parameters are written from it after OK.
struct ColorState {
  const DeriziServices* services = nullptr;
  uint32_t hues = 0, paleRows = 0, darkRows = 0;
  uint32_t colour = 0;
  int32_t range = 0, rangeMinimum = 0, rangeMaximum = 0;
  std::string rangeFormat;
  // Set while ShowColour fills the three edits, so that their change notices are not taken for
  // typing.
  bool settingEdits = false;
};

// The sizes must match this library's structures exactly. The lower bounds on hues and rows keep
// the divisors in SwatchColour and SwatchRect above zero, and the ordered range is what std::clamp
// requires later.
bool ValidParams(const DeriziColorParams* p) {
  if (!p || p->size != sizeof(DeriziColorParams)) return false;
  if (!p->services || p->services->size != sizeof(DeriziServices)) return false;
  if (p->hues < 1 || p->hues > kMostHues) return false;
  if (p->paleRows < 1 || p->paleRows > kMostRows || p->darkRows < 1 || p->darkRows > kMostRows) return false;
  return p->rangeMinimum <= p->rangeMaximum;
}

// The last pale row, at full saturation and full value, is also the first of the dark rows and is
// counted once: 3 pale and 3 dark rows make 5.
uint32_t Rows(const ColorState& s) { return s.paleRows + s.darkRows - 1; }

// Pale rows gain saturation at full value; the dark rows that follow lose value at full saturation.
uint32_t SwatchColour(const ColorState& s, uint32_t column, uint32_t row) {
  const int32_t hue = static_cast<int32_t>(column * kDegrees / s.hues);
  if (row < s.paleRows) return ColorHSVtoRGB(hue, static_cast<int32_t>(kFull * (row + 1) / s.paleRows), kFull);
  // Starts at 1 below the shared row. With 3 pale and 3 dark rows, rows 0 to 2 have saturation 85,
  // 170 and 255, and rows 3 and 4 have value 170 and 85; no row reaches black.
  const uint32_t darker = row - (s.paleRows - 1);
  return ColorHSVtoRGB(hue, kFull, static_cast<int32_t>(kFull * (s.darkRows - darker) / s.darkRows));
}

RECT SwatchRect(const ColorState& s, const RECT& client, uint32_t column, uint32_t row) {
  const LONG w = client.right, h = client.bottom;
  // Each edge is computed from the full width or height, so neighbours share it and rounding
  // leaves no gaps. At 250 pixels and 36 hues the first swatches span 0 to 6 and 6 to 13.
  return {LONG(w * column / s.hues), LONG(h * row / Rows(s)), LONG(w * (column + 1) / s.hues),
          LONG(h * (row + 1) / Rows(s))};
}

// Null until WM_INITDIALOG has stored the pointer; both window procedures test for that.
ColorState* StateOf(HWND dialog) { return reinterpret_cast<ColorState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

void ShowColour(HWND dialog, ColorState& s) {
  // Writing an edit raises EN_CHANGE at once. Without the flag, the notice from the red box would
  // rebuild the colour from the new red and the old green and blue, and the remaining boxes would
  // then show the wrong values.
  s.settingEdits = true;
  SetDlgItemInt(dialog, kRedId, s.colour & 0xFF, FALSE_);
  SetDlgItemInt(dialog, kGreenId, (s.colour >> 8) & 0xFF, FALSE_);
  SetDlgItemInt(dialog, kBlueId, (s.colour >> 16) & 0xFF, FALSE_);
  s.settingEdits = false;
  InvalidateRect(GetDlgItem(dialog, kSampleId), nullptr, TRUE_);
  InvalidateRect(GetDlgItem(dialog, kPaletteId), nullptr, TRUE_);
}

void ShowRange(HWND dialog, const ColorState& s) {
  char text[64];
  // The format has passed TranslateFormat against "%d", so it takes exactly this one integer.
  // Longer text is cut to fit the buffer.
  std::snprintf(text, sizeof text, s.rangeFormat.c_str(), s.range);
  SetDlgItemTextA(dialog, kRangeValueId, text);
}

LRESULT PaletteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  ColorState* s = StateOf(GetParent(window));
  // The palette is created before the dialog gets WM_INITDIALOG, so its first messages arrive
  // without a state.
  if (!s) return DefWindowProcA(window, message, wParam, lParam);
  RECT client{};
  GetClientRect(window, &client);
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      for (uint32_t row = 0; row < Rows(*s); ++row) {
        for (uint32_t column = 0; column < s->hues; ++column) {
          const uint32_t colour = SwatchColour(*s, column, row);
          RECT r = SwatchRect(*s, client, column, row);
          HBRUSH brush = CreateSolidBrush(colour);
          FillRect(dc, &r, brush);
          // The brush belongs to this loop and must go with each swatch, or every repaint would
          // use up GDI objects; the stock brushes below are not deleted.
          DeleteObject(brush);
          // The match is exact, so a typed colour that equals no swatch leaves the palette
          // unmarked. The black frame with a white one inside shows on both pale and dark
          // swatches.
          if (colour == s->colour) {
            FrameRect(dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH)));
            InflateRect(&r, -1, -1);
            FrameRect(dc, &r, HBRUSH(GetStockObject(WHITE_BRUSH)));
          }
        }
      }
      EndPaint(window, &paint);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
      // Keeps the column and row below in range, and also returns for an empty client area before
      // anything is divided by its size.
      if (x < 0 || y < 0 || x >= client.right || y >= client.bottom) return 0;
      s->colour = SwatchColour(*s, uint32_t(x) * s->hues / uint32_t(client.right),
                               uint32_t(y) * Rows(*s) / uint32_t(client.bottom));
      ShowColour(GetParent(window), *s);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

INT_PTR ColorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before the controls are filled, since the messages this causes look the state up
    // through StateOf.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    ColorState& s = *reinterpret_cast<ColorState*>(lParam);
    // Three digits still allow 999, so the value is limited again when it is read.
    for (int id : {kRedId, kGreenId, kBlueId}) SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 3, 0);
    SendDlgItemMessageA(dialog, kRangeId, TBM_SETRANGEMIN, FALSE_, s.rangeMinimum);
    SendDlgItemMessageA(dialog, kRangeId, TBM_SETRANGEMAX, FALSE_, s.rangeMaximum);
    SendDlgItemMessageA(dialog, kRangeId, TBM_SETPOS, TRUE_, s.range);
    ShowColour(dialog, s);
    ShowRange(dialog, s);
    // The caller's hook comes last and finds the controls already filled.
    if (s.services->init) s.services->init(dialog, WM_INITDIALOG, wParam, lParam);
    return TRUE_;
  }
  ColorState* s = StateOf(dialog);
  if (!s) return FALSE_;
  switch (message) {
    case WM_DRAWITEM: {
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (draw->CtlID != UINT(kSampleId)) return FALSE_;
      RECT r = draw->rcItem;
      // BF_ADJUST shrinks the rectangle to the inside of the edge, so the fill does not paint over
      // it.
      DrawEdge(draw->hDC, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
      HBRUSH brush = CreateSolidBrush(s->colour);
      FillRect(draw->hDC, &r, brush);
      DeleteObject(brush);
      // A dialog procedure hands a message's result back through DWLP_MSGRESULT; its own return
      // value says that the message was handled.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, TRUE_);
      return TRUE_;
    }
    case WM_HSCROLL:
      if (HWND(lParam) != GetDlgItem(dialog, kRangeId)) return FALSE_;
      // Asked of the trackbar, because the message itself carries a position for thumb movements
      // only.
      s->range = static_cast<int32_t>(SendDlgItemMessageA(dialog, kRangeId, TBM_GETPOS, 0, 0));
      ShowRange(dialog, *s);
      return TRUE_;
    case WM_HELP:
      CallHelp(*s->services, dialog);
      return TRUE_;
    case WM_COMMAND:
      break;
    default:
      return FALSE_;
  }
  const int id = LOWORD(wParam);
  if (id == IDOK || id == IDCANCEL) {
    // The id becomes the result of the modal call, which RunDialog turns into the answer.
    EndDialog(dialog, id);
  } else if (id == IDHELP) {
    CallHelp(*s->services, dialog);
  } else if ((id == kRedId || id == kGreenId || id == kBlueId) && HIWORD(wParam) == EN_CHANGE) {
    if (s->settingEdits) return TRUE_;
    // An empty box reads as 0, so a box cleared while typing counts as no share of that component.
    const UINT r = GetDlgItemInt(dialog, kRedId, nullptr, FALSE_), g = GetDlgItemInt(dialog, kGreenId, nullptr, FALSE_),
               b = GetDlgItemInt(dialog, kBlueId, nullptr, FALSE_);
    // Values above 255 are held there: 300 counts as 255. The edit keeps the text as typed, since
    // rewriting it would disturb the user's input.
    s->colour = std::min(r, 255u) | std::min(g, 255u) << 8 | std::min(b, 255u) << 16;
    InvalidateRect(GetDlgItem(dialog, kSampleId), nullptr, TRUE_);
    InvalidateRect(GetDlgItem(dialog, kPaletteId), nullptr, TRUE_);
  } else {
    return FALSE_;
  }
  return TRUE_;
}

DialogTemplate ColorTemplate(const ColorState& s, const std::string& caption, bool help) {
  const DeriziServices& v = *s.services;
  DialogTemplate d;
  d.caption = caption;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_CENTER;
  d.rect = {0, 0, 250, 148};
  d.items.push_back(Item(v, kPaletteClass, kPaletteId, WS_BORDER, nullptr, {7, 7, 236, 50}));
  const char* labels[3] = {"&Red:", "&Green:", "Bl&ue:"};
  const int ids[3] = {kRedId, kGreenId, kBlueId};
  for (int i = 0; i < 3; ++i) {
    // Each label and edit pair takes 56 units: the labels start at 7, 63 and 119 and the last edit
    // ends at 168, short of the sample at 176.
    const LONG x = 7 + i * 56;
    // The label must come directly before its edit, since its mnemonic moves the focus to the next
    // control that can take it.
    d.items.push_back(Item(v, kAtomStatic, IDC_STATIC, SS_LEFT, labels[i], {x, 66, 24, 8}));
    d.items.push_back(Item(v, kAtomEdit, ids[i], WS_TABSTOP | WS_BORDER | WS_GROUP | ES_NUMBER, "", {x + 25, 64, 24, 12}));
  }
  d.items.push_back(Item(v, kAtomStatic, kSampleId, SS_OWNERDRAW, "", {176, 62, 67, 16}));
  d.items.push_back(Item(v, kAtomStatic, IDC_STATIC, SS_LEFT, "Ran&ge (degrees):", {7, 89, 62, 8}));
  d.items.push_back(Item(v, TRACKBAR_CLASSA, kRangeId, WS_TABSTOP | WS_GROUP, nullptr, {70, 86, 140, 16}));
  d.items.push_back(Item(v, kAtomStatic, kRangeValueId, SS_RIGHT, "", {212, 89, 31, 8}));
  // The start depends on the number of buttons, so that the row ends at 243 like the palette: 83 +
  // 160 with help, 138 + 105 without.
  derizi::AddButtonRow(d, v, help ? 83 : 138, 126, help);
  return d;
}

}  // namespace

DERIZI_EXPORT uint32_t ShowColorDialogA(HWND /*owner*/, HWND parent, DeriziColorParams* params, const char* fontFace,
                                        int32_t fontPoints) {
  try {
    if (!ValidParams(params)) return kDeriziBadParameter;
    const DeriziServices& services = *params->services;
    ColorState s;
    s.services = &services;
    s.hues = params->hues, s.paleRows = params->paleRows, s.darkRows = params->darkRows;
    // Swatch colours have a zero top byte; one left set here would keep the palette from marking a
    // match.
    s.colour = params->colour & 0x00FFFFFF;
    s.rangeMinimum = params->rangeMinimum, s.rangeMaximum = params->rangeMaximum;
    s.range = std::clamp(params->range, s.rangeMinimum, s.rangeMaximum);
    s.rangeFormat = derizi::TranslateFormat(services, "%d");

    const std::string caption = services.title ? services.title : derizi::Translate(services, "Color Settings");
    derizi::RegisterControlClass(kPaletteClass, PaletteProc);
    // The button needs both the flag and a callback to answer it.
    DialogTemplate d = ColorTemplate(s, caption, (services.flags & kDeriziHelpButton) && services.help);
    const uint32_t answer = derizi::RunDialog(d, caption, fontFace, fontPoints, parent, ColorProc, &s);
    // On Cancel or failure the caller's colour and range stay as they were.
    if (answer != kDeriziOk) return answer;
    params->colour = s.colour;
    params->range = s.range;
    return kDeriziOk;
  } catch (...) {
    return kDeriziNoDialog;
  }
}
