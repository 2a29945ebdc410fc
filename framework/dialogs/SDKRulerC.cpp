// The preview's rulers: tick tables per unit, the scheme that fits the scale, numbers and the
// exclusive-or markers.
#include "framework/dialogs/SDKRulerC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/ui/Window.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// A scheme: sub-units per unit and the tick steps in sub-units, largest (the labelled one) first,
// each with its tick length in pixels.
struct TickStep {
  // A tick belongs to this step when its count of sub-units divides evenly by the step.
  int64_t step;
  int32_t length;
};
// Two rules hold for the tables below. Each step is a multiple of the last one, because Ticks
// visits only multiples of that, and the first step is a multiple of the divisor, so labels come
// out as whole units.
struct TickScheme {
  int64_t divisor;
  std::vector<TickStep> steps;
};

// From coarse to fine, per unit.
const std::vector<TickScheme>& InchSchemes() {
  // With divisor 16 a sub-unit is a sixteenth of an inch: 16 sub-units make a labelled inch, 8 a
  // half inch with an 8 pixel tick, 1 the shortest tick. With divisor 4 the first step of 40
  // labels every tenth inch.
  static const std::vector<TickScheme> table = {
      {.divisor = 1, .steps = {{1000, 16}, {500, 6}, {100, 3}}},
      {.divisor = 1, .steps = {{100, 16}, {50, 6}, {5, 3}}},
      {.divisor = 1, .steps = {{10, 16}, {5, 6}, {1, 3}}},
      {.divisor = 2, .steps = {{20, 16}, {10, 6}, {2, 4}, {1, 2}}},
      {.divisor = 4, .steps = {{40, 16}, {20, 9}, {4, 6}, {2, 4}, {1, 2}}},
      {.divisor = 8, .steps = {{8, 16}, {4, 6}, {2, 4}, {1, 2}}},
      {.divisor = 16, .steps = {{16, 16}, {8, 8}, {4, 6}, {2, 4}, {1, 2}}},
      {.divisor = 32, .steps = {{32, 16}, {16, 10}, {8, 8}, {4, 6}, {2, 4}, {1, 2}}},
      {.divisor = 64, .steps = {{64, 16}, {32, 10}, {16, 8}, {8, 6}, {4, 4}, {1, 2}}},
  };
  return table;
}

const std::vector<TickScheme>& CentimetreSchemes() {
  // With divisor 10 a sub-unit is a millimetre: a label at each centimetre, a 6 pixel tick at 5 mm
  // and a 3 pixel tick at each millimetre.
  static const std::vector<TickScheme> table = {
      {.divisor = 1, .steps = {{1000, 16}, {500, 6}, {100, 3}}},
      {.divisor = 1, .steps = {{100, 16}, {50, 6}, {10, 4}, {5, 2}}},
      {.divisor = 1, .steps = {{10, 16}, {5, 6}, {1, 3}}},
      {.divisor = 2, .steps = {{20, 16}, {10, 9}, {2, 6}, {1, 3}}},
      {.divisor = 10, .steps = {{10, 16}, {5, 6}, {1, 3}}},
      {.divisor = 20, .steps = {{20, 16}, {10, 12}, {2, 6}, {1, 3}}},
      {.divisor = 100, .steps = {{100, 16}, {50, 12}, {10, 9}, {5, 6}, {1, 3}}},
  };
  return table;
}

const std::vector<TickScheme>& PointSchemes() {
  // The steps build on 12, not 10. In the last scheme 144 sub-units make one labelled point, with
  // ticks at halves, sixths and twelfths of it.
  static const std::vector<TickScheme> table = {
      {.divisor = 12, .steps = {{110592, 16}, {13824, 6}, {1728, 3}}},
      {.divisor = 12, .steps = {{13824, 16}, {1728, 6}, {432, 3}}},
      {.divisor = 144, .steps = {{1728, 16}, {144, 6}, {72, 3}}},
      {.divisor = 12, .steps = {{1728, 16}, {864, 6}, {144, 3}}},
      {.divisor = 24, .steps = {{144, 16}, {24, 6}, {12, 3}}},
      {.divisor = 144, .steps = {{144, 16}, {72, 9}, {24, 6}, {12, 3}}},
  };
  return table;
}

const std::vector<TickScheme>& PixelSchemes() {
  // The divisor is 1 throughout, so a label is the pixel position itself.
  static const std::vector<TickScheme> table = {
      {.divisor = 1, .steps = {{100000, 16}, {50000, 6}, {10000, 3}}},
      {.divisor = 1, .steps = {{10000, 16}, {5000, 12}, {1000, 6}, {500, 3}}},
      {.divisor = 1, .steps = {{1000, 16}, {500, 12}, {100, 6}, {50, 3}}},
      {.divisor = 1, .steps = {{1000, 16}, {500, 12}, {100, 6}, {50, 3}}},
      {.divisor = 1, .steps = {{100, 16}, {50, 6}, {10, 3}}},
      {.divisor = 1, .steps = {{10, 16}, {5, 6}, {1, 3}}},
  };
  return table;
}

