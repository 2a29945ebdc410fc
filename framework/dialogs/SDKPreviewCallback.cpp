// The application's picture: the callback, painting through it, and the zoom and scroll it is told.
#include "framework/dialogs/SDKPreviewCallback.h"

#include <algorithm>
#include <numeric>

#include "framework/driver/SDKDriverBaseC.h"
#include "framework/tags/SDKTagBaseC.h"
#include "platform/ui/Window.h"
#include "platform/ui/controls/ScrollBar.h"
#include "platform/ui/gdi/Gdi.h"

using namespace platform;
using namespace platform::ui;

namespace {

// Talks to the application's picture through one status callback, whose request number says what
// is wanted and whose data argument is a value or a pointer. SDKCallPreview is the single way in,
// and painting and zooming both go through it. SDKZoomAndScroll first reads the picture's
// resolution and size, then works out the displayed size, sets the window's scroll bars, and
// finally sends zoom and offsets back. The other functions are plain arithmetic that keep no
// state.
constexpr uint32_t kMaxZoomWord = 32767;
constexpr int32_t kScrollMin = 1;
constexpr int32_t kScrollMax = 100;
__extension__ typedef __int128 Wide;

// The tag goes in the high 16 bits and the operation in the low ones: Read(256) is 256 * 65536 + 3
// = 16777219.
constexpr int32_t Read(uint32_t tag) { return int32_t((tag << 16) + kSDKPreviewGet); }
constexpr int32_t Set(uint32_t tag) { return int32_t((tag << 16) + kSDKPreviewSet); }
constexpr uint32_t kPictureXResolution = 282, kPictureYResolution = 283, kPictureWidth = 256, kPictureLength = 257;
constexpr uint32_t kPictureXPosition = 286, kPictureYPosition = 287;

// Rounds to the nearest whole number with a 64-bit product; a zero denominator gives 0.
uint32_t MulDivRounded(uint32_t value, uint32_t numerator, uint32_t denominator) {
  if (denominator == 0) return 0;
  return uint32_t((uint64_t(value) * numerator + denominator / 2) / denominator);
}

}  // namespace

int32_t SDKCallPreview(const SDKDriverBaseC* driver, int32_t request, intptr_t data) {
  // Without a callback the answer is 0, which looks the same as a callback answering 0. Callers
  // that care test for the callback themselves.
  const IsisStatusCallback callback = driver ? driver->GetStatusCallback() : nullptr;
  return callback ? callback(request, data, driver->GetStatusUser()) : 0;
}

bool SDKPaintPreviewPicture(const SDKDriverBaseC* driver, HDC dc, const RECT& client) {
  if (!driver || !driver->GetStatusCallback()) {
    // FillRect takes a system colour in place of a brush when its index is raised by one.
    FillRect(dc, &client, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_APPWORKSPACE + 1)));
    return false;
  }
  SDKPreviewPaintRecord record;
  record.dc = dc;
  record.client = client;
  GetClipBox(dc, &record.clip);
  // Any answer but 0 means that nothing was painted, so the area is filled with gray. The result
  // is still true, as there was a callback.
  if (SDKCallPreview(driver, kSDKPreviewPaint, reinterpret_cast<intptr_t>(&record)) != 0) {
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  }
  return true;
}

int32_t SDKZoomSize(int32_t fit, int32_t level) {
  // With a fit of 300, level 1 gives 450, level -1 gives 150 and level -2 gives 75. The level is
  // widened before it is negated, so the lowest int32 does not overflow.
  const int64_t size = level >= 0 ? int64_t(fit) + int64_t(level) * fit / 2 : int64_t(fit) / (2 * -int64_t(level));
  return int32_t(std::clamp<int64_t>(size, 1, INT32_MAX));
}

int32_t SDKZoomLevel(int32_t fit, int32_t size) {
  if (fit <= 0) return 0;
  size = std::max(size, 1);
  // For a fit of 300, size 450 gives 2 * 150 / 300 = 1. Size 75 gives a negative value here, so
  // the level is 300 / -150 = -2. Division truncates, so sizes between half and full fit, such as
  // 200, give level 0.
  const int64_t up = 2 * (int64_t(size) - fit) / fit;
  return int32_t(up >= 0 ? up : int64_t(fit) / (-2 * int64_t(size)));
}

