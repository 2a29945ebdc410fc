// The gamma dialog: one curve per channel, drawn freely with the mouse or following a factor.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "makerlibs/derizi/DialogIds.h"
#include "makerlibs/derizi/DialogSupport.h"
#include "makerlibs/derizi/Dialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiTrace.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ComboBox.h"
#include "platform/ui/controls/Static.h"
#include "platform/ui/controls/Trackbar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;
using namespace derizi;

namespace {

// Lets the user shape one level table per channel, drawn by hand or computed from a factor, and
// hands the result back on OK. ShowGammaDialogA checks the caller's record, copies it into a
// GammaState and runs the dialog on that copy. The dialog keeps the state's pointer in DWLP_USER,
// where GammaProc finds it for the controls and CurveProc for the mouse and painting. Level
// supplies the curve for the screen as well as for the tables written back, so the two agree.
constexpr const char* kCurveClass = "DeriziCurve";
constexpr uint32_t kMostChannels = 8;
constexpr uint32_t kFewestEntries = 2;
constexpr uint32_t kMostEntries = 4096;
constexpr int32_t kMostLevel = 65535;
constexpr float kMostFactor = 100.0f;
constexpr size_t kLongestName = 255;
constexpr int kTenths = 10;
constexpr COLORREF kGrid = RGB(192, 192, 192);
constexpr COLORREF kFaint = RGB(224, 224, 224);
constexpr COLORREF kGammaOff = RGB(128, 128, 128);

struct Channel {
  std::string name;
  // Holds `entries` levels, each within 0..largestLevel; Level and DrawCurve rely on that without
  // checking.
  std::vector<int32_t> table;  // as drawn
  // A multiple of 0.1: 2.2 is stored as 2.2, not as 22.
  double factor = 1.0;         // in tenths
  bool free = false;
  COLORREF colour = 0;
};

// Working copy for one run of the dialog; cancelling simply drops it. services still points at the
// caller's own structure, which must stay in place until the dialog closes.
struct GammaState {
  const DeriziServices* services = nullptr;
  uint32_t entries = 0;
  int32_t largestLevel = 0;
  // Slider positions, ten times the factor: 0.2 to 5.0 gives 2 to 50. The minimum is at least 1,
  // since Level divides by the factor.
  int tenthsMinimum = 0, tenthsMaximum = 0;
  std::vector<Channel> channels;
  size_t selected = 0;
  bool gammaOn = false;
  bool longForm = false;
  bool document = false;
  std::string factorFormat;
  // The mouse's last table point while drawing.
  bool drawing = false;
  int32_t lastIndex = 0, lastLevel = 0;
};

// Halves go up: 2.25 becomes floor(23.0) / 10 = 2.3.
double Tenths(double factor) { return std::floor(factor * kTenths + 0.5) / kTenths; }

// The size comes before the other fields because it tells which form the record has, and pointers
// are tested before anything is read through them. Levels and factors inside the arrays are not
// judged here but clamped while they are copied.
bool ValidRecord(const DeriziGammaDialog* d) {
  if (!d || (d->size != sizeof(DeriziGammaDialog) && d->size != kDeriziGammaShortSize)) return false;
  if (!d->services || d->services->size != sizeof(DeriziServices)) return false;
  if (d->channelCount < 1 || d->channelCount > kMostChannels) return false;
  if (d->entries < kFewestEntries || d->entries > kMostEntries) return false;
  if (d->largestLevel < 1 || d->largestLevel > kMostLevel) return false;
  // Comparisons with NaN are false, so the range tests alone would let it pass.
  if (!std::isfinite(d->smallestFactor) || !std::isfinite(d->largestFactor) || d->smallestFactor <= 0.0f ||
      d->smallestFactor > d->largestFactor || d->largestFactor > kMostFactor) {
    return false;
  }
  if (!d->channelNames || !d->tables || !d->factors || !d->freeCurve || !d->colours) return false;
  for (uint32_t i = 0; i < d->channelCount; ++i) {
    if (!d->channelNames[i] || !d->tables[i]) return false;
  }
  return true;
}

// What a channel's curve is: its table when free, else the factor's curve.
int32_t Level(const GammaState& s, const Channel& c, uint32_t i) {
  if (c.free) return c.table[i];
  // Dividing by entries keeps x below 1. With 256 entries, largestLevel 255 and factor 2, entry 64
  // has x = 0.25, its square root 0.5 and level 256 * 0.5 = 128; with factor 1 each entry gets its
  // own index.
  const double x = double(i) / s.entries;
  const double level = std::floor((s.largestLevel + 1) * std::pow(x, 1.0 / c.factor));
  return static_cast<int32_t>(std::min<double>(level, s.largestLevel));
}

GammaState* StateOf(HWND dialog) { return reinterpret_cast<GammaState*>(GetWindowLongPtrA(dialog, DWLP_USER)); }

void ShowFactor(HWND dialog, const GammaState& s) {
  const Channel& c = s.channels[s.selected];
  char text[64];
  std::snprintf(text, sizeof text, s.factorFormat.c_str(), c.factor);
  SetDlgItemTextA(dialog, kFactorValueId, text);
  SendDlgItemMessageA(dialog, kFactorId, TBM_SETPOS, TRUE_, LPARAM(std::lround(c.factor * kTenths)));
  EnableWindow(GetDlgItem(dialog, kFactorId), c.free ? FALSE_ : TRUE_);
}

void ShowChannel(HWND dialog, GammaState& s) {
  CheckDlgButton(dialog, kFreeCurveId, s.channels[s.selected].free ? BST_CHECKED : BST_UNCHECKED);
  ShowFactor(dialog, s);
  InvalidateRect(GetDlgItem(dialog, kCurveId), nullptr, TRUE_);
}

void DrawCurve(HDC dc, const GammaState& s, const Channel& c, const RECT& area, COLORREF colour, int width) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  const LONG w = area.right - area.left, h = area.bottom - area.top;
  std::vector<POINT> points(s.entries);
  for (uint32_t i = 0; i < s.entries; ++i) {
    // The first entry lands on the left edge, the last on the last column, and y is turned over so
    // that level 0 is the bottom row. ValidRecord's minimum of 2 entries and level 1 keeps both
    // divisors above 0.
    points[i] = {area.left + LONG(int64_t(i) * (w - 1) / (s.entries - 1)),
                 area.bottom - 1 - LONG(int64_t(Level(s, c, i)) * (h - 1) / s.largestLevel)};
  }
  Polyline(dc, points.data(), int(points.size()));
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Grid, faint curves and selected curve are drawn in that order, so that the selected one ends on
// top.
void PaintCurves(HWND window, const GammaState& s) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client{};
  GetClientRect(window, &client);
  FillRect(dc, &client, HBRUSH(GetStockObject(WHITE_BRUSH)));
  HPEN grid = CreatePen(PS_SOLID, 1, kGrid);
  HGDIOBJ old = SelectObject(dc, grid);
  for (int k = 1; k < 4; ++k) {
    const LONG x = client.right * k / 4, y = client.bottom * k / 4;
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, client.bottom);
    MoveToEx(dc, 0, y, nullptr);
    LineTo(dc, client.right, y);
  }
  SelectObject(dc, old);
  DeleteObject(grid);
  if (s.services->flags & kDeriziOtherCurves) {
    for (size_t i = 0; i < s.channels.size(); ++i) {
      if (i != s.selected) DrawCurve(dc, s, s.channels[i], client, kFaint, 1);
    }
  }
  const Channel& c = s.channels[s.selected];
  // A white channel (gray) is drawn black on the white ground.
  const COLORREF colour = !s.gammaOn ? kGammaOff : (c.colour & 0xFFFFFF) == 0xFFFFFF ? RGB(0, 0, 0) : c.colour;
  DrawCurve(dc, s, c, client, colour, 2);
  EndPaint(window, &paint);
}

