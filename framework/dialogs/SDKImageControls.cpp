// The owner-draw control, the image list and the animation host.
#include "framework/dialogs/SDKImageControls.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/choices/SDKChoiceBaseC.h"
#include "framework/dialogs/SDKControlProcs.h"
#include "framework/dialogs/SDKModuleName.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/tags/SDKTagRegistryC.h"
#include "platform/text/NoCase.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageList.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Choice texts are compared on this many characters when a click steps the tag.
constexpr size_t kStepTextLength = 64;
// Keeps the sums in Resample within 64 bits: 65535 * 65535 source units times a channel value of
// 255 is about 1.1e12.
constexpr int32_t kMaxResampleSide = 65535;
constexpr uint32_t kOpaque = 0xFF000000u;

// A property of exactly this name (case ignored), or null: "shrink" must not read "shrinkfactor".
const std::string* PropertyNamed(const SDKCustCtrlC::SDKControlProperties& properties, const char* name) {
  for (const SDKCustCtrlC::SDKControlProperty& p : properties.Items()) {
    if (platform::text::EqualsNoCase(p.name, name)) return &p.value;
  }
  return nullptr;
}

// A missing property and the exact text "0" mean off. Anything else is on, an empty value
// included.
bool IsOn(const std::string* value) { return value && *value != "0"; }

// Swaps the red and blue bytes and drops alpha: 0xFF112233 becomes 0x332211.
COLORREF ColorOfPixel(uint32_t bgra) {
  return COLORREF(((bgra >> 16) & 0xFF) | (bgra & 0xFF00) | ((bgra & 0xFF) << 16));
}

}  // namespace

// ==== Owner-draw control ====

void SDKImageC::ParseText(const char* text) {
  // "12,DrawIt" gives the number 12 and the name "DrawIt". The name is taken only when a comma
  // directly follows the number, so "DrawIt" alone gives 0 and no name. The base parser is not
  // called.
  const char* p = text ? text : "";
  char* end = nullptr;
  const long number = std::strtol(p, &end, 10);
  m_User = static_cast<int32_t>(number);
  m_ExportName.clear();
  if (end && *end == ',') m_ExportName = std::string(end + 1).substr(0, kMaxExportName);
}

void SDKImageC::AfterCreate() {
  m_Export = SDKFindOwnerDrawFunction(m_ExportName.c_str());
  // The export is only found now, so it gets its WM_CREATE from here, with the saved creation
  // data.
  if (m_Export) CallExport(WM_CREATE, 0, reinterpret_cast<LPARAM>(m_Creation));
  // Creation data is valid only while the window is being created, so the pointer must not be
  // kept.
  m_Creation = nullptr;
  UpdateAll(1);
}

// Needs m_Export to be set; every caller tests it first. The answer stays 0 when the guarded call
// does not complete.
LRESULT SDKImageC::CallExport(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answer = 0;
  Guarded([&] { answer = m_Export(m_Driver, m_User, m_Window, message, wParam, lParam); });
  return answer;
}

// The message comes back through WindowProc and so reaches the export, which can update its state
// before the repaint that follows.
void SDKImageC::Refresh(int32_t) {
  SendMessageA(m_Window, kRefreshMessage, 0, 0);
  InvalidateRect(m_Window, nullptr, TRUE_);
}

LRESULT SDKImageC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: {
      // The export hears of the destruction before the base class does its part. Its answer waits
      // in a local, so no member is read once the base class has finished.
      const LRESULT answer = m_Export ? CallExport(message, wParam, lParam) : 0;
      SDKCustCtrlC::WindowProc(message, wParam, lParam);
      return answer;
    }
    case WM_LBUTTONDOWN:
      SetFocus(m_Window);
      if (m_Export) CallExport(message, wParam, lParam);
      return 0;
    default:
      return m_Export ? CallExport(message, wParam, lParam) : DefWindowProcA(m_Window, message, wParam, lParam);
  }
}

LRESULT SDKOwnerDrawProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKImageC>(w, m, wp, lp); }

// ==== Image list ====

SDKImageListC::~SDKImageListC() {
  // The image list and the saved background are both made by this control, in AddBitmap and Draw,
  // and are released with it.
  m_Common.Destroy(m_Images);
  if (m_Background) DeleteObject(m_Background);
}

