// The base family's handlers against the simulated M-470: windows rewritten into the device's form
// and re-sampling windows kept, the scan-mode pages, gamma tables kept for the pipeline, the batch
// commands and their side bookkeeping, and the checks that turn a bad page into an error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tests/support/TestSysroot.h"
#include "tests/virtualscan/SimDriverHarness.h"
#include "virtualscan/VsError.h"
#include "virtualscan/nuv/OxaVSNuv.h"
#include "wire/ScanSettingsPages.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kFullWidth = 10208;  // the device's line at 1/1200 inch

// The length byte stays 52 even where a test passes a shorter page; what varies there is the
// length argument of ExecWrite.
const uint8_t kSetWindowCdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
const uint8_t kDefineScanModeCdb[6] = {0xD6, 0x10, 0, 0, 0x14, 0};
const uint8_t kModeSelectCdb[6] = {0x15, 0x10, 0, 0, 12, 0};

// Builds 12 bytes: a header of four zeros, then page 0x03 with its length of 6. The divisor goes
// high byte first into bytes 8 and 9, so 1200 becomes 0x04, 0xB0.
std::array<uint8_t, 12> UnitsPage(uint16_t mud) {
  std::array<uint8_t, 12> page{};
  page[4] = 0x03;
  page[5] = 6;
  page[8] = static_cast<uint8_t>(mud >> 8);
  page[9] = static_cast<uint8_t>(mud);
  return page;
}

// A window that passes the checks as it stands, so each test changes just the field it is about.
// Its width of 1000 differs from the device's full width, which lets a test tell the driver's copy
// from the one that was sent.
wire::WindowDescriptor DriverWindow(uint8_t identifier) {
  return {.identifier = identifier,
          .xResolution = 300,
          .yResolution = 200,
          .ulx = 0,
          .uly = 600,
          .width = 1000,
          .length = 1400,
          .composition = wire::kCompositionGray,
          .bitsPerPixel = 8,
          .rgbFormat = 1};
}

// A system that refuses to raise the scan thread's priority.
class NoPriorityFamily : public COxaVSNuv {
 protected:
  // Failing here makes the refusal certain, whatever rights the test process has.
  bool RaiseThreadPriority() override { return false; }
};

template <class Family>
class FamilyFixture : public ::testing::Test {
 protected:
  // The units page has to go in before any window, since SetWindow fails with kVsInvalid without
  // it. The received commands are cleared last, so that a test counts only its own. The checks are
  // EXPECT because a constructor cannot use ASSERT, which returns from the function.
  FamilyFixture() : m_Driver(m_Sim.GetDevice()) {
    // The sink reaches m_Vs through this; all members are already constructed when the
    // constructor's body runs.
    m_Driver.SetSenseSink(
        [this](const uint8_t* sense, uint32_t length) { return Vs().SetSenseData(sense, length); });
    EXPECT_TRUE(Vs().SetDriverInformation(m_Driver.Information()));
    const auto units = UnitsPage(1200);
    EXPECT_EQ(Vs().ExecWrite(kModeSelectCdb, units.data(), units.size()), 0);
    device().ClearReceived();
  }
  Family& Vs() { return m_Vs; }
  m470sim::Device& device() { return m_Sim.GetDevice(); }

  int32_t SetWindow(const wire::WindowDescriptor& window) {
    const auto page = wire::EncodeWindow(window);
    return Vs().ExecWrite(kSetWindowCdb, page.data(), page.size());
  }
  int32_t DefineScanMode(const std::array<uint8_t, wire::kScanModePageSize>& page) {
    return Vs().ExecWrite(kDefineScanModeCdb, page.data(), page.size());
  }

  // The order matters: members are destroyed in reverse, so m_Vs goes first, while the driver, the
  // simulator and the sysroot still exist.
  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  vstest::SimDriver m_Driver;
  Family m_Vs;
};

using BaseFamilyTest = FamilyFixture<COxaVSNuv>;
using ScanTest = FamilyFixture<NoPriorityFamily>;