// A point of the curve's client area as a table index and level.
void ToTable(const GammaState& s, const RECT& client, int x, int y, int32_t& index, int32_t& level) {
  // At least 2, so that h - 1 is never 0.
  const int w = std::max<int>(client.right, 2), h = std::max<int>(client.bottom, 2);
  // A captured mouse reports points outside the window, even negative ones, so both results are
  // clamped. With 256 entries over 128 pixels, x = 64 gives entry 128; y = 0 gives largestLevel
  // and y = h - 1 gives 0.
  index = std::clamp(int32_t(int64_t(x) * s.entries / w), 0, int32_t(s.entries) - 1);
  level = std::clamp(int32_t(int64_t(h - 1 - y) * s.largestLevel / (h - 1)), 0, s.largestLevel);
}

// The entries from the last point to this one, on the straight line between them.
void DrawTo(GammaState& s, int32_t index, int32_t level) {
  Channel& c = s.channels[s.selected];
  // The first point of a stroke is its own start, so it sets a single entry.
  const int32_t from = s.drawing ? s.lastIndex : index, fromLevel = s.drawing ? s.lastLevel : level;
  const int32_t lo = std::min(from, index), hi = std::max(from, index);
  for (int32_t i = lo; i <= hi; ++i) {
    // Fast mouse moves skip entries, and this fills them. From entry 10 at level 100 to entry 14
    // at 120, entry 12 gets 100 + 20 * 2 / 4 = 110. Leftward strokes work too, as both differences
    // of indices are then negative. A vertical move takes the new level and avoids dividing by 0.
    c.table[size_t(i)] = hi == lo ? level : fromLevel + (level - fromLevel) * (i - from) / (index - from);
  }
  s.drawing = true;
  s.lastIndex = index, s.lastLevel = level;
}

