// The M-470's device model on the simulated M-470: how the driver's windows become the device's,
// the raster of one READ piece, the page semaphore's count, the padding of short pages, the paper
// size the device does not know yet and the panel events collected between the driver's reads.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "tests/virtualscan/VirtualTicker.h"
#include "virtualscan/VsError.h"
#include "virtualscan/brisko/OxaVSBrisko.h"
#include "virtualscan/settings/OxaRegistry.h"
#include "wire/ScanSettingsPages.h"

namespace {

using ::testing::ElementsAre;

// Runs the device model against a simulated scanner and looks at three outlets: the fields it
// rewrites, the commands the device received and the messages on the scan queue. The fixture binds
// the model to a driver with a given transfer size and sends the measurement unit; a test then
// sets the mode pages and windows, calls one model method and inspects the outcome. Mode pages and
// windows are kept per direction, DRIVER for what was asked and SCANNER for what the device is to
// do. Widths are in 1/1200 inch, so 10208 is 2552 pixels at 300 dpi.
constexpr uint32_t kFullWidth = 10208;
// MODE SELECT(6): byte 4 is the parameter length and must match the 12 bytes that Bind sends.
const uint8_t kModeSelectCdb[6] = {0x15, 0x10, 0, 0, 12, 0};

// The device model with its scan queue in reach of the test.
class ProbedBrisko : public COxaVSBrisko {
 public:
  using COxaVS::m_qScanImage;
  // The messages queued so far, taken off the queue.
  std::vector<OxaMsgPtr> Queued() {
    // Draining the queue means a later call sees just the messages added since. A failed Pop ends
    // the loop, which would otherwise spin for as long as the count stays above zero.
    std::vector<OxaMsgPtr> out;
    while (m_qScanImage->GetCount() != 0) {
      OxaMsgPtr msg;
      if (!m_qScanImage->Pop(msg, 0)) break;
      out.push_back(std::move(msg));
    }
    return out;
  }
};

COxaDefineScanModeData Page(const std::array<uint8_t, wire::kScanModePageSize>& bytes) {
  COxaDefineScanModeData page;
  page.Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return page;
}

// Going through the encoded bytes gives the model a window in the layout a driver would send, not
// one filled field by field.
COxaWindowData WindowOf(const wire::WindowDescriptor& d) {
  const auto bytes = wire::EncodeWindow(d);
  COxaWindowData window;
  window.Copy(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return window;
}

// The order of the members matters: the driver is built from the simulator's device, so the
// simulator comes before it, and the model is destroyed first. The sense sink reaches into m_Vs,
// which is already built when the constructor body runs.
class DeviceModelTest : public ::testing::Test {
 protected:
  DeviceModelTest() : m_Driver(m_Sim.GetDevice()) {
    m_Driver.SetSenseSink([this](const uint8_t* s, uint32_t n) { return m_Vs.SetSenseData(s, n); });
    Bind(vstest::kMaxTransfer);
  }
  // May be called again to change the transfer size. The 12 bytes are a four-byte mode header and
  // the measurement units page: code 3, length 6, and the divisor in bytes 8 and 9, high byte
  // first, so 1200 goes out as 0x04 0xB0.
  void Bind(uint32_t maxTransfer) {
    EXPECT_TRUE(m_Vs.SetDriverInformation(m_Driver.Information(maxTransfer)));
    std::array<uint8_t, 12> units{};
    units[4] = 0x03;
    units[5] = 6;
    units[8] = 1200 >> 8;
    units[9] = 1200 & 0xFF;
    EXPECT_EQ(m_Vs.ExecWrite(kModeSelectCdb, units.data(), units.size()), 0);
  }
  void SetGeneral(const char* name, uint32_t value) {
    COxaRegistry general;
    ASSERT_TRUE(general.Open(GetVScanKeyName() + "\\General"));
    ASSERT_TRUE(general.SetDWord(name, value));
  }
  // Both directions get the same page, so a test does not depend on which of the two copies the
  // called method reads.
  void Mode(uint8_t scanSide, bool autoSize = false) {
    const auto page = Page(wire::EncodeScanMode({.scanSide = scanSide, .autoSize = autoSize, .batch = true}));
    m_Vs.ReadControl(DRIVER) = page;
    m_Vs.ReadControl(SCANNER) = page;
  }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
  ProbedBrisko m_Vs;
};

// Across, the device gets 300 or 600 dpi, so 301 already becomes 600; along, the request goes up
// to the next step, 149 to 150 for example. Moire removal and colour detection then override this.
TEST_F(DeviceModelTest, WindowsBecomeWhatTheDeviceScans) {
  struct Case {
    const char* name;
    uint16_t x, y;
    uint8_t composition, bits;
    uint8_t addOnByte9;  // moire and back-page bits
    bool detectColor;
    bool twelveBits;
    uint16_t wantX, wantY;
    uint8_t wantComposition, wantBits;
  };
  // With both moire bits set, high quality wins and gives 600 by 600. High speed brings even a 600
  // dpi request down to 300. Colour detection scans in colour at 300 dpi or more whatever
  // composition was asked, and bi-level and halftone requests are scanned as 8-bit gray.
  const Case cases[] = {
      {"bi-level 200", 200, 200, 0, 1, 0, false, false, 300, 200, 2, 8},
      {"colour 400x100", 400, 100, 5, 8, 0, false, false, 600, 150, 5, 8},
      {"gray high-quality moire", 200, 200, 2, 8, 0x40, false, false, 600, 600, 2, 8},
      {"both moire bits", 200, 200, 2, 8, 0xC0, false, false, 600, 600, 2, 8},
      {"gray high-speed moire", 600, 600, 2, 8, 0x80, false, false, 300, 300, 2, 8},
      {"colour detection", 150, 150, 2, 8, 0, true, false, 300, 300, 5, 8},
      {"colour detection keeps 600", 150, 600, 0, 1, 0, true, false, 300, 600, 5, 8},
      {"301 across", 301, 1200, 2, 8, 0, false, false, 600, 1200, 2, 8},
      {"75 across, 149 along", 75, 149, 2, 8, 0, false, false, 300, 150, 2, 8},
      {"halftone", 300, 300, 1, 1, 0, false, false, 300, 300, 2, 8},
      {"twelve-bit transfer", 300, 300, 5, 8, 0, false, true, 300, 300, 5, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for each case, also as 0, so that one case's twelve-bit setting cannot carry over
    // into the next.
    SetGeneral("Is12BitTransfer", c.twelveBits ? 1 : 0);
    auto addOn = wire::MakeScanModePage(wire::kScanModePageAddOn);
    addOn[9] = c.addOnByte9;
    if (c.detectColor) addOn[8] = 0x80;
    // The add-on page has to be in place before ChangeSetWindow, whose result depends on its moire
    // and colour detection bits.
    m_Vs.AddOn(DRIVER) = Page(addOn);
    COxaWindowData window = WindowOf({.identifier = 0, .xResolution = c.x, .yResolution = c.y, .ulx = 600,
                                      .width = 2000, .length = 3000, .composition = c.composition,
                                      .bitsPerPixel = c.bits});
    ASSERT_TRUE(m_Vs.ChangeSetWindow(window));
    EXPECT_EQ(window.GetDataContent(WindowField::XResolution), c.wantX);
    EXPECT_EQ(window.GetDataContent(WindowField::YResolution), c.wantY);
    EXPECT_EQ(window.GetDataContent(WindowField::ImageComposition), c.wantComposition);
    EXPECT_EQ(window.GetDataContent(WindowField::BitsPerPixel), c.wantBits);
    // The left edge of 600 and the width of 2000 are replaced by the full line, so cropping to the
    // driver's area is left to a later step.
    EXPECT_EQ(window.GetDataContent(WindowField::Width), kFullWidth) << "the device's whole line";
    EXPECT_EQ(window.GetDataContent(WindowField::ULX), 0u);
    EXPECT_EQ(window.GetDataContent(WindowField::Length), 3000u) << "the length as the driver sent it";
  }
}

// Two copies of the page part ways here: the driver's keeps the request as sent, while the one
// written to the device loses the bits for moire, back page, re-sampling and deskew detection.
TEST_F(DeviceModelTest, TheAddOnPageReachesTheDeviceWithThePipelinesFeaturesCleared) {
  auto addOn = wire::MakeScanModePage(wire::kScanModePageAddOn);
  addOn[7] = 0x40 | 0x01;  // deskew detection, double-feed length check
  addOn[9] = 0xE8;         // moire, back page, re-sampling
  const uint8_t cdb[6] = {0xD6, 0x10, 0, 0, 0x14, 0};
  m_Sim.GetDevice().ClearReceived();
  ASSERT_EQ(m_Vs.ExecWrite(cdb, addOn.data(), addOn.size()), 0);
  EXPECT_EQ(m_Vs.AddOn(DRIVER).GetDataContent(ScanModeField::ReSampling), 1u) << "the driver's copy is kept";
  const auto sent = m_Sim.GetDevice().ScanModePage(wire::kScanModePageAddOn);
  ASSERT_TRUE(sent);
  EXPECT_EQ((*sent)[7], 0x01) << "only the device's own double-feed check is left";
  EXPECT_EQ((*sent)[9], 0x00);
  const uint8_t shortPage[12] = {0, 0, 0, 0, 0x30, 10};
  EXPECT_EQ(m_Vs.ExecWrite(cdb, shortPage, sizeof shortPage), kVsRefused) << "too short for the fields it clears";
}

// The height is the number of whole lines in one transfer, rounded down to an even number but at
// least 2. For 2550 pixels the line is padded to 2552 bytes, and 65536 / 2552 = 25 lines become
// 24. Two sides share one line of 5100 bytes, giving 12. Auto size ignores the transfer and takes
// ten millimetres, 118 lines at 300 dpi.
TEST_F(DeviceModelTest, OnePieceIsOneTransferOfWholeEvenLines) {
  struct Case {
    const char* name;
    uint32_t width;  // 1/1200 inch at 300 dpi
    uint8_t scanSide;
    bool autoSize;
    uint32_t maxTransfer;
    uint32_t wantWidth, wantSync, wantHeight;
  };
  const Case cases[] = {
      {"2550 px", 10200, 0, false, 0x10000, 2550, 2552, 24},
      {"two-sided", 10200, 2, false, 0x10000, 5100, 5100, 12},
      {"seven lines a transfer", 10200, 0, false, 7 * 2552 + 100, 2550, 2552, 6},
      {"one line a transfer", 10200, 0, false, 2552, 2550, 2552, 2},
      {"ten millimetres for auto size", 10200, 0, true, 0x10000, 2550, 2552, 118},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bind(c.maxTransfer);
    Mode(c.scanSide, c.autoSize);
    m_Vs.Window(SCANNER, FRONT) = WindowOf({.identifier = 0, .xResolution = 300, .yResolution = 300,
                                            .width = c.width, .length = 1200, .composition = 2, .bitsPerPixel = 8});
    const std::unique_ptr<COxaImageRaster> raster = m_Vs.CreateImageRasterObject();
    ASSERT_TRUE(raster);
    EXPECT_EQ(raster->Info().Width, c.wantWidth);
    EXPECT_EQ(raster->Info().Sync, c.wantSync);
    EXPECT_EQ(raster->Info().Height, c.wantHeight);
    EXPECT_EQ(raster->Info().Order, LINE_ORDER);
  }
  Bind(2000);
  // Turns auto size off again after the last case, so the refusal comes from a 2552-byte line
  // against a 2000-byte transfer.
  Mode(0);
  EXPECT_FALSE(m_Vs.CreateImageRasterObject()) << "a line longer than a transfer makes no raster";
}

// The low counts need colour and more than 300 dpi together; gray at 600 and colour at 300 both
// get 100. Of the colour cases at 600, scan side 2 gets 1, while scan side 3 counts like a
// one-sided scan and gets 2.
TEST_F(DeviceModelTest, ThePageSemaphoreBoundsColourAbove300Dpi) {
  struct Case {
    const char* name;
    uint8_t scanSide, composition;
    uint16_t resolution;
    uint32_t want;
  };
  const Case cases[] = {
      {"colour duplex 600", 2, 5, 600, 1}, {"colour scan side 3 at 600", 3, 5, 600, 2},
      {"colour simplex 600", 0, 5, 600, 2}, {"gray 600", 2, 2, 600, 100}, {"colour 300", 2, 5, 300, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mode(c.scanSide);
    m_Vs.Window(SCANNER, FRONT) = WindowOf({.identifier = 0, .xResolution = c.resolution,
                                            .yResolution = c.resolution, .width = kFullWidth, .length = 1200,
                                            .composition = c.composition, .bitsPerPixel = 8});
    EXPECT_EQ(m_Vs.GetPageSemaphoreCount(), c.want);
  }
}

TEST_F(DeviceModelTest, AShortPageIsPaddedWithTheBackgroundToItsWindow) {
  Mode(2);
  m_Vs.m_ReadServiceData.SetSize(128);  // no front/back offset
  // The padding byte is the shading average without its low four bits: 0x0A0 becomes 0x0A and
  // 0x0B0 becomes 0x0B. The sides differ so that a swap would show.
  m_Vs.m_ShadingAvarage[FRONT].wGray = 0x0A0;
  m_Vs.m_ShadingAvarage[BACK].wGray = 0x0B0;
  for (uint8_t side = FRONT; side <= BACK; ++side) {
    m_Vs.Window(SCANNER, side) = WindowOf({.identifier = side, .xResolution = 300, .yResolution = 300,
                                           .width = kFullWidth, .length = 400, .composition = 2, .bitsPerPixel = 8});
  }
  // A two-sided line holds front and back together, 2 × 2552 = 5104 bytes.
  const uint64_t sync = 2 * 2552;
  const uint64_t required = 100 * sync;  // 400/1200 inch at 300 dpi
  ASSERT_TRUE(m_Vs.AddBlankSpace(required));
  EXPECT_TRUE(m_Vs.Queued().empty()) << "a complete page gets nothing";

  // The gap is 3 × 5104 + 10 = 15322 bytes. It is filled with three whole lines, and the ten bytes
  // over are not padded.
  ASSERT_TRUE(m_Vs.AddBlankSpace(required - 3 * sync - 10));
  const std::vector<OxaMsgPtr> queued = m_Vs.Queued();
  ASSERT_EQ(queued.size(), 1u);
  COxaImageRaster* piece = static_cast<COxaImgMsg*>(queued[0].get())->Get();
  ASSERT_TRUE(piece);
  EXPECT_TRUE(piece->IsBlankSpace());
  EXPECT_EQ(piece->Info().Height, 3u) << "the whole lines that fit the missing bytes";
  const uint8_t* bytes = piece->GetBuffer();
  EXPECT_EQ(bytes[0], 0x0A);
  EXPECT_EQ(bytes[1], 0x0B) << "front and back levels alternate as in the device's stream";

  Mode(2, true);
  // Zero bytes received would be the largest possible gap, yet in auto size the call returns false
  // and queues nothing.
  EXPECT_FALSE(m_Vs.AddBlankSpace(0)) << "an auto-size page is as long as its paper";
  EXPECT_TRUE(m_Vs.Queued().empty());
}

// The script keeps the size unknown for 100 reads, well beyond the eleven the model makes. Giving
// up is not an error: the call returns 0 and still queues one result, whose length is the largest
// signed 32-bit value.
TEST_F(DeviceModelTest, APaperLengthTheDeviceNeverKnowsIsQueuedAsUnknown) {
  vstest::VirtualTicker ticker;
  Mode(0, true);
  m_Sim.GetDevice().SetScanScript({.paperSizeUnknownReads = 100});
  m_Sim.GetDevice().ClearReceived();
  ASSERT_EQ(m_Vs.PushPaperSize(), 0);
  EXPECT_EQ(vstest::Opcodes(m_Sim.GetDevice()).size(), 11u) << "eleven reads";
  const std::vector<OxaMsgPtr> queued = m_Vs.Queued();
  ASSERT_EQ(queued.size(), 1u);
  auto* tag = static_cast<COxaTagPtrMsg<COxaReadData>*>(queued[0].get());
  EXPECT_EQ(tag->GetTagID(), OXA_PAPER_SIZE_RESULT);
  EXPECT_EQ(tag->Get()->GetDataContent(ReadDataField::Length), 0x7FFFFFFFu);
}

// Two collections are merged into one answer in which the later job digit stands. The first read
// empties the store, so the second has to go to the device.
TEST_F(DeviceModelTest, PanelEventsOfSeveralPagesAreHandedOnOnceTogether) {
  m470sim::Device& device = m_Sim.GetDevice();
  ASSERT_TRUE(device.PressButton(m470sim::PanelKey::Start));
  ASSERT_EQ(m_Vs.CollectPanelData(), 0);
  ASSERT_TRUE(device.SetJobDigit(3));
  ASSERT_TRUE(device.PressButton(m470sim::PanelKey::Stop));
  ASSERT_EQ(m_Vs.CollectPanelData(), 0);
  // The log is cleared after the collecting, so an opcode found later can only come from the
  // driver's own reads.
  device.ClearReceived();
  const uint8_t read[10] = {0x28, 0, 0x84, 0, 0, 0, 0, 0, 4, 0};
  // Twice the size asked for and zeroed, so a byte written past the four requested would show in
  // got[4].
  std::array<uint8_t, 8> got{};
  ASSERT_EQ(m_Vs.ExecRead(read, got.data(), 4), 0);
  EXPECT_TRUE(vstest::Opcodes(device).empty()) << "answered from the collected events";
  EXPECT_NE(got[0] & 0x80, 0) << "an event is waiting";
  EXPECT_EQ(got[3], 3) << "the job digit of the later press";
  EXPECT_EQ(got[4], 0) << "four bytes asked, four given";
  ASSERT_EQ(m_Vs.ExecRead(read, got.data(), 4), 0);
  EXPECT_THAT(vstest::Opcodes(device), ElementsAre(0x28)) << "nothing collected: the device answers";
}

}  // namespace
