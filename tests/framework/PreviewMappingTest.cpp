// The preview's arithmetic: scan pixels to client pixels and back, snapping to the unit, and a
// sub-window kept inside its window.
#include <gtest/gtest.h>

#include <optional>

#include "framework/dialogs/SDKPrevImgC.h"

namespace {

using platform::ui::RECT;

// A Letter page at 200 dpi shown 425 by 550 pixels: two scan pixels a client pixel... nearly.
constexpr SDKPrevScale kLetter{.clientWidth = 425, .clientHeight = 550, .fullWidth = 1700, .fullLength = 2200};

TEST(PreviewMapping, ScanToClientRoundsHalfUp) {
  struct Case {
    SDKScanRect scan;
    RECT client;
  };
  const Case cases[] = {
      {.scan = {0, 0, 1700, 2200}, .client = {0, 0, 425, 550}},
      {.scan = {1, 2, 3, 4}, .client = {0, 1, 1, 1}},  // 0.25 → 0, 0.5 → 1, 0.75 → 1, 1.0 → 1
      {.scan = {6, 6, 10, 10}, .client = {2, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    const RECT r = SDKScanToClient(c.scan, kLetter);
    EXPECT_EQ(r.left, c.client.left);
    EXPECT_EQ(r.top, c.client.top);
    EXPECT_EQ(r.right, c.client.right);
    EXPECT_EQ(r.bottom, c.client.bottom);
  }
}

TEST(PreviewMapping, ClientToScanKeepsTheRectangleInsideTheArea) {
  struct Case {
    RECT client;
    std::optional<SDKScanRect> kept;
    SDKScanRect scan;
  };
  const Case cases[] = {
      // The size from the client rectangle.
      {.client = {10, 20, 110, 220}, .kept = std::nullopt, .scan = {40, 80, 440, 880}},
      // A move keeps the size in scan pixels and is pushed back inside at the far edge.
      {.client = {400, 500, 425, 550}, .kept = SDKScanRect{0, 0, 301, 401}, .scan = {1399, 1799, 1700, 2200}},
      // Larger than the area: capped at it.
      {.client = {0, 0, 900, 900}, .kept = std::nullopt, .scan = {0, 0, 1700, 2200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SDKClientToScan(c.client, kLetter, c.kept), c.scan);
  }
}

TEST(PreviewMapping, SnappingGivesWholeUnits) {
  struct Case {
    int32_t units;
    int64_t position, extent;  // scan pixels at 200 dpi
    SDKSnapAxis snapped;
  };
  const SDKRatC dpi200(200, 1);
  const Case cases[] = {
      // Eighths, rounded to nearest: 37 px = 1.48 eighths → 1; 212 px = 8.48 → 8.
      {.units = 1, .position = 37, .extent = 212, .snapped = {1, 8, 8}},
      {.units = 1, .position = 38, .extent = 213, .snapped = {2, 9, 8}},
      // Millimetres: positions down, extents up (in 1/254 inch): 37 px = 46.99 → 40; 212 px = 269.24 → 270.
      {.units = 2, .position = 37, .extent = 212, .snapped = {40, 270, 254}},
      // Points: positions truncated, extents up: 37 px = 13.32 → 13; 200 px = 72 exactly stays 72.
      {.units = 3, .position = 37, .extent = 200, .snapped = {13, 72, 72}},
      {.units = 3, .position = 37, .extent = 201, .snapped = {13, 73, 72}},
  };
  for (const Case& c : cases) {
    const SDKSnapAxis s = SDKSnapToUnit(c.units, c.position, c.extent, dpi200);
    EXPECT_EQ(s.position, c.snapped.position) << c.units;
    EXPECT_EQ(s.extent, c.snapped.extent) << c.units;
    EXPECT_EQ(s.denominator, c.snapped.denominator) << c.units;
  }
}

TEST(PreviewMapping, ASubWindowKeepsTwentyScanPixelsInsideItsWindow) {
  const SDKScanRect window{100, 100, 500, 400};
  struct Case {
    SDKScanRect sub;
    SDKScanRect kept;
  };
  const Case cases[] = {
      {.sub = {200, 150, 300, 250}, .kept = {200, 150, 300, 250}},  // inside: unchanged
      {.sub = {490, 395, 900, 900}, .kept = {480, 380, 500, 400}},  // past the far corner
      {.sub = {0, 0, 105, 110}, .kept = {100, 100, 120, 120}},      // before the near corner
  };
  for (const Case& c : cases) EXPECT_EQ(SDKClampSubWindow(c.sub, window), c.kept);
}

}  // namespace