TEST_F(BaseFamilyTest, AWindowReachesTheDeviceAtItsFullWidthAndTheDriversCopyIsKept) {
  struct Case {
    const char* name;
    uint8_t identifier;
    uint8_t composition;
    uint8_t bits;
    uint8_t sentComposition;
  };
  // The device gets 8 bits per pixel in all three cases, even for 24-bit colour. Bi-level is the
  // case where the composition changes too: 0 is asked for and 2 is sent.
  const Case cases[] = {
      {.name = "gray back", .identifier = 1, .composition = 2, .bits = 8, .sentComposition = 2},
      {.name = "colour front", .identifier = 0, .composition = 5, .bits = 24, .sentComposition = 5},
      {.name = "bi-level front", .identifier = 0, .composition = 0, .bits = 1, .sentComposition = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire::WindowDescriptor asked = DriverWindow(c.identifier);
    asked.composition = c.composition;
    asked.bitsPerPixel = c.bits;
    ASSERT_EQ(SetWindow(asked), 0);
    const auto sent = device().Window(c.identifier);
    ASSERT_TRUE(sent);
    const auto window = wire::DecodeWindow(*sent);
    EXPECT_EQ(window->width, kFullWidth);
    EXPECT_EQ(window->composition, c.sentComposition);
    EXPECT_EQ(window->bitsPerPixel, 8);
    EXPECT_EQ(window->uly, asked.uly);
    EXPECT_EQ(window->length, asked.length);
    // Identifier 0 is the front and 1 the back. The DRIVER slot must still hold the request, width
    // 1000 and its own bit depth, while the SCANNER slot holds the rewritten width of 10208.
    const uint32_t side = c.identifier == 0 ? FRONT : BACK;
    const auto kept = wire::DecodeWindow(Vs().Window(DRIVER, side).Bytes());
    EXPECT_EQ(kept->width, 1000u);
    EXPECT_EQ(kept->bitsPerPixel, c.bits);
    EXPECT_EQ(Vs().Window(SCANNER, side).GetDataContent(WindowField::Width), kFullWidth);
  }
}

TEST_F(BaseFamilyTest, ReSamplingWindowsAreKeptAndNotSent) {
  // Identifiers 2 and 3 are the front and back windows for re-sampling; both land in the
  // RESAMPLING slot of their side with the identifier unchanged.
  for (uint8_t identifier : {2, 3}) {
    ASSERT_EQ(SetWindow(DriverWindow(identifier)), 0);
    const uint32_t side = identifier == 2 ? FRONT : BACK;
    EXPECT_EQ(Vs().Window(RESAMPLING, side).GetDataContent(WindowField::WindowIdentifier), identifier);
  }
  EXPECT_THAT(vstest::Opcodes(device()), IsEmpty());
}

TEST_F(BaseFamilyTest, AWindowTheDeviceCannotTakeIsRefusedBeforeItIsSent) {
  wire::WindowDescriptor wide = DriverWindow(0);
  // One unit past the limit: 10209 is refused where 10208 is the widest line.
  wide.width = kFullWidth + 1;
  EXPECT_EQ(SetWindow(wide), kVsInvalid);
  // A page too short for the fields the rewrite needs.
  const auto page = wire::EncodeWindow(DriverWindow(0));
  EXPECT_EQ(Vs().ExecWrite(kSetWindowCdb, page.data(), 20), kVsInvalid);
  EXPECT_EQ(Vs().ExecWrite(kSetWindowCdb, page.data(), 0), kVsInvalid);
  // The device's page without a basic resolution: no division by zero.
  Vs().InquiryEx(SCANNER).SetDataContent(InquiryExField::Basic_X_Resolution, 0);
  EXPECT_EQ(SetWindow(DriverWindow(0)), kVsInvalid);
  EXPECT_THAT(vstest::Opcodes(device()), IsEmpty());
}

TEST_F(BaseFamilyTest, ScanModePagesAreSentOrKeptForTheReScan) {
  auto mode = wire::EncodeScanMode({.scanSide = 2, .bothScanMode = 1});
  ASSERT_EQ(DefineScanMode(mode), 0);
  EXPECT_EQ(device().ScanModePage(0x32), mode);
  // A page that was sent is recorded in both the DRIVER and the SCANNER slot; byte 6 holds the
  // scan side, here 2 for both sides.
  EXPECT_EQ(Vs().ReadControl(DRIVER).Bytes()[6], 2);
  EXPECT_EQ(Vs().ReadControl(SCANNER).Bytes()[6], 2);

  // With the renewal bit (0xB2) the page is the re-scan's: kept, not sent.
  auto renewal = wire::EncodeScanMode({.scanSide = 0});
  renewal[4] = 0xB2;
  auto dropOut = wire::MakeScanModePage(0x36);
  // The renewal bit is 0x80 on top of the page code, so 0x36 becomes 0xB6, just as 0x32 becomes
  // 0xB2 above.
  dropOut[4] |= 0x80;
  auto addOn = wire::MakeScanModePage(0x30);
  device().ClearReceived();
  EXPECT_EQ(DefineScanMode(renewal), 0);
  EXPECT_EQ(DefineScanMode(dropOut), 0);
  EXPECT_EQ(DefineScanMode(addOn), 0) << "the add-on page stays with the library";
  EXPECT_THAT(vstest::Opcodes(device()), IsEmpty());
  EXPECT_EQ(Vs().ReadControl(RESAMPLING).Bytes()[4], 0xB2);
  EXPECT_EQ(Vs().FilterControl(RESAMPLING).Bytes()[4], 0xB6);
  EXPECT_EQ(Vs().AddOn(DRIVER).Bytes()[4], 0x30);
  // The same page that was accepted at first is refused when its length is given as zero.
  EXPECT_EQ(Vs().ExecWrite(kDefineScanModeCdb, mode.data(), 0), kVsInvalid);
}

TEST_F(BaseFamilyTest, GammaTablesStayWithTheLibrary) {
  std::array<uint8_t, 256> table;
  table.fill(0x77);
  // Byte 4 names the table and its side together: 0x48 is found again as table 0x08 of BACK. Bytes
  // 6 to 8 hold the length, 0x000100 = 256, high byte first.
  const uint8_t backGreen[10] = {0x2A, 0, 0x03, 0, 0x48, 0, 0, 1, 0, 0};
  EXPECT_EQ(Vs().ExecWrite(backGreen, table.data(), table.size()), 0);
  EXPECT_EQ(Vs().FindGammaTable(0x08, BACK)->Bytes()[10], 0x77);
  EXPECT_EQ(Vs().FindGammaTable(0x08, FRONT)->Bytes()[10], 10) << "the front table is still the identity";
  const uint8_t unknown[10] = {0x2A, 0, 0x03, 0, 0x01, 0, 0, 1, 0, 0};
  // An unknown table code still returns 0, and it is not passed on to the device either.
  EXPECT_EQ(Vs().ExecWrite(unknown, table.data(), table.size()), 0);
  EXPECT_THAT(vstest::Opcodes(device()), IsEmpty());
}

TEST_F(BaseFamilyTest, DiscardingFlipsTheSideOfATwoSidedBatch) {
  ASSERT_EQ(DefineScanMode(wire::EncodeScanMode({.scanSide = 2})), 0);
  const uint8_t discard[10] = {0xC4, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  const uint8_t side = 0;
  // The starting side is read and not assumed; two discards must lead away from it and back again.
  const uint32_t before = Vs().m_CurrentSide;
  // No page was kept for re-sampling, so there is nothing to drop; the side flips all the same.
  EXPECT_EQ(Vs().ExecWrite(discard, &side, 1), kVsInvalid);
  EXPECT_NE(Vs().m_CurrentSide, before);
  EXPECT_EQ(Vs().ExecWrite(discard, &side, 1), kVsInvalid);
  EXPECT_EQ(Vs().m_CurrentSide, before);
}

TEST_F(BaseFamilyTest, TheDeviceTellsWhetherABatchRuns) {
  // Only the simulated device's flag changes between the two questions, so the answer has to come
  // from the device each time.
  device().SetBatchRunning(true);
  EXPECT_TRUE(Vs().IsBatchProcessing());
  device().SetBatchRunning(false);
  EXPECT_FALSE(Vs().IsBatchProcessing());
}

TEST_F(BaseFamilyTest, PositionCommandsReachTheDevice) {
  const uint8_t load[10] = {0x31, 0x01};
  const uint8_t unload[10] = {0x31, 0x00};
  // The same command fails on an empty tray and succeeds once a sheet is loaded, so the device's
  // error has to come back as the return value.
  EXPECT_EQ(Vs().ExecNone(load, 10), -4411) << "an empty tray";
  device().LoadSheet({});
  EXPECT_EQ(Vs().ExecNone(load, 10), 0);
  EXPECT_EQ(device().LastObjectPosition(), 1);
  EXPECT_EQ(Vs().ExecNone(unload, 10), 0);
  EXPECT_EQ(device().LastObjectPosition(), 0);
}

// What the device received besides the scan thread's own traffic, which starts with the SCAN: its
// image reads, readiness polls and sense requests are left out.
std::vector<uint8_t> CommandsBesideTheScanThread(m470sim::Device& device) {
  constexpr uint8_t kRead = 0x28, kRequestSense = 0x03, kImage = 0x00, kReadiness = 0x9C;
  std::vector<uint8_t> codes;
  for (const m470sim::ReceivedCommand& c : device.Received()) {
    const uint8_t op = c.cdb.at(0);
    // Reads of other data types stay in the list, which is how the service data read shows up as
    // 0x28. The size is checked before byte 2 is looked at, so a shorter command is kept as well.
    const bool scanThreadRead = op == kRead && c.cdb.size() > 2 && (c.cdb[2] == kImage || c.cdb[2] == kReadiness);
    if (!scanThreadRead && op != kRequestSense) codes.push_back(op);
  }
  return codes;
}

TEST_F(ScanTest, AScanStartsWhenThePriorityCannotBeRaised) {
  ASSERT_EQ(SetWindow(DriverWindow(0)), 0);
  device().ClearReceived();
  const uint8_t scan[6] = {0x1B, 0, 0, 0, 1, 0};
  const uint8_t front = 0;
  // The data of a SCAN is the list of window identifiers, here the single byte 0, and
  // LastScanWindows shows the same list arriving at the device.
  EXPECT_EQ(Vs().ExecWrite(scan, &front, 1), 0);
  // The service data is read once, before the first scan.
  EXPECT_THAT(CommandsBesideTheScanThread(device()), ElementsAre(0x28, 0x1B));
  EXPECT_EQ(device().LastScanWindows(), std::vector<uint8_t>{0});
  // The offset is the window's uly, 600 in DriverWindow.
  EXPECT_EQ(Vs().m_ScannerTopOffset, 600u);
  EXPECT_EQ(Vs().m_ReadServiceData.GetSize(), 128u);
  device().ClearReceived();
  // The service data is already held now, so the second scan sends the SCAN alone.
  EXPECT_EQ(Vs().ExecWrite(scan, &front, 1), 0);
  EXPECT_THAT(CommandsBesideTheScanThread(device()), ElementsAre(0x1B));
}

}  // namespace

namespace {

TEST_F(ScanTest, AWindowTheDeviceNeverGotIsSentBeforeTheScan) {
  // A window set before the units: kept for the driver, but the device got none.
  Vs().m_ModeSelect.SetSize(0);
  EXPECT_EQ(SetWindow(DriverWindow(0)), kVsInvalid);
  const auto units = UnitsPage(1200);
  ASSERT_EQ(Vs().ExecWrite(kModeSelectCdb, units.data(), units.size()), 0);
  device().ClearReceived();
  const uint8_t scan[6] = {0x1B, 0, 0, 0, 1, 0};
  const uint8_t front = 0;
  EXPECT_EQ(Vs().ExecWrite(scan, &front, 1), 0);
  // The order is part of the check: service data first, then the window that was held back, and
  // the SCAN last, because it refers to that window.
  EXPECT_THAT(CommandsBesideTheScanThread(device()), ElementsAre(0x28, 0x24, 0x1B));
  const auto sent = device().Window(0);
  ASSERT_TRUE(sent);
  // The late window goes through the same rewrite as a normal one, so the device sees the full
  // width and not the 1000 asked for.
  EXPECT_EQ(wire::DecodeWindow(*sent)->width, kFullWidth);
}

}  // namespace