void SDKImageListC::ReadOptions() {
  m_Options = 0;
  if (IsOn(PropertyNamed(m_Properties, "mask"))) m_Options |= kMask;
  if (IsOn(PropertyNamed(m_Properties, "shrink"))) m_Options |= kShrink;
  if (const std::string* centre = PropertyNamed(m_Properties, "center")) {
    for (const char* word : {"both", "horizontal", "vertical"}) {
      if (platform::text::StartsWithNoCase(*centre, word)) m_Options |= kCentreHorizontally | kCentreVertically;
    }
  }
  if (const std::string* factor = PropertyNamed(m_Properties, "shrinkfactor")) {
    // A percentage for ShrunkSize. Text that is not a number gives 0, which ShrunkSize treats as
    // no further scaling.
    m_ShrinkFactor = std::atoi(factor->c_str());
  }
  // Must follow the reading of "mask": clearing the background counts only for masked images,
  // whose transparent parts would let the previous image show through.
  if ((m_Options & kMask) && IsOn(PropertyNamed(m_Properties, "clear"))) m_Options |= kClear;
}

int32_t SDKImageListC::CreateInner(const CREATESTRUCTA* create) {
  ParseProperties(create->lpszName);
  ReadOptions();
  // BS_OWNERDRAW makes the button send WM_DRAWITEM to this window, which answers with Draw; its
  // clicks come back as WM_COMMAND and step the tag.
  m_Inner = CreateWindowExA(0, "BUTTON", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW | BS_NOTIFY, 0, 0, create->cx,
                            create->cy, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))), create->hInstance,
                            nullptr);
  return m_Inner ? 0 : -1;
}

// Each side is worked out alone, so proportions may change. The smaller of bitmap and client side
// is scaled by the percentage, and a result that is zero, negative or no smaller is ignored. A
// bitmap 200 wide in a client 80 wide gives 40 at 50 percent, and 80 at 100 or 0 percent.
void SDKImageListC::ShrunkSize(int32_t bitmapWidth, int32_t bitmapHeight, int32_t clientWidth, int32_t clientHeight,
                               int32_t factor, int32_t* width, int32_t* height) {
  auto side = [factor](int32_t bitmap, int32_t client) {
    const int32_t d = client < bitmap ? client : bitmap;
    const int64_t scaled = int64_t(factor) * d / 100;
    return scaled > 0 && scaled < d ? int32_t(scaled) : d;
  };
  *width = side(bitmapWidth, clientWidth);
  *height = side(bitmapHeight, clientHeight);
}

// Each target pixel becomes the average of the source pixels beneath it, weighted by the area
// covered, which works for shrinking and enlarging alike. Source alpha is ignored and the result
// is opaque. A null source or a side outside 1 to kMaxResampleSide gives an empty vector, which
// callers must check for.
std::vector<uint32_t> SDKImageListC::Resample(const uint32_t* source, int32_t sourceWidth, int32_t sourceHeight,
                                              int32_t width, int32_t height) {
  std::vector<uint32_t> out;
  if (!source || sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0 ||
      sourceWidth > kMaxResampleSide || sourceHeight > kMaxResampleSide || width > kMaxResampleSide ||
      height > kMaxResampleSide) {
    return out;
  }
  // Both grids laid over one rectangle: along x a target pixel spans sourceWidth units and a
  // source pixel width units, so the overlaps are whole numbers and each target's sum to
  // sourceWidth (likewise along y).
  struct Share {
    int32_t from;
    uint32_t weight;
  };
  // Lists, for each target position, the source positions it overlaps and by how much. From 3
  // source pixels to 2 targets, target 0 spans units 0 to 3 and takes pixel 0 with weight 2 and
  // pixel 1 with weight 1; target 1 takes pixel 1 with 1 and pixel 2 with 2.
  auto shares = [](int32_t sourceSide, int32_t side) {
    std::vector<std::vector<Share>> all(static_cast<size_t>(side));
    for (int32_t d = 0; d < side; ++d) {
      const int64_t lo = int64_t(d) * sourceSide, hi = lo + sourceSide;
      for (int64_t s = lo / side; s < sourceSide && s * side < hi; ++s) {
        const int64_t a = std::max(lo, s * side), b = std::min(hi, (s + 1) * side);
        if (b > a) all[size_t(d)].push_back({.from = int32_t(s), .weight = uint32_t(b - a)});
      }
    }
    return all;
  };
  const auto across = shares(sourceWidth, width);
  const auto down = shares(sourceHeight, height);
  // The row weights sum to sourceHeight and the column weights to sourceWidth, so this product is
  // the divisor of every average.
  const uint64_t total = uint64_t(sourceWidth) * uint64_t(sourceHeight);
  out.resize(size_t(width) * size_t(height));
  // Blue, green and red sums for one target row; they are cleared and used again for the next row.
  std::vector<uint64_t> sums(size_t(width) * 3);
  for (int32_t y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    for (const Share& row : down[size_t(y)]) {
      const uint32_t* line = source + size_t(row.from) * size_t(sourceWidth);
      for (int32_t x = 0; x < width; ++x) {
        uint64_t* sum = &sums[size_t(x) * 3];
        for (const Share& column : across[size_t(x)]) {
          const uint32_t p = line[column.from];
          const uint64_t w = uint64_t(row.weight) * column.weight;
          sum[0] += w * (p & 0xFF);
          sum[1] += w * ((p >> 8) & 0xFF);
          sum[2] += w * ((p >> 16) & 0xFF);
        }
      }
    }
    uint32_t* target = &out[size_t(y) * size_t(width)];
    for (int32_t x = 0; x < width; ++x) {
      const uint64_t* sum = &sums[size_t(x) * 3];
      // Adding half the divisor rounds to nearest: a sum of 15 over 6 gives 3. The result cannot
      // pass 255, so no clamping is needed.
      const uint32_t b = uint32_t((sum[0] + total / 2) / total);
      const uint32_t g = uint32_t((sum[1] + total / 2) / total);
      const uint32_t r = uint32_t((sum[2] + total / 2) / total);
      target[x] = kOpaque | (r << 16) | (g << 8) | b;
    }
  }
  return out;
}

