/*
 * Builds the settings and rasters that the filter tests run on. FilterTest's SetUp installs the
 * test tree and fills its settings with one default window everywhere; a test then overrides
 * single directions with SetWindow, before the filter call that should see them. Info and Raster
 * turn literal numbers and bytes into a piece, and Bytes reads the result back for comparison. The
 * descriptor is not checked against the bytes, so a test can also make pieces that claim more than
 * they hold.
 */
#pragma once
// Settings and pieces for the filter tests: every window and scan-mode page a filter reads, filled
// as the command handlers fill them, and rasters made from bytes or from generated pages.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/folders/Folders.h"
#include "tests/support/TestSysroot.h"
#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/ImageRaster.h"
#include "virtualscan/settings/OxaSetting.h"
#include "wire/ServiceDataPage.h"

namespace filtertest {

// Window units per inch. At 300 dpi a pixel is 1200 / 300 = 4 units and at 600 dpi it is 2, so
// pixel counts convert at both without rounding.
inline constexpr uint32_t kMud = 1200;
inline constexpr uint32_t kCompositionBiLevel = 0;
inline constexpr uint32_t kCompositionHalftone = 1;
inline constexpr uint32_t kCompositionGray = 2;
inline constexpr uint32_t kCompositionColor = 5;

// The defaults describe one square inch of 8-bit gray at 300 dpi. Brightness and contrast of 0
// mean that nothing is chosen: the gamma tests expect the tables for 128 and 4 then.
struct Window {
  uint32_t xres = 300, yres = 300;
  int32_t ulx = 0, uly = 0;
  uint32_t width = kMud, length = kMud;  // MUD units
  uint32_t composition = kCompositionGray;
  uint32_t bitsPerPixel = 8;
  uint32_t brightness = 0, contrast = 0;
  uint32_t grc = 0;
};

// The size has to be set before the fields are written. A failed ASSERT returns from this helper
// only, so the test is marked as failed but its caller carries on.
inline void FillWindow(COxaWindowData& page, const Window& w) {
  ASSERT_TRUE(page.SetSize(COxaSetWindowCDB::kPageSize));
  ASSERT_TRUE(page.SetDataContent(WindowField::XResolution, w.xres));
  ASSERT_TRUE(page.SetDataContent(WindowField::YResolution, w.yres));
  // The page takes unsigned values, so a negative position is stored as its two's complement bit
  // pattern.
  ASSERT_TRUE(page.SetDataContent(WindowField::ULX, static_cast<uint32_t>(w.ulx)));
  ASSERT_TRUE(page.SetDataContent(WindowField::ULY, static_cast<uint32_t>(w.uly)));
  ASSERT_TRUE(page.SetDataContent(WindowField::Width, w.width));
  ASSERT_TRUE(page.SetDataContent(WindowField::Length, w.length));
  ASSERT_TRUE(page.SetDataContent(WindowField::ImageComposition, w.composition));
  ASSERT_TRUE(page.SetDataContent(WindowField::BitsPerPixel, w.bitsPerPixel));
  ASSERT_TRUE(page.SetDataContent(WindowField::Brightness, w.brightness));
  ASSERT_TRUE(page.SetDataContent(WindowField::Contrast, w.contrast));
  ASSERT_TRUE(page.SetDataContent(WindowField::GRC, w.grc));
}

// Settings with every page present: the same window in every direction and side, empty scan-mode
// pages, an 8.5 x 14 inch device at 300 dpi basic resolution, no front/back offset.
inline void FillSettings(COxaSetting& s, const Window& w = {}) {
  ASSERT_TRUE(s.m_ModeSelect.SetSize(12));
  ASSERT_TRUE(s.m_ModeSelect.SetDataContent(ModeSelectField::MUD, kMud));
  for (uint32_t d = 0; d < kDirectionCount; ++d) {
    for (uint32_t side = 0; side < kSideCount; ++side) FillWindow(s.Window(d, side), w);
    // Pairs each scan-mode page with the code it must carry, so the loop below can size and label
    // all three alike.
    const std::pair<COxaDefineScanModeData*, uint32_t> pages[] = {
        {&s.ReadControl(d), COxaDefineScanModeData::kPageScanMode},
        {&s.FilterControl(d), COxaDefineScanModeData::kPageDropOut},
        {&s.AddOn(d), COxaDefineScanModeData::kPageAddOn},
    };
    for (auto [page, code] : pages) {
      ASSERT_TRUE(page->SetSize(COxaDefineScanModeCDB::kPageSize));
      ASSERT_TRUE(page->SetDataContent(ScanModeField::PageCode, code));
    }
  }
  // There are two of these pages, indexed 0 and 1, apart from the directions of the loop above.
  for (uint32_t d = 0; d < 2; ++d) {
    COxaInquiryExData& page = s.InquiryEx(d);
    ASSERT_TRUE(page.SetSize(40));
    ASSERT_TRUE(page.SetDataContent(InquiryExField::Basic_X_Resolution, 300));
    ASSERT_TRUE(page.SetDataContent(InquiryExField::Basic_Y_Resolution, 300));
    // Counted in pixels at the basic resolution: 8.5 * 300 = 2550 across and 14 * 300 = 4200 down.
    ASSERT_TRUE(page.SetDataContent(InquiryExField::WindowWidth, 2550));
    ASSERT_TRUE(page.SetDataContent(InquiryExField::WindowLength, 4200));
  }
  wire::ServiceDataPage service;
  ASSERT_TRUE(s.m_ReadServiceData.Copy(service.Bytes().data(), wire::ServiceDataPage::kSize));
}

// Replaces the window of both sides in one direction and leaves the others as they were. Fields
// not set in w go back to the struct's defaults, not to the page's earlier values.
inline void SetWindow(COxaSetting& s, uint32_t direction, const Window& w) {
  for (uint32_t side = 0; side < kSideCount; ++side) FillWindow(s.Window(direction, side), w);
}

// Copies a newly made page over the old one, so anything else set in the service data before is
// lost. Negative offsets keep their bit pattern through the cast.
inline void SetFrontBackOffset(COxaSetting& s, int32_t micrometres) {
  wire::ServiceDataPage service;
  service.Set(wire::ServiceField::FrontBackOffset, static_cast<uint32_t>(micrometres));
  ASSERT_TRUE(s.m_ReadServiceData.Copy(service.Bytes().data(), wire::ServiceDataPage::kSize));
}

// Sync is the length of a line in bytes, padding included; with LINE_ORDER it is the length of one
// colour plane's line. Size stays unset here, as Raster fills it in.
inline VSImageInfo Info(uint32_t width, uint32_t height, uint32_t bps, uint32_t spp, uint32_t order, uint32_t sync,
                        uint32_t dpi = 300) {
  VSImageInfo info = EmptyImageInfo();
  info.Width = width;
  info.Height = height;
  info.Bps = bps;
  info.Spp = spp;
  info.Order = order;
  info.Sync = sync;
  info.XRes = info.YRes = dpi;
  return info;
}

// A memory raster with the descriptor and exactly these bytes.
inline std::unique_ptr<COxaImageRaster> Raster(const VSImageInfo& info, const std::vector<uint8_t>& bytes) {
  auto r = std::make_unique<COxaImageRaster>();
  if (!bytes.empty()) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(r->SetSize(static_cast<uint32_t>(bytes.size())));
    std::memcpy(r->GetBuffer(), bytes.data(), bytes.size());
  }
  VSImageInfo i = info;
  // The size comes from the bytes given and not from the descriptor's height and sync, which may
  // claim more.
  i.Size = static_cast<uint32_t>(bytes.size());
  r->MutableInfo() = i;
  return r;
}

// Returns a copy of the whole buffer, padding included, which stays valid when the raster is
// filtered again.
inline std::vector<uint8_t> Bytes(COxaImageRaster& r) {
  const uint32_t n = r.GetSize();
  if (n == 0) return {};
  const uint8_t* p = r.GetBuffer();
  return std::vector<uint8_t>(p, p + n);
}

// A fresh machine (registry, temporary folder) with the install tree, so the image library loads.
class FilterTest : public ::testing::Test {
 protected:
  // The install tree comes first, so that it is in place before a test builds a filter.
  void SetUp() override {
    m_Sysroot.InstallStage();
    FillSettings(m_Setting);
  }
  std::filesystem::path Temp() const { return platform::folders::TempDir(); }

  // Declared before the settings, so it is built before them and destroyed after them.
  m470test::TestSysroot m_Sysroot;
  COxaSetting m_Setting;
};

}  // namespace filtertest
