// The service tool's scans as the device takes them: square windows at the reduced resolutions in
// lines of whole 16-bit words, the scan set-up kept across a restart, the size information at a
// page end, and a page that ends early.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "simulator/Simulator.h"
#include "simulator/StateStore.h"
#include "simulator/scan/TraySheets.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"

namespace {

using namespace simtest;
using Bytes = std::vector<uint8_t>;
using wire::kStiStatusError;
using wire::kStiStatusGood;

// Drives the simulated scanner with raw command blocks: set the window, lay a sheet in the tray,
// start the scan, then read until the page ends. The fixture opens ports and collects a page's
// bytes, while the tests reach past the port to the device to load sheets, script a cut and look
// at kept settings. The window has to be accepted before the scan starts, and the size information
// is asked for only once the page has been read to its end. The restart test swaps the simulator
// for a new one halfway through.
const Bytes kSetWindowCdb = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
const Bytes kDefineScanModeCdb = {0xD6, 0x10, 0, 0, 0x14, 0};
const Bytes kSizeInformationCdb = {0x28, 0, 0x80, 0, 0, 0, 0, 0, 0x10, 0};

// The window the tool sends for the whole width: its pixels at the resolution, in 1/1200 inch.
Bytes ToolWindow(uint8_t id, uint16_t x, uint16_t y, uint32_t width, uint8_t composition = wire::kCompositionGray) {
  const auto page = wire::EncodeWindow({.identifier = id,
                                        .xResolution = x,
                                        .yResolution = y,
                                        .width = width,
                                        .length = 8400 * 1200 / 600,
                                        .composition = composition,
                                        .bitsPerPixel = 8,
                                        .rgbFormat = 1});
  return {page.begin(), page.end()};
}

// The integer divisions run left to right and round down to whole pixels before going back to
// 1/1200 inch, so the order of the factors matters. 100 dpi: 510400 / 600 = 850 pixels, giving
// 10200; 200 dpi: 1701 pixels, giving 10206; 300 dpi: 2552 pixels, giving 10208.
uint32_t ToolWidth(uint16_t x) { return 5104u * x / 600 * 1200 / x; }

m470sim::scan::Sheet Card() {
  return m470sim::scan::ParseTraySheets("text,paper=card", 1).value().front();
}

class SimulatorToolScan : public ::testing::Test {
 protected:
  std::unique_ptr<m470sim::Port> OpenPort() {
    auto port = m_Sim->Open(m470sim::kInternalName);
    In(*port, {0xD5, 0, 0x32, 0, 0x14, 0}, 20);  // past the power-up report
    return port;
  }
  // The page's bytes up to its end, read in pieces of `piece` bytes.
  static Bytes ReadPage(m470sim::Port& port, uint32_t piece) {
    Bytes page;
    for (int reads = 0; reads < 10000; ++reads) {
      const Reply r = In(port, {0x28, 0, 0, 0, 0, 0, uint8_t(piece >> 16), uint8_t(piece >> 8), uint8_t(piece), 0},
                         piece);
      if (r.status != kStiStatusGood) {
        const wire::SenseData sense = Sense(port);
        EXPECT_TRUE(sense.ili);
        // The sense information is the part of the request that was not delivered, so only the
        // bytes before it belong to the page. A page of 2567 bytes read in pieces of 1000 ends on
        // the third read with information 433, and 567 bytes are kept.
        page.insert(page.end(), r.data.begin(), r.data.begin() + (piece - sense.information));
        return page;
      }
      page.insert(page.end(), r.data.begin(), r.data.end());
    }
    ADD_FAILURE() << "the page never ended";
    return page;
  }