void SDKImageListC::AddBitmap(const std::string& name, int32_t value) {
  ImageResource image;
  // The driver's own resources come first, so a driver can replace a bitmap of the same name in
  // the other module. A name found in neither adds no image.
  if (!FindImageResource(m_Driver->GetResourceModule(), name.c_str(), IMAGE_BITMAP, &image) &&
      !FindImageResource(RegisterModule(SDKGetModuleName().c_str()), name.c_str(), IMAGE_BITMAP, &image)) {
    return;
  }
  // The copy below reads width times height pixels, so a resource with fewer is skipped.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < size_t(image.width) * size_t(image.height)) {
    return;
  }
  // The colours only: a bitmap resource has no transparency of its own here.
  std::vector<uint32_t> pixels(image.pixels.begin(), image.pixels.begin() + ptrdiff_t(image.width) * image.height);
  for (uint32_t& p : pixels) p |= kOpaque;
  int32_t width = image.width, height = image.height;
  RECT client{};
  GetClientRect(m_Window, &client);
  // An empty client area would shrink the image to nothing, and Resample would then return no
  // pixels, so the full size is kept in that case.
  if ((m_Options & kShrink) && client.right > 0 && client.bottom > 0) {
    ShrunkSize(image.width, image.height, client.right, client.bottom, m_ShrinkFactor, &width, &height);
  }
  if (m_Images && (width != m_ImageWidth || height != m_ImageHeight)) {
    // Every image of the list has the first one's size.
    width = m_ImageWidth;
    height = m_ImageHeight;
  }
  if (width != image.width || height != image.height) {
    pixels = Resample(pixels.data(), image.width, image.height, width, height);
    if (pixels.empty()) return;
  }
  if (!m_Images) {
    // The number of choices is only the list's initial capacity; it grows by 4 images at a time
    // when more are added.
    const int32_t count = m_Tag->GetChoices() ? m_Tag->GetChoices()->GetCount() : 1;
    m_Images = m_Common.Create(width, height, ILC_COLOR24 | ((m_Options & kMask) ? UINT(ILC_MASK) : 0u), count, 4);
    if (!m_Images) return;
    m_ImageWidth = width;
    m_ImageHeight = height;
  }
  HBITMAP bitmap = CreateBitmapFromBgra(width, height, pixels.data());
  if (!bitmap) return;
  // The first pixel's colour becomes the transparent one. It is read after resampling, so it is a
  // colour that really occurs in the bitmap being added.
  const int at = (m_Options & kMask) ? m_Common.AddMasked(m_Images, bitmap, ColorOfPixel(pixels.front()))
                                     : m_Common.Add(m_Images, bitmap, nullptr);
  // The image list keeps its own copy, so the bitmap is no longer needed.
  DeleteObject(bitmap);
  // Values and images are added in step, so an index into m_Values is also the image's index. A
  // bitmap that was not added must leave no value here, or all later images would be matched
  // wrongly.
  if (at >= 0) m_Values.push_back(value);
}