// The factor whose curve passes through the point (x = index / entries, y = level / (largest + 1)).
void FactorFrom(HWND dialog, GammaState& s, int32_t index, int32_t level) {
  // The logarithm of 0 is not finite, so entry 0 and level 0 leave the factor as it was.
  if (index <= 0 || level <= 0) return;
  const double x = double(index) / s.entries, y = double(level) / (s.largestLevel + 1);
  if (x >= 1.0 || y >= 1.0) return;
  // Level's formula solved for the factor: y = x^(1 / factor) gives log(x) / log(y). Entry 64 of
  // 256 at level 128, with largestLevel 255, has x = 0.25 and y = 0.5, hence 2.0.
  const double factor = Tenths(std::log(x) / std::log(y));
  s.channels[s.selected].factor = std::clamp(factor, double(s.tenthsMinimum) / kTenths, double(s.tenthsMaximum) / kTenths);
  ShowFactor(dialog, s);
}

LRESULT CurveProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND dialog = GetParent(window);
  GammaState* s = StateOf(dialog);
  // The control can get messages before WM_INITDIALOG has stored the state in its parent.
  if (!s) return DefWindowProcA(window, message, wParam, lParam);
  RECT client{};
  GetClientRect(window, &client);
  switch (message) {
    case WM_PAINT:
      PaintCurves(window, *s);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE: {
      if (message == WM_MOUSEMOVE && GetCapture() != window) return 0;
      if (message == WM_LBUTTONDOWN) {
        SetCapture(window);
        // Starts a stroke afresh even if the last one never saw its button-up; otherwise a line
        // would join the two.
        s->drawing = false;
      }
      int32_t index = 0, level = 0;
      ToTable(*s, client, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), index, level);
      if (s->channels[s->selected].free) {
        DrawTo(*s, index, level);
      } else {
        FactorFrom(dialog, *s, index, level);
      }
      InvalidateRect(window, nullptr, TRUE_);
      return 0;
    }
    case WM_LBUTTONUP:
      s->drawing = false;
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

