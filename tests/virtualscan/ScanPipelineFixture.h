#pragma once
// The virtual scanner driven as the driver drives it, with the simulated M-470 below: the settings a
// job sends, the sheets it scans, the M-470's filter run directly on the same raw pages, and a fixture
// that reads pages through the library's entry points.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "simulator/Simulator.h"
#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "tests/virtualscan/VsLibrary.h"
#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/filter/OxaFilter.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"

namespace vstest {

inline constexpr uint32_t kFullWidth = 10208;
inline constexpr uint32_t kPiece = 4096;
inline constexpr uint8_t kSetWindowCdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
inline constexpr uint8_t kDefineScanModeCdb[6] = {0xD6, 0x10, 0, 0, 0x14, 0};
inline constexpr uint8_t kModeSelectCdb[6] = {0x15, 0x10, 0, 0, 12, 0};
inline constexpr uint8_t kReadImageCdb[10] = {0x28, 0, 0x00, 0, 0, 0, 0, kPiece >> 8, kPiece & 0xFF, 0};
inline constexpr uint8_t kLoadCdb[10] = {0x31, 0x01, 0, 0, 0, 0, 0, 0, 0, 0};
inline constexpr uint8_t kUnloadCdb[10] = {0x31, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};

inline int32_t Collect(int32_t code, void* user) {
  static_cast<std::vector<int32_t>*>(user)->push_back(code);
  return code;
}

struct Job {
  const char* name;
  uint8_t composition = wire::kCompositionGray;
  uint8_t scanSide = 0;
  uint32_t pages = 2;
  uint16_t maximumDocuments = 0;
  uint32_t length = 1200;  // 1/1200 inch: one inch, shorter than the sheet, so no padding
  uint16_t resampleDpi = 0;  // a page kept for re-sampling at this resolution
  bool autoSize = false;
  bool deskew = false;
  bool detectColorOrGray = false;
  uint16_t dpi = 300;
  uint8_t moire = 0;  // add-on byte 9: 0x80 the fast reduction, 0x40 the fine one
};

inline void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

// The re-sampling window of a side: the whole driver window at another resolution.
inline std::array<uint8_t, wire::kWindowPageSize> ResamplingWindow(const Job& job, uint8_t side) {
  return wire::EncodeWindow({.identifier = static_cast<uint8_t>(2 + side), .xResolution = job.resampleDpi,
                             .yResolution = job.resampleDpi, .width = kFullWidth, .length = job.length,
                             .composition = job.composition, .bitsPerPixel = 8});
}

inline m470sim::pages::PageSpec Sheet(uint64_t seed) {
  m470sim::pages::PageSpec spec;
  spec.document.kind = seed % 2 ? m470sim::pages::DocumentKind::ColorPatches : m470sim::pages::DocumentKind::Text;
  spec.paperLengthMm = 60;
  spec.offsetYmm = 1;
  spec.seed = seed;
  return spec;
}

inline std::array<uint8_t, 12> UnitsPage() {
  std::array<uint8_t, 12> page{};
  page[4] = 0x03;
  page[5] = 6;
  wire::StoreBE16(&page[8], 1200);
  return page;
}

// The settings a job sends, as the driver sends them; send is ExecWrite of one or the other scanner.
template <class Send>
void SendSettings(const Job& job, Send send) {
  const auto units = UnitsPage();
  EXPECT_EQ(send(kModeSelectCdb, units.data(), units.size()), 0);
  const auto mode = wire::EncodeScanMode(
      {.scanSide = job.scanSide, .autoSize = job.autoSize, .batch = true, .maximumDocuments = job.maximumDocuments});
  EXPECT_EQ(send(kDefineScanModeCdb, mode.data(), mode.size()), 0);
  for (const uint8_t code : {wire::kScanModePageDropOut, wire::kScanModePageAddOn}) {
    auto page = wire::MakeScanModePage(code);
    if (code == wire::kScanModePageAddOn) {
      if (job.resampleDpi != 0) page[9] |= 0x08;
      if (job.deskew) page[7] |= 0x40;
      if (job.detectColorOrGray) page[8] |= 0x80;
      page[9] |= job.moire;
    }
    EXPECT_EQ(send(kDefineScanModeCdb, page.data(), page.size()), 0);
  }
  for (uint8_t id = 0; id < (job.scanSide >= 2 ? 2 : 1); ++id) {
    const auto window = wire::EncodeWindow({.identifier = id, .xResolution = job.dpi, .yResolution = job.dpi, .width = kFullWidth,
                                            .length = job.length, .composition = job.composition, .bitsPerPixel = 8});
    EXPECT_EQ(send(kSetWindowCdb, window.data(), window.size()), 0);
    if (job.resampleDpi != 0) {
      const auto resampling = ResamplingWindow(job, id);
      EXPECT_EQ(send(kSetWindowCdb, resampling.data(), resampling.size()), 0);
    }
  }
}

// Samples of a page at half the resolution of another that lie further than tolerance levels from
// the mean of their two-by-two block there.
inline size_t FarFromBlockMeans(const std::vector<uint8_t>& page, const std::vector<uint8_t>& half, uint32_t width,
                                uint32_t samples, int tolerance) {
  const size_t line = size_t{width} * samples, halfLine = size_t{width / 2} * samples;
  size_t far = 0;
  for (size_t y = 0; y < half.size() / halfLine && 2 * y + 1 < page.size() / line; ++y) {
    for (size_t x = 0; x < halfLine; ++x) {
      const size_t at = 2 * y * line + (x / samples) * 2 * samples + x % samples;
      const int sum = page[at] + page[at + samples] + page[at + line] + page[at + line + samples];
      far += std::abs(4 * half[y * halfLine + x] - sum) > 4 * tolerance + 2;
    }
  }
  return far;
}

inline std::vector<uint8_t> Bytes(COxaImageRaster& raster) {
  const uint8_t* at = raster.GetBuffer();
  return at ? std::vector<uint8_t>(at, at + raster.GetSize()) : std::vector<uint8_t>{};
}

// The M-470's filter run directly on the raw pages of a second, identical device: the pages the
// virtual scanner must deliver, front and back.
struct Reference {
  std::vector<std::vector<uint8_t>> front, back;
};

inline Reference FilterDirectly(const Job& job) {
  m470sim::Simulator sim;
  vstest::SimDriver driver(sim.GetDevice());
  COxaVSBrisko vs;
  driver.SetSenseSink([&vs](const uint8_t* s, uint32_t n) { return vs.SetSenseData(s, n); });
  EXPECT_TRUE(vs.SetDriverInformation(driver.Information()));
  for (uint32_t i = 0; i < job.pages; ++i) sim.GetDevice().LoadSheet({.front = Sheet(i), .back = Sheet(100 + i)});
  SendSettings(job, [&vs](const uint8_t* c, const uint8_t* d, uint32_t n) { return vs.ExecWrite(c, d, n); });
  EXPECT_EQ(vs.PrepareScanSettings(), 0);
  // The calibration that PrepareBatch runs before every batch.
  EXPECT_EQ(vs.LoadLightCurveData(), 0);
  EXPECT_EQ(vs.AdjustImageSensor(), 0);
  const uint8_t ids[2] = {0, 1};
  const uint8_t scan[6] = {0x1B, 0, 0, 0, static_cast<uint8_t>(job.scanSide >= 2 ? 2 : 1), 0};
  EXPECT_EQ(vs.DeviceWrite(scan, ids, scan[4]), 0);
  std::unique_ptr<COxaFilter> filter = vs.CreateFilterObject();
  const bool duplex = job.scanSide >= 2;
  Reference out;
  for (uint32_t page = 0; page < job.pages; ++page) {
    filter->ResetBatch();
    std::vector<uint8_t> front, back;
    auto append = [](std::vector<uint8_t>& to, COxaImageRaster& r) {
      const auto b = Bytes(r);
      to.insert(to.end(), b.begin(), b.end());
    };
    VSImageStatus status = FIRST_IMAGE;
    for (bool last = false; !last;) {
      std::unique_ptr<COxaImageRaster> raw = vs.CreateImageRasterObject();
      const int32_t result = vs.ExecReadImage(*raw);
      if (result != 0) {
        const uint32_t residue = vs.GetSensePage(SCANNER).GetDataContent(SenseField::Information);
        EXPECT_TRUE(vs.GetSensePage(SCANNER).IsILISet());
        if (residue >= raw->GetSize()) break;
        raw->SetHeightFromSize(raw->GetSize() - residue);
        last = true;
      }
      if (duplex) {
        COxaImageRaster rawBack;
        EXPECT_TRUE(filter->Separate(*raw, rawBack));
        EXPECT_TRUE(filter->Filter(*raw, rawBack, status));
        EXPECT_TRUE(filter->Filter(*raw, status, FRONT));
        EXPECT_TRUE(filter->Filter(rawBack, status, BACK));
        append(back, rawBack);
      } else {
        EXPECT_TRUE(filter->ArrayCollect(*raw));
        EXPECT_TRUE(filter->Filter(*raw, status, FRONT));
      }
      append(front, *raw);
      status = MIDLE_IMAGE;
    }
    COxaImageRaster rest;
    EXPECT_TRUE(filter->Filter(rest, LAST_IMAGE, FRONT));
    append(front, rest);
    if (duplex) {
      COxaImageRaster restBack;
      EXPECT_TRUE(filter->Filter(restBack, LAST_IMAGE, BACK));
      append(back, restBack);
    }
    out.front.push_back(std::move(front));
    out.back.push_back(std::move(back));
    uint8_t ready = 0;
    const uint8_t readiness[10] = {0x28, 0, 0x9C, 0, 0, 0, 0, 0, 1, 0};
    vs.DeviceRead(readiness, &ready, 1);
  }
  return out;
}

class ScanPipelineTest : public ::testing::Test {
 protected:
  ScanPipelineTest() : m_Driver(m_Sim.GetDevice()) {
    // The image library the colour steps load lives in the install tree.
    m_Sysroot.InstallStage();
    if (!m_Library.Bound()) return;
    m_Driver.SetSenseSink(m_Vs.SetSenseData);
    EXPECT_EQ(m_Vs.CreateVirtualScan(), 1);
    const VSDriverInformation information = m_Driver.Information();
    EXPECT_EQ(m_Vs.SetDriverInformation(&information), 1);
    m_Vs.SetNotifyErrorInfo(&Collect, &m_Notified);
  }