void SDKImageListC::Build() {
  // Set before the work starts, so a tag without choices or with missing bitmaps is not tried
  // again at each refresh.
  m_Built = true;
  SDKTagBusyScopeC busy(m_Driver);
  SDKChoicePtrC choices = m_Tag->GetChoices();
  if (!choices) return;
  const int32_t count = choices->GetCount();
  for (int32_t k = 0; k < count; ++k) {
    const int32_t value = m_Tag->GetType() == SDK_TYPE_LONG
                              ? choices->GetLong(k)
                              : std::atoi(m_Tag->GetChoiceText(k, static_cast<int32_t>(m_Mask)));
    // The bitmap's name is the control's second field followed by the value: "LED" and 3 look for
    // "LED3".
    AddBitmap(m_Second + std::to_string(value), value);
  }
}

void SDKImageListC::Refresh(int32_t) {
  if (!m_Tag) return;
  bool shown = false;
  Guarded([&] {
    // The images are made at the first refresh with a tag, since its choices decide which bitmaps
    // are loaded.
    if (!m_Built) Build();
    UpdateColors();
    m_Tag->OnControlUpdate(GetParent(m_Window));
    shown = m_Tag->IsShown();
    if (!shown) {
      HideBoth();
      return;
    }
    ShowWindow(m_Inner, SW_SHOW);
    ShowWindow(m_Window, SW_SHOW);
    const int32_t value = std::atoi(m_Tag->GetText(0, static_cast<int32_t>(m_Mask)));
    const int32_t count = int32_t(m_Values.size());
    // The search starts at the image now shown, goes up to the end and then down from there. When
    // several entries hold the same value the current image is kept: with values 1, 2, 1 and index
    // 2 shown, a value of 1 finds 2 again, not 0.
    const int32_t start = m_IndexShown < 0 ? 0 : m_IndexShown;
    int32_t found = -1;
    for (int32_t k = start; k < count && found < 0; ++k) {
      if (m_Values[size_t(k)] == value) found = k;
    }
    for (int32_t k = start - 1; k >= 0 && found < 0; --k) {
      if (m_Values[size_t(k)] == value) found = k;
    }
    // A value without an image leaves the last picture in place.
    if (found >= 0) m_IndexToShow = found;
    // Repainting the button brings WM_DRAWITEM, and Draw then shows m_IndexToShow.
    InvalidateRect(m_Inner, nullptr, TRUE_);
    const BOOL enable = TagEnabled() ? TRUE_ : FALSE_;
    EnableWindow(m_Window, enable);
    EnableWindow(m_Inner, enable);
  });
  ShowLinkedControls(shown);
}