INT_PTR GammaProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before the controls are filled, because CurveProc looks the state up here when it has
    // to paint.
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    GammaState& s = *reinterpret_cast<GammaState*>(lParam);
    // Added in channel order, so that the combo box index is the index into channels.
    for (const Channel& c : s.channels) SendDlgItemMessageA(dialog, kChannelId, CB_ADDSTRING, 0, LPARAM(c.name.c_str()));
    SendDlgItemMessageA(dialog, kChannelId, CB_SETCURSEL, 0, 0);
    SendDlgItemMessageA(dialog, kFactorId, TBM_SETRANGEMIN, FALSE_, s.tenthsMinimum);
    SendDlgItemMessageA(dialog, kFactorId, TBM_SETRANGEMAX, FALSE_, s.tenthsMaximum);
    CheckDlgButton(dialog, kGammaOnId, s.gammaOn ? BST_CHECKED : BST_UNCHECKED);
    if (s.longForm) CheckDlgButton(dialog, kDocumentId, s.document ? BST_CHECKED : BST_UNCHECKED);
    ShowChannel(dialog, s);
    // Comes last, so that the caller's callback finds the controls filled in.
    if (s.services->init) s.services->init(dialog, WM_INITDIALOG, wParam, lParam);
    return TRUE_;
  }
  GammaState* s = StateOf(dialog);
  if (!s) return FALSE_;
  switch (message) {
    case WM_HSCROLL:
      if (HWND(lParam) != GetDlgItem(dialog, kFactorId)) return FALSE_;
      s->channels[s->selected].factor = double(SendDlgItemMessageA(dialog, kFactorId, TBM_GETPOS, 0, 0)) / kTenths;
      ShowFactor(dialog, *s);
      InvalidateRect(GetDlgItem(dialog, kCurveId), nullptr, TRUE_);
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
  Channel& c = s->channels[s->selected];
  switch (id) {
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, id);
      return TRUE_;
    case IDHELP:
      CallHelp(*s->services, dialog);
      return TRUE_;
    case kChannelId:
      if (HIWORD(wParam) != CBN_SELCHANGE) return FALSE_;
      if (const LRESULT i = SendDlgItemMessageA(dialog, kChannelId, CB_GETCURSEL, 0, 0); i >= 0 && size_t(i) < s->channels.size()) {
        s->selected = size_t(i);
        ShowChannel(dialog, *s);
      }
      return TRUE_;
    case kFreeCurveId: {
      const bool free = IsDlgButtonChecked(dialog, kFreeCurveId) == BST_CHECKED;
      // Drawing starts from the curve that was shown.
      if (free && !c.free) {
        for (uint32_t i = 0; i < s->entries; ++i) c.table[i] = Level(*s, c, i);
      }
      // Set after the copy: with free already true, Level would return the old table instead of
      // the factor's curve. Clearing the box leaves the table alone, but ticking it again
      // overwrites it.
      c.free = free;
      ShowChannel(dialog, *s);
      return TRUE_;
    }
    case kGammaOnId:
      s->gammaOn = IsDlgButtonChecked(dialog, kGammaOnId) == BST_CHECKED;
      InvalidateRect(GetDlgItem(dialog, kCurveId), nullptr, TRUE_);
      return TRUE_;
    case kDocumentId:
      s->document = IsDlgButtonChecked(dialog, kDocumentId) == BST_CHECKED;
      return TRUE_;
    case kResetId:
      // A straight line from 0 to largestLevel. The free flag is kept, so a free channel stays
      // free; a factor range without 1.0, such as 2.0 to 5.0, resets to its nearer end, 2.0.
      for (uint32_t i = 0; i < s->entries; ++i) c.table[i] = int32_t(int64_t(i) * s->largestLevel / (s->entries - 1));
      c.factor = std::clamp(1.0, double(s->tenthsMinimum) / kTenths, double(s->tenthsMaximum) / kTenths);
      ShowChannel(dialog, *s);
      return TRUE_;
    default:
      return FALSE_;
  }
}

DialogTemplate GammaTemplate(const GammaState& s, const std::string& caption) {
  const DeriziServices& v = *s.services;
  const bool help = (v.flags & kDeriziHelpButton) && v.help;
  DialogTemplate d;
  d.caption = caption;
  d.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_3DLOOK | DS_CENTER;
  d.rect = {0, 0, 256, 186};
  d.items.push_back(Item(v, kAtomStatic, IDC_STATIC, SS_LEFT, "&Channel:", {7, 9, 40, 8}));
  d.items.push_back(Item(v, kAtomComboBox, kChannelId, WS_TABSTOP | WS_GROUP | WS_VSCROLL | CBS_DROPDOWNLIST, nullptr,
                         {50, 7, 130, 80}));
  d.items.push_back(Item(v, kCurveClass, kCurveId, WS_BORDER, nullptr, {7, 26, 130, 130}));
  // The right-hand column closes up when rows are left out: with all of them Reset sits at 110,
  // with only the gamma box above it at 44.
  LONG y = 28;
  if (v.flags & kDeriziFreeCurve) {
    d.items.push_back(Item(v, kAtomButton, kFreeCurveId, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, "&Free curve",
                           {145, y, 104, 10}));
    y += 16;
  }
  if (v.flags & kDeriziFactorRow) {
    d.items.push_back(Item(v, kAtomStatic, IDC_STATIC, SS_LEFT, "F&actor:", {145, y, 40, 8}));
    d.items.push_back(Item(v, kAtomStatic, kFactorValueId, SS_RIGHT, "", {205, y, 44, 8}));
    d.items.push_back(Item(v, TRACKBAR_CLASSA, kFactorId, WS_TABSTOP | WS_GROUP, nullptr, {145, y + 10, 104, 16}));
    y += 34;
  }
  d.items.push_back(Item(v, kAtomButton, kGammaOnId, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, "&Gamma correction",
                         {145, y, 104, 10}));
  y += 16;
  if (s.longForm) {
    d.items.push_back(Item(v, kAtomButton, kDocumentId, WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, "&Text document",
                           {145, y, 104, 10}));
    y += 16;
  }
  d.items.push_back(Item(v, kAtomButton, kResetId, WS_TABSTOP | WS_GROUP, "&Reset", {145, y, 50, 14}));
  derizi::AddButtonRow(d, v, help ? 89 : 144, 164, help);
  return d;
}

}  // namespace