// The unit codes must match those in PixelsPerUnit; any other code means pixels in both.
const std::vector<TickScheme>& SchemesOf(int32_t units) {
  switch (units) {
    case 1: return InchSchemes();
    case 2: return CentimetreSchemes();
    case 3: return PointSchemes();
    default: return PixelSchemes();
  }
}

// The resolution counts per inch, so the other units are converted through inches.
constexpr double kInchesPerCentimetre = 1.0 / 2.54;
constexpr double kInchesPerPoint = 1.0 / 72.0;
// The finest spacing, in pixels, below which the ticks would merge into a gray band.
constexpr double kFinestSpacing = 2.0;
// A ruler never walks more positions than this (a scale far too small for any scheme).
constexpr double kMaxTickPositions = 100000.0;
// Ticks run back from this line towards 0: a 16 pixel tick covers 22 to 6.
constexpr int32_t kTickBase = 22;
// Pixels between two digits stacked on the vertical ruler.
constexpr int32_t kDigitGap = 3;

// A digit stands from the internal leading to the baseline; the next one starts a gap below it.
int32_t DigitStep(const TEXTMETRICA& metrics) {
  // With an ascent of 11 and an internal leading of 3, the step is 11 - 3 + 3 = 11 pixels. The
  // lower limit of 1 keeps the digits advancing whatever the font reports.
  return std::max<int32_t>(1, metrics.tmAscent - metrics.tmInternalLeading + kDigitGap);
}
constexpr COLORREF kShadeColor = 0x404040;

// The sign is not counted, and 0 has one digit.
int32_t DecimalDigits(int64_t value) {
  int32_t digits = 1;
  for (value = std::llabs(value); value >= 10; value /= 10) ++digits;
  return digits;
}

}  // namespace

// ---- Scale and ticks ----

double SDKRulerC::PixelsPerUnit(const SDKRulerScale& scale) {
  // A result of 0 stands for no scale: Ticks then returns nothing and Paint draws only the edges.
  // For example, an image 425 wide showing 2550 scan pixels at 300 per inch gives 425 / 2550 * 300
  // = 50 pixels per inch.
  if (scale.fullWidth == 0) return 0;
  const double perScanPixel = double(scale.imageWidth) / double(scale.fullWidth);
  switch (scale.units) {
    case 1: return perScanPixel * scale.resolution;
    case 2: return perScanPixel * scale.resolution * kInchesPerCentimetre;
    case 3: return perScanPixel * scale.resolution * kInchesPerPoint;
    default: return perScanPixel;
  }
}

// Tries the schemes from the last to the second and takes the first one that fits. The first
// scheme is the fallback and is not tested, so its ticks can still be too dense.
int32_t SDKRulerC::ChooseScheme(int32_t units, double pixelsPerUnit, int32_t extent) {
  const std::vector<TickScheme>& schemes = SchemesOf(units);
  if (pixelsPerUnit <= 0) return 0;
  const double along = double(extent) / pixelsPerUnit;
  // The far end carries the widest number, so its digits set the room a label needs. The bound
  // comes before the cast because converting a double beyond the range of int64_t is undefined.
  const int32_t digits = DecimalDigits(along < 9.2e18 ? int64_t(along) : INT64_MAX);
  for (int32_t k = int32_t(schemes.size()) - 1; k >= 1; --k) {
    const TickScheme& s = schemes[size_t(k)];
    const double perSub = pixelsPerUnit / double(s.divisor);
    const double label = std::trunc(perSub * double(s.steps.front().step));
    const double finest = perSub * double(s.steps.back().step);
    // A label needs 9 pixels per digit plus 2. At 50 pixels per inch and an extent of 600 the end
    // is at 12, so 20 pixels are needed; divisors 64 and 32 fail with finest ticks 0.78 and 1.56
    // pixels apart, and 16 fits with 3.125.
    if (label >= 9.0 * digits + 2 && finest >= kFinestSpacing) return k;
  }
  return 0;
}