void SDKImageListC::Draw(const DRAWITEMSTRUCT* item) {
  // Changes of focus or pressed state alone don't alter the picture, so only full redraws are
  // handled.
  if (!(item->itemAction & ODA_DRAWENTIRE)) return;
  HDC dc = item->hDC;
  const int32_t width = item->rcItem.right - item->rcItem.left;
  const int32_t height = item->rcItem.bottom - item->rcItem.top;
  int32_t x = item->rcItem.left, y = item->rcItem.top;
  // An image at least as large as the area stays at its left or top edge. One 32 wide in an area
  // of 100 moves right by 34.
  if ((m_Options & kCentreHorizontally) && m_ImageWidth < width) x += (width - m_ImageWidth) / 2;
  if ((m_Options & kCentreVertically) && m_ImageHeight < height) y += (height - m_ImageHeight) / 2;
  if (m_Options & kClear) {
    const int32_t w = item->rcItem.right - x, h = item->rcItem.bottom - y;
    if (HDC memory = CreateCompatibleDC(dc); memory && w > 0 && h > 0) {
      // The first drawing saves what lies under the image before any image covers it. Later, when
      // the index changes, that copy is put back first, so the old picture does not shine through
      // the transparent parts of the new one.
      if (!m_Background) {
        m_Background = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ previous = SelectObject(memory, m_Background);
        BitBlt(memory, 0, 0, w, h, dc, x, y, SRCCOPY);
        // A bitmap can be selected into only one device context at a time, so it must be taken out
        // again before this one is deleted.
        SelectObject(memory, previous);
      } else if (m_IndexToShow != m_IndexShown) {
        HGDIOBJ previous = SelectObject(memory, m_Background);
        BitBlt(dc, x, y, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
      }
      DeleteDC(memory);
    }
  }
  // The index is negative until Refresh has found an image for the tag's value, and then nothing
  // is drawn.
  if (m_IndexToShow >= 0) {
    m_Common.Draw(m_Images, m_IndexToShow, dc, x, y, (m_Options & kMask) ? ILD_TRANSPARENT : ILD_NORMAL);
  }
  // Recorded last, because the background test above compares against the image drawn before.
  m_IndexShown = m_IndexToShow;
}

// Moves the tag to the choice after its current one and wraps at the end: with 3 choices, index 2
// is followed by 0. If the current text matches no choice the tag stays as it is. With equal
// choice texts the first match counts.
void SDKImageListC::Step() {
  if (!m_Tag) return;
  Guarded([&] {
    if (!TagEnabled()) return;
    SDKChoicePtrC choices = m_Tag->GetChoices();
    if (!choices) return;
    const int32_t count = choices->GetCount();
    const int32_t mask = static_cast<int32_t>(m_Mask);
    const std::string current = std::string(m_Tag->GetText(0, mask)).substr(0, kStepTextLength);
    for (int32_t k = 0; k < count; ++k) {
      if (std::string(m_Tag->GetChoiceText(k, mask)).substr(0, kStepTextLength) != current) continue;
      // Held in a string of its own, so it does not depend on what the tag does with its texts
      // during SetText.
      const std::string next = m_Tag->GetChoiceText(k + 1 < count ? k + 1 : 0, mask);
      m_Tag->SetText(next.c_str(), mask);
      UpdateAll(0);
      return;
    }
  });
}

void SDKImageListC::OnCommand() { Step(); }

// The inner button covers the whole client area, so the focus frame is drawn on the parent, one
// pixel outside this window. Drawing it a second time erases it, which is why gaining and losing
// focus share this method.
void SDKImageListC::ToggleFocusRect() {
  HWND parent = GetParent(m_Window);
  if (!parent) return;
  RECT r{};
  GetWindowRect(m_Window, &r);
  // Turns screen coordinates into the parent's; the 2 counts the rectangle's two corner points.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  InflateRect(&r, 1, 1);
  if (HDC dc = GetDC(parent)) {
    DrawFocusRect(dc, &r);
    ReleaseDC(parent, dc);
  }
}

LRESULT SDKImageListC::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      ToggleFocusRect();
      return 0;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Only this control's own button is drawn here; other items go on to the base class.
      if (item && item->hwndItem == m_Inner) {
        Draw(item);
        return TRUE_;
      }
      break;
    }
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) {
        Step();
        return 0;
      }
      break;
    case WM_COMMAND:
      // A quick second click comes as a double click: it steps as well.
      if (reinterpret_cast<HWND>(lParam) == m_Inner &&
          (HIWORD(wParam) == BN_CLICKED || HIWORD(wParam) == BN_DOUBLECLICKED)) {
        Step();
        return 0;
      }
      break;
    default:
      break;
  }
  return SDKCustCtrlC::WindowProc(message, wParam, lParam);
}

LRESULT SDKImageListProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  return SDKControlWindowProc<SDKImageListC>(w, m, wp, lp);
}

// ==== Animation host ====

int32_t SDKAnimateC::CreateInner(const CREATESTRUCTA* create) {
  // Only these three style bits are passed to the painter window; borders and the rest stay with
  // the host.
  const DWORD style = DWORD(create->style) & (WS_CHILD | WS_VISIBLE | WS_GROUP);
  m_Inner = CreateWindowExA(0, kSDKPainterClass, "", style, 0, 0, create->cx, create->cy, m_Window,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(GetDlgCtrlID(m_Window))), create->hInstance,
                            nullptr);
  return m_Inner ? 0 : -1;
}

void SDKAnimateC::AfterCreate() {
  // The painter window must exist before it can be given its frames, so they are sent here and not
  // in CreateInner. The message carries the count and a pointer to the frame data.
  SendMessageA(m_Inner, kSDKPainterSetFrames, WPARAM(m_FrameCount), reinterpret_cast<LPARAM>(m_Frames));
}

// Without a tag the animation stays as it was created. With one, only the painter window is shown
// or hidden, not the host.
void SDKAnimateC::Refresh(int32_t) {
  if (!m_Tag) return;
  Guarded([&] { ShowWindow(m_Inner, m_Tag->IsShown() ? SW_SHOW : SW_HIDE); });
}

LRESULT SDKAnimateProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return SDKControlWindowProc<SDKAnimateC>(w, m, wp, lp); }