// The record is written only after RunDialog answers kDeriziOk, so a cancelled dialog leaves it
// untouched. Exceptions end here as kDeriziNoDialog, because they must not pass through the C
// interface.
DERIZI_EXPORT uint32_t ShowGammaDialogA(HWND owner, DeriziGammaDialog* record, const char* fontFace,
                                        int32_t fontPoints) {
  try {
    if (!ValidRecord(record)) return kDeriziBadParameter;
    const DeriziServices& services = *record->services;
    GammaState s;
    s.services = &services;
    s.entries = record->entries;
    s.largestLevel = record->largestLevel;
    // A smallest factor of 0.04 rounds to 0 tenths and is raised to 1; the maximum is then held at
    // or above it, so that the range is never upside down.
    s.tenthsMinimum = std::max(1, int(std::lround(record->smallestFactor * kTenths)));
    s.tenthsMaximum = std::max(s.tenthsMinimum, int(std::lround(record->largestFactor * kTenths)));
    s.gammaOn = record->gammaOn != 0;
    // The short form ends before the last field: it is not there to read.
    s.longForm = record->size == sizeof(DeriziGammaDialog);
    s.document = s.longForm && record->documentMode != 0;
    s.factorFormat = derizi::TranslateFormat(services, "%3.1f");
    for (uint32_t i = 0; i < record->channelCount; ++i) {
      Channel c;
      c.name.assign(record->channelNames[i], strnlen(record->channelNames[i], kLongestName));
      c.table.assign(record->tables[i], record->tables[i] + s.entries);
      for (int32_t& level : c.table) level = std::clamp(level, 0, s.largestLevel);
      // NaN would pass through the clamp below, so a factor that is not finite starts at 1.0.
      const float factor = std::isfinite(record->factors[i]) ? record->factors[i] : 1.0f;
      c.factor = std::clamp(Tenths(factor), double(s.tenthsMinimum) / kTenths, double(s.tenthsMaximum) / kTenths);
      c.free = record->freeCurve[i] != 0;
      c.colour = record->colours[i];
      s.channels.push_back(std::move(c));
    }

    const std::string caption = services.title ? services.title : derizi::Translate(services, "Gamma Settings");
    // The template names this class for the curve, so it is registered before the dialog is run.
    derizi::RegisterControlClass(kCurveClass, CurveProc);
    DialogTemplate d = GammaTemplate(s, caption);
    const uint32_t answer = derizi::RunDialog(d, caption, fontFace, fontPoints, owner, GammaProc, &s);
    if (answer != kDeriziOk) return answer;
    for (uint32_t i = 0; i < record->channelCount; ++i) {
      const Channel& c = s.channels[i];
      // A channel that follows its factor gets the computed curve, so its incoming table is
      // replaced even if the user changed nothing.
      for (uint32_t e = 0; e < s.entries; ++e) record->tables[i][e] = Level(s, c, e);
      record->factors[i] = static_cast<float>(c.factor);
      record->freeCurve[i] = c.free ? 1 : 0;
    }
    record->gammaOn = s.gammaOn ? 1 : 0;
    if (s.longForm) record->documentMode = s.document ? 1 : 0;
    return kDeriziOk;
  } catch (...) {
    return kDeriziNoDialog;
  }
}