// Origin and extent are positions along the whole ruler, while the ticks returned count from the
// origin. The negated test also turns away a scale that is not a number.
std::vector<SDKRulerTick> SDKRulerC::Ticks(int32_t units, double pixelsPerUnit, int32_t origin, int32_t extent) {
  std::vector<SDKRulerTick> ticks;
  if (!(pixelsPerUnit > 0) || extent <= origin) return ticks;
  const TickScheme& s = SchemesOf(units)[size_t(ChooseScheme(units, pixelsPerUnit, extent))];
  const double perSub = pixelsPerUnit / double(s.divisor);
  const int64_t g = s.steps.back().step;
  // Past the limit no ticks are returned at all, not a shortened list.
  if (double(extent - origin) / (perSub * double(g)) > kMaxTickPositions) return ticks;
  // Rounds the start up to a multiple of the finest step: with a step of 5 and an origin at 12.7
  // sub-units, (12 + 4) / 5 * 5 gives 15. With a step of 1 it gives 12, just before the origin,
  // which the range test in the loop drops.
  int64_t v = g * ((int64_t(std::trunc(double(origin) / perSub)) + g - 1) / g);
  // The count v and the pixel position p advance together; v decides the kind of tick and p where
  // it goes.
  for (double p = perSub * double(v); p <= double(extent); v += g, p += perSub * double(g)) {
    const int32_t x = int32_t(std::trunc(p + 0.5));
    if (x < origin || x >= extent) continue;
    // Picks the largest step that divides v. With steps 16, 8, 4, 2, 1 and divisor 16, v = 24 gets
    // the 8 tick, and v = 32 gets the longest one with the number 2. The search can stop at the
    // last step because v is a multiple of it.
    size_t k = 0;
    while (k + 1 < s.steps.size() && v % s.steps[k].step != 0) ++k;
    SDKRulerTick tick;
    tick.position = x - origin;
    tick.length = s.steps[k].length;
    tick.labelled = k == 0;
    // Positions before zero are numbered without a sign.
    tick.number = tick.labelled ? std::llabs(v) / s.divisor : 0;
    ticks.push_back(tick);
  }
  return ticks;
}

// ---- Window ----

SDKRulerC* SDKRulerC::Create(HWND parent, const RECT& rect, int id) {
  // WM_CREATE builds the ruler object while this call runs, so FromWindow finds it right after.
  // The window owns the object and deletes it when destroyed; callers must not.
  HWND w = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_BORDER, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  return w ? FromWindow(w) : nullptr;
}