  m470test::TestSysroot m_Sysroot;
  // Held by pointer so that a test can destroy the model and build another over the same sysroot.
  // Declared after the sysroot, it is built later and destroyed earlier.
  std::unique_ptr<m470sim::Simulator> m_Sim = std::make_unique<m470sim::Simulator>();
};

TEST_F(SimulatorToolScan, ReducedResolutionsAreSquareWholeWidthWindowsInLinesOf16BitWords) {
  struct Case {
    const char* name;
    uint16_t x, y;
    uint32_t width;
    bool accepted;
    uint32_t lineBytes;  // gray, one side
  };
  // Line bytes are the pixels rounded up to an even count: 1701 pixels at 200 dpi take 1702 bytes,
  // while 850 and 2552 are even already. One pixel at 200 dpi is 1200 / 200 = 6 units, hence the -
  // 6. The 150 dpi width is a whole 1276 pixels, so only the resolution can be the reason for its
  // refusal.
  const Case cases[] = {
      {"100 dpi", 100, 100, ToolWidth(100), true, 850},
      {"200 dpi", 200, 200, ToolWidth(200), true, 1702},
      {"300 dpi as before", 300, 300, ToolWidth(300), true, 2552},
      {"100 across, 300 down", 100, 300, ToolWidth(100), false, 0},
      {"200 dpi a pixel short", 200, 200, ToolWidth(200) - 6, false, 0},
      {"150 dpi", 150, 150, 10208, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto port = OpenPort();
    const Reply window = Out(*port, kSetWindowCdb, ToolWindow(0, c.x, c.y, c.width));
    EXPECT_EQ(window.status, c.accepted ? kStiStatusGood : kStiStatusError);
    if (!c.accepted) {
      EXPECT_EQ(Sense(*port).Code(), 0x2600);
      continue;
    }
    m_Sim->GetDevice().LoadSheet(Card());
    ASSERT_EQ(Out(*port, {0x1B, 0, 0, 0, 1, 0}, {0}).status, kStiStatusGood);
    const Bytes page = ReadPage(*port, 0x10000);
    EXPECT_GT(page.size(), 0u);
    EXPECT_EQ(page.size() % c.lineBytes, 0u) << page.size();
    // A lower bound only, since the page may hold lines beyond the card: 54 mm is at least 212
    // lines at 100 dpi, 425 at 200 and 637 at 300.
    EXPECT_GE(page.size() / c.lineBytes, size_t(54 / 25.4 * c.y)) << "the card's length at the resolution";
  }
}

TEST_F(SimulatorToolScan, TheScanSetUpIsKeptAcrossARestart) {
  auto port = OpenPort();
  const Bytes window0 = ToolWindow(0, 100, 100, ToolWidth(100), wire::kCompositionColor);
  const Bytes window1 = ToolWindow(1, 100, 100, ToolWidth(100), wire::kCompositionColor);
  Bytes mode(20, 0), filter(20, 0), additional(20, 0), imprinter(90, 0), light(176), adjust(40);
  // Each page has four leading bytes, then its code and the count of bytes that follow: 0x0E = 14
  // makes 20 in all, and the imprinter's 0x54 = 84 makes 90. The commands below state the same
  // totals, 0x14 and 0x5A.
  mode[4] = 0x32, mode[5] = 0x0E, mode[6] = 2, mode[7] = 1, mode[10] = 0x40;
  filter[4] = 0x36, filter[5] = 0x0E, filter[7] = 3;
  additional[4] = 0x30, additional[5] = 0x0E, additional[6] = 1;
  imprinter[4] = 0x34, imprinter[5] = 0x54, imprinter[73] = 16, imprinter[74] = 0x20, imprinter[86] = 3;
  for (size_t i = 0; i < 6; ++i) imprinter[6 + i] = uint8_t("AB\\d[C"[i]);
  for (size_t i = 0; i < light.size(); ++i) light[i] = uint8_t(i * 7);
  for (size_t i = 0; i < adjust.size(); ++i) adjust[i] = uint8_t(i + 1);
  ASSERT_EQ(Out(*port, kSetWindowCdb, window0).status, kStiStatusGood);
  ASSERT_EQ(Out(*port, kSetWindowCdb, window1).status, kStiStatusGood);
  for (const Bytes& page : {mode, filter, additional}) ASSERT_EQ(Out(*port, kDefineScanModeCdb, page).status, kStiStatusGood);
  ASSERT_EQ(Out(*port, {0xD6, 0x10, 0, 0, 0x5A, 0}, imprinter).status, kStiStatusGood);
  ASSERT_EQ(Out(*port, {0xFF, 0, 0x1F, 0, 0, 0, 0, 0, 176, 0}, light).status, kStiStatusGood);
  ASSERT_EQ(Out(*port, {0xE1, 0, 0, 0, 0, 3, 0, 0, 40, 0}, adjust).status, kStiStatusGood);
  port.reset();

  // Read while the first simulator still exists, so the set-up must reach the file without waiting
  // for the model to be destroyed.
  std::ifstream in(m470sim::StateStore::DefaultPath());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("setup.window0="), std::string::npos) << text.str();

  // Powered off and on: a new model over the same state file.
  m_Sim.reset();
  m_Sim = std::make_unique<m470sim::Simulator>();
  m470sim::Device& device = m_Sim->GetDevice();
  // A page that was not kept becomes an empty vector, so the comparison fails instead of reading
  // an empty optional.
  const auto bytes = [](const auto& kept) { return kept ? Bytes(kept->begin(), kept->end()) : Bytes{}; };
  EXPECT_EQ(bytes(device.Window(0)), window0);
  EXPECT_EQ(bytes(device.Window(1)), window1);
  EXPECT_EQ(bytes(device.ScanModePage(0x32)), mode);
  EXPECT_EQ(bytes(device.ScanModePage(0x36)), filter);
  EXPECT_EQ(bytes(device.ScanModePage(0x30)), additional);
  EXPECT_EQ(bytes(device.ToolImprinterScanMode()), imprinter);
  EXPECT_EQ(device.ImprintText(), "AB\\d[C");
  auto again = OpenPort();
  EXPECT_EQ(In(*again, {0xFF, 0, 0x1E, 0, 0, 0, 0, 0, 176, 0}, 176).data, light);
  EXPECT_EQ(In(*again, {0xE0, 0, 0, 0, 0, 3, 0, 0, 40, 0}, 40).data, adjust);
  EXPECT_EQ(In(*again, {0xD5, 0, 0x32, 0, 0x14, 0}, 20).data, mode);
}

TEST_F(SimulatorToolScan, TheSizeInformationAtAPageEndIsTheSheetsSize) {
  auto port = OpenPort();
  ASSERT_EQ(Out(*port, kSetWindowCdb, ToolWindow(0, 100, 100, ToolWidth(100))).status, kStiStatusGood);
  m_Sim->GetDevice().LoadSheet(Card());
  ASSERT_EQ(Out(*port, {0x1B, 0, 0, 0, 1, 0}, {0}).status, kStiStatusGood);
  ASSERT_FALSE(ReadPage(*port, 0x10000).empty());
  const Reply size = In(*port, kSizeInformationCdb, 16);
  ASSERT_EQ(size.status, kStiStatusGood);
  ASSERT_EQ(size.data.size(), 16u);
  // 85 x 54 mm in 1/1200 inch, within a pixel or two at 100 dpi; lying centred across the feeder.
  const double width = wire::LoadBE32(&size.data[8]);
  const double length = wire::LoadBE32(&size.data[12]);
  const double left = wire::LoadBE32(&size.data[0]);
  // Expected are about 4016 wide, 2551 long and 3092 from the left. A pixel at 100 dpi is 12
  // units, so the tolerance of 30 is two and a half pixels.
  EXPECT_NEAR(width, 85 / 25.4 * 1200, 30);
  EXPECT_NEAR(length, 54 / 25.4 * 1200, 30);
  EXPECT_NEAR(left, (215.9 - 85) / 2 / 25.4 * 1200, 30);
}

TEST_F(SimulatorToolScan, APageCutShortEndsWithinALine) {
  auto port = OpenPort();
  ASSERT_EQ(Out(*port, kSetWindowCdb, ToolWindow(0, 100, 100, ToolWidth(100))).status, kStiStatusGood);
  m_Sim->GetDevice().LoadSheet(Card());
  // Set before the scan starts. The cut falls 17 bytes into the fourth line of 850, at byte 2567,
  // so the end must be reported by bytes and not by whole lines.
  m_Sim->GetDevice().SetScanScript({.cutPage = 1, .cutAfterBytes = 3 * 850 + 17});
  ASSERT_EQ(Out(*port, {0x1B, 0, 0, 0, 1, 0}, {0}).status, kStiStatusGood);
  EXPECT_EQ(ReadPage(*port, 1000).size(), 3u * 850 + 17);
}

}  // namespace