  m470sim::Device& device() { return m_Sim.GetDevice(); }

  void SendJobSettings(const Job& job) {
    SendSettings(job, [this](const uint8_t* c, const uint8_t* d, uint32_t n) { return m_Vs.ExecWrite(c, d, n); });
  }
  int32_t Scan(const Job& job) {
    const uint8_t ids[2] = {0, 1};
    const uint8_t scan[6] = {0x1B, 0, 0, 0, static_cast<uint8_t>(job.scanSide >= 2 ? 2 : 1), 0};
    return m_Vs.ExecWrite(scan, ids, scan[4]);
  }
  COxaRequestSenseData Sense() {
    std::array<uint8_t, 14> bytes{};
    m_Vs.GetSenseData(bytes.data(), bytes.size());
    COxaRequestSenseData sense;
    sense.Copy(bytes.data(), bytes.size());
    return sense;
  }
  // One side as the driver reads it: OBJECT POSITION load, then READs up to the short one.
  std::vector<uint8_t> ReadSide(int32_t* loaded = nullptr) {
    const int32_t load = m_Vs.ExecNone(kLoadCdb, 10);
    if (loaded) *loaded = load;
    return ReadPage();
  }
  // READs up to the short one.
  std::vector<uint8_t> ReadPage() {
    std::vector<uint8_t> side;
    std::vector<uint8_t> piece(kPiece);
    for (;;) {
      const int32_t r = m_Vs.ExecRead(kReadImageCdb, piece.data(), kPiece);
      if (r == 0) {
        side.insert(side.end(), piece.begin(), piece.end());
        continue;
      }
      EXPECT_EQ(r, kVsSenseForDriver);
      const COxaRequestSenseData sense = Sense();
      if (!sense.IsILISet()) {
        m_LastSense = sense;
        return side;
      }
      const uint32_t residue = sense.GetDataContent(SenseField::Information);
      EXPECT_LE(residue, kPiece);
      side.insert(side.end(), piece.begin(), piece.begin() + (kPiece - residue));
      m_LastResidue = residue;
      return side;
    }
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
  vstest::VsLibrary m_Library;
  const vstest::VsExports& m_Vs = *m_Library;
  std::vector<int32_t> m_Notified;
  uint32_t m_LastResidue = 0;
  COxaRequestSenseData m_LastSense;
};


}  // namespace vstest