SDKRulerC* SDKRulerC::FromWindow(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  char cls[32] = {};
  GetClassNameA(window, cls, sizeof cls);
  // The class is checked first because the user data of a window of another class is not a ruler
  // pointer.
  if (std::string(cls) != kClassName) return nullptr;
  return reinterpret_cast<SDKRulerC*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Adds the offset to both ends, so their difference stays the client length in pixels.
void SDKRulerC::ClientSpan(int32_t* origin, int32_t* extent) const {
  RECT c{};
  GetClientRect(m_Window, &c);
  *origin = (m_Horizontal ? c.left : c.top) + m_Offset;
  *extent = (m_Horizontal ? c.right : c.bottom) + m_Offset;
}

void SDKRulerC::Refresh() {
  if (!m_Window) return;
  int32_t origin = 0, extent = 0;
  ClientSpan(&origin, &extent);
  // Scale and span are compared with what Paint last recorded, so repeated calls with nothing new
  // cause no flicker.
  if (m_EverPainted && m_Scale == m_Painted && origin == m_Origin && extent == m_Extent) return;
  InvalidateRect(m_Window, nullptr, TRUE_);
}

// Drawn with exclusive-or, so drawing twice at the same place removes the line. Callers must
// therefore know exactly which markers are on screen. A position of -1 means none and, like one
// past the end, draws nothing.
void SDKRulerC::DrawMarker(HDC dc, int32_t position) {
  if (position < 0 || position > m_Extent - m_Origin) return;
  RECT c{};
  GetClientRect(m_Window, &c);
  const int previousMix = SetROP2(dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_DASH, 1, 0xFFFFFF);
  HGDIOBJ previousPen = SelectObject(dc, pen);
  if (m_Horizontal) {
    MoveToEx(dc, position, 0, nullptr);
    LineTo(dc, position, c.bottom - 2);
  } else {
    MoveToEx(dc, 0, position, nullptr);
    LineTo(dc, c.right - 2, position);
  }
  // The pen has to leave the device context before it can be deleted.
  SelectObject(dc, previousPen);
  DeleteObject(pen);
  SetROP2(dc, previousMix);
}

void SDKRulerC::SetTrackingMarker(int32_t x, int32_t y) {
  if (!m_Window) return;
  HDC dc = GetDC(m_Window);
  if (!dc) return;
  // Removes the old line before the new one is drawn; straight after a paint m_Tracking is -1 and
  // nothing needs removing.
  DrawMarker(dc, m_Tracking);
  // One pixel is taken off, so a coordinate of 0 becomes -1 and shows no marker.
  m_Tracking = (m_Horizontal ? x : y) - 1;
  DrawMarker(dc, m_Tracking);
  ReleaseDC(m_Window, dc);
}

// A null span removes both marks. Before there is a window the positions are only stored, and
// Paint draws them later.
void SDKRulerC::SetSpanMarks(const RECT* span) {
  const int32_t from = span ? (m_Horizontal ? span->left : span->top) : -1;
  const int32_t to = span ? (m_Horizontal ? span->right : span->bottom) : -1;
  if (!m_Window) {
    m_SpanFrom = from;
    m_SpanTo = to;
    return;
  }
  HDC dc = GetDC(m_Window);
  if (!dc) return;
  auto move = [&](int32_t* kept, int32_t wanted) {
    // An unchanged mark must be left alone, as drawing it again would erase it.
    if (*kept == wanted) return;
    if (*kept != -1) DrawMarker(dc, *kept);
    if (wanted != -1) DrawMarker(dc, wanted);
    *kept = wanted;
  };
  move(&m_SpanFrom, from);
  move(&m_SpanTo, to);
  ReleaseDC(m_Window, dc);
}

void SDKRulerC::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_Window, &ps);
  if (!dc) return;
  RECT c{};
  GetClientRect(m_Window, &c);

  // A white line goes along the near edge and a dark one along the far edge, which makes the ruler
  // look raised.
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(WHITE_PEN));
  HPEN shade = CreatePen(PS_SOLID, 1, kShadeColor);
  if (m_Horizontal) {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, c.right, 0);
    SelectObject(dc, shade);
    MoveToEx(dc, 0, c.bottom - 1, nullptr);
    LineTo(dc, c.right, c.bottom - 1);
  } else {
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 0, c.bottom);
    SelectObject(dc, shade);
    MoveToEx(dc, c.right - 1, 0, nullptr);
    LineTo(dc, c.right - 1, c.bottom);
  }
  // Records the span being painted; Refresh compares against it and DrawMarker uses it as its
  // limit.
  ClientSpan(&m_Origin, &m_Extent);

  const double b = PixelsPerUnit(m_Scale);
  HGDIOBJ previousFont = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, 0x000000);
  TEXTMETRICA metrics{};
  GetTextMetricsA(dc, &metrics);
  // -1 says that no scheme is in use because there is no scale.
  m_SchemeShown = b > 0 ? ChooseScheme(m_Scale.units, b, m_Extent) : -1;
  for (const SDKRulerTick& t : Ticks(m_Scale.units, b, m_Origin, m_Extent)) {
    // At the very start the edge line is already there, so only the number is drawn.
    if (t.position != 0) {
      if (m_Horizontal) {
        MoveToEx(dc, t.position, kTickBase, nullptr);
        LineTo(dc, t.position, kTickBase - t.length);
      } else {
        MoveToEx(dc, kTickBase, t.position, nullptr);
        LineTo(dc, kTickBase - t.length, t.position);
      }
    }
    if (!t.labelled) continue;
    // The font's own advance places the digits; the vertical ruler stacks them a digit's height
    // and a gap apart, and leaves out a number that would run past its end.
    const std::string digits = std::to_string(t.number);
    if (m_Horizontal) {
      TextOutA(dc, t.position + 1, 0, digits.c_str(), int(digits.size()));
    } else {
      const int32_t step = DigitStep(metrics);
      // The lower end of the last digit: three digits at position 100, with a step and an ascent
      // of 11 each, end at 100 + 22 + 11 = 133.
      const int32_t bottom = t.position + int32_t(digits.size() - 1) * step + metrics.tmAscent;
      if (bottom > m_Extent - m_Origin) continue;
      for (size_t k = 0; k < digits.size(); ++k) {
        TextOutA(dc, 3, t.position + int(k) * step, &digits[k], 1);
      }
    }
  }
  SelectObject(dc, previousFont);
  SelectObject(dc, previousPen);
  DeleteObject(shade);

  // The tracking line counts as gone after a repaint. If its position were kept, the next
  // SetTrackingMarker would draw it again instead of erasing it. The span marks are drawn anew,
  // after the ticks they lie over.
  m_Tracking = -1;
  DrawMarker(dc, m_SpanFrom);
  DrawMarker(dc, m_SpanTo);
  m_Painted = m_Scale;
  m_EverPainted = true;
  EndPaint(m_Window, &ps);
}

LRESULT SDKRulerC::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    // The direction is fixed at creation: wider than high is horizontal, and a square counts as
    // vertical. Later size changes do not alter it.
    auto* ruler = new SDKRulerC(window, create->cx > create->cy);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(ruler));
    return 0;
  }
  auto* ruler = reinterpret_cast<SDKRulerC*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (ruler) {
    switch (message) {
      case WM_PAINT:
        ruler->Paint();
        return 0;
      case WM_DESTROY:
        // Cleared before the delete, so messages that still follow, such as WM_NCDESTROY, find no
        // ruler and go to the default procedure.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete ruler;
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT SDKRulerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return SDKRulerC::WindowProc(window, message, wParam, lParam);
}