uint32_t SDKPackZoom(uint32_t size, uint32_t fullWidth) {
  uint32_t low = size, high = fullWidth;
  // A zero has no ratio to keep, so both values are merely capped.
  if (low == 0 || high == 0) {
    low = std::min<uint32_t>(low, kMaxZoomWord);
    high = std::min<uint32_t>(high, kMaxZoomWord);
  } else if (low > kMaxZoomWord || high > kMaxZoomWord) {
    // Reducing the fraction keeps the ratio exact where it suffices: 40000 over 60000 becomes 2
    // over 3.
    const uint32_t g = std::gcd(low, high);
    low /= g;
    high /= g;
    if (low > kMaxZoomWord || high > kMaxZoomWord) {
      if (high >= low) {
        uint32_t smaller = MulDivRounded(kMaxZoomWord, low, high);
        // One below the rounded quotient, so the packed ratio does not exceed the true one: 40000
        // over 60001 gives 21844, then 21843 over 32767.
        if (smaller > 0) --smaller;
        low = smaller;
        high = kMaxZoomWord;
      } else {
        high = MulDivRounded(kMaxZoomWord, high, low);
        low = kMaxZoomWord;
      }
    }
  }
  return (high << 16) | low;
}

SDKPreviewView SDKZoomAndScroll(SDKDriverBaseC* driver, HWND window, const SDKRatC& scanX, uint32_t fullWidth,
                                int32_t largestSize) {
  SDKPreviewView view;
  if (!driver || !driver->GetStatusCallback()) return view;
  auto call = [&](int32_t request, intptr_t data) { return SDKCallPreview(driver, request, data); };
  // Zeros stand in for whatever the callback leaves unanswered.
  int32_t xResolution[2] = {0, 0}, yResolution[2] = {0, 0}, width = 0, length = 0;
  call(Read(kPictureXResolution), reinterpret_cast<intptr_t>(xResolution));
  call(Read(kPictureYResolution), reinterpret_cast<intptr_t>(yResolution));
  call(Read(kPictureWidth), reinterpret_cast<intptr_t>(&width));
  call(Read(kPictureLength), reinterpret_cast<intptr_t>(&length));
  RECT client{};
  GetClientRect(window, &client);
  // The application's resolution words are whatever it answers: the product gets 128 bits.
  Wide q = Wide(xResolution[0]) * scanX.m_Den;
  if (q == 0) q = 1;
  const Wide fit = (Wide(client.right) * scanX.m_Num * xResolution[1] + q / 2) / q;
  // At least 1: an empty window shows the whole picture, with no scroll bar to move.
  view.fit = int32_t(fit < 1 ? 1 : fit > INT32_MAX ? INT32_MAX : fit);
  SDKTagBaseC* zoom = driver->FindTag(kSDKZoomTag);
  // A missing zoom tag means level 0. `largestSize` must not be negative, since std::clamp needs
  // ordered bounds.
  view.size = std::clamp(SDKZoomSize(view.fit, zoom ? zoom->GetLong(0) : 0), 0, largestSize);
  call(Set(kSDKPreviewZoomTag), intptr_t(SDKPackZoom(uint32_t(view.size), fullWidth)));

  // The percentage of the picture that shows: a fit of 800 at size 1600 gives 50.
  view.page = view.size > 0 ? int32_t(int64_t(view.fit) * 100 / view.size) : 100;
  if (view.page < 100) {
    SCROLLINFO info;
    info.fMask = SIF_PAGE | SIF_RANGE;
    info.nMin = kScrollMin;
    info.nMax = kScrollMax;
    // With this page the bar's position runs from 1 to 101 - page, so position - 1 covers 0 to 100
    // - page, the divisor used for the offsets below.
    info.nPage = UINT(view.page);
    SetScrollInfo(window, SB_HORZ, &info, TRUE_);
    SetScrollInfo(window, SB_VERT, &info, TRUE_);
    EnableScrollBar(window, SB_BOTH, ESB_ENABLE_BOTH);
  } else {
    SetScrollPos(window, SB_HORZ, kScrollMin, TRUE_);
    SetScrollPos(window, SB_VERT, kScrollMin, TRUE_);
    EnableScrollBar(window, SB_BOTH, ESB_DISABLE_BOTH);
  }
  // Both offsets are in the picture's pixels over the area's width: the zoom word's scale.
  auto offset = [&](int32_t extent, int bar) -> intptr_t {
    if (view.page >= 100 || view.size <= 0 || fullWidth == 0) return 0;
    // The hidden part of the picture is scaled by the scroll position. For extent 3000, fit 800,
    // size 1600, page 50, position 26 and full width 3200, 1500 are hidden, half of that is 750,
    // and 750 * 1600 / 3200 = 375.
    const double hidden = double(extent) - double(extent) * view.fit / view.size;
    return intptr_t(hidden * (GetScrollPos(window, bar) - 1) / (100 - view.page) * view.size / fullWidth);
  };
  // Sent after the bars are set, because the offsets read the positions that the new range and
  // page leave.
  call(Set(kPictureXPosition), offset(width, SB_HORZ));
  call(Set(kPictureYPosition), offset(length, SB_VERT));
  call(Set(4098), 4);
  call(Set(4099), 1);
  return view;
}
