// The driver's commands through the real virtual scanner library to the simulated M-470: windows
// rewritten into the device's form on the way, re-sampling windows kept by the library, and the
// library's refusals and made-up senses turned into the driver's codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "driver/commands/SenseTable.h"
#include "tests/driver/CommandTestSupport.h"
#include "tests/support/ThrownCode.h"
#include "wire/ScanSettingsPages.h"

namespace {

using cmdtest::CommandTest;
using m470test::ThrownCode;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint32_t kFullWidth = 10208;  // the device's line at 1/1200 inch

class VirtualScanFrameTest : public CommandTest {
 protected:
  // The driver must be started before ExecWrite can carry the units, and the received commands are
  // cleared last, so that the tests can expect an empty list.
  void SetUp() override {
    Driver().NewDriver();
    drivertest::StartLikeDivOrod(Driver());
    SetTraceLogMode(kTraceLogReopen);
    // MODE SELECT with a 12-byte list: a 4-byte header, then the measurement units page 0x03 with
    // its 6 bytes.
    const uint8_t modeSelect[6] = {0x15, 0x10, 0, 0, 12, 0};
    std::array<uint8_t, 12> units{};
    units[4] = 0x03;
    units[5] = 6;
    // The divisor, high byte first: 1200 is 0x04 0xB0, so window positions and sizes count in
    // 1/1200 inch.
    units[8] = 1200 >> 8;
    units[9] = 1200 & 0xFF;
    Driver().ExecWrite(modeSelect, units.data(), units.size());
    Sim().ClearReceived();
  }
  // Runs even when an ASSERT leaves the test body early, so the driver is ended in every case.
  void TearDown() override { Driver().EndDriver(); }

  // Gives the code ExecWrite threw, or 0 when it threw nothing. The command block announces 52
  // bytes in its length field, bytes 6 to 8.
  int32_t SetWindow(const wire::WindowDescriptor& window) {
    static const uint8_t cdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
    const auto page = wire::EncodeWindow(window);
    return ThrownCode([&] { Driver().ExecWrite(cdb, page.data(), page.size()); });
  }
};

// In the 1/1200 inch set by SetUp this window starts 1 inch down and is 2 inches wide and 3 long,
// well short of the full line.
wire::WindowDescriptor DriverWindow(uint8_t identifier) {
  return {.identifier = identifier,
          .xResolution = 300,
          .yResolution = 300,
          .ulx = 0,
          .uly = 1200,
          .width = 2400,
          .length = 3600,
          .composition = wire::kCompositionColor,
          .bitsPerPixel = 24,
          .rgbFormat = 1};
}

TEST_F(VirtualScanFrameTest, TheDriversWindowReachesTheDeviceInItsOwnForm) {
  ASSERT_EQ(SetWindow(DriverWindow(0)), 0);
  const auto sent = Sim().GetDevice().Window(0);
  ASSERT_TRUE(sent);
  const auto window = wire::DecodeWindow(*sent);
  // The width grows from 2400 to the whole line and 24 bits become 8, still in colour; the top and
  // the length pass unchanged.
  EXPECT_EQ(window->width, kFullWidth);
  EXPECT_EQ(window->bitsPerPixel, 8);
  EXPECT_EQ(window->composition, wire::kCompositionColor);
  EXPECT_EQ(window->uly, 1200u);
  EXPECT_EQ(window->length, 3600u);
}

TEST_F(VirtualScanFrameTest, ReSamplingWindowsStayInTheLibrary) {
  EXPECT_EQ(SetWindow(DriverWindow(2)), 0);
  EXPECT_EQ(SetWindow(DriverWindow(3)), 0);
  // Success alone would not show where the windows stayed; the device must have seen no command at
  // all.
  EXPECT_THAT(Opcodes(), IsEmpty());
  EXPECT_FALSE(Sim().GetDevice().Window(2));
}

TEST_F(VirtualScanFrameTest, EveryCommandTheLibraryDoesNotKnowIsInvalid) {
  for (uint8_t code : {0x01, 0x08, 0x2B, 0x3B, 0xC6, 0xE4, 0xE5}) {
    SCOPED_TRACE(code);
    // Only the opcode is set and the other nine bytes are zero, so the refusal can rest on nothing
    // but the code.
    const uint8_t cdb[10] = {code};
    EXPECT_EQ(ThrownCode([&] { Driver().ExecNone(cdb, 10); }), -4996);
  }
  EXPECT_THAT(Opcodes(), IsEmpty());
}

TEST_F(VirtualScanFrameTest, ANullBufferIsRefusedAndNotified) {
  // The length field asks for 128 bytes, so the missing buffer is the only thing wrong with this
  // read.
  const uint8_t read[10] = {0x28, 0, 0x8C, 0, 0, 0, 0, 0, 128, 0};
  EXPECT_EQ(ThrownCode([&] { Driver().ExecRead(read, static_cast<uint8_t*>(nullptr), 128); }), -4998);
  EXPECT_EQ(TraceLines("Error -4998 occurred in VirtualScanner").size(), 1u);
  EXPECT_THAT(Opcodes(), IsEmpty());
}

TEST_F(VirtualScanFrameTest, ADeviceFailureOnAPageReadComesBackWithItsSense) {
  // Outside a batch the library has no page: it makes up the sense the driver fetches, and the
  // device is not asked.
  const uint8_t read[10] = {0x28, 0, 0x00, 0, 0, 0, 0, 0x10, 0x00, 0};
  // 0x1000 bytes, the same as the 0x10 0x00 in the command's length field.
  std::vector<uint8_t> page(0x1000);
  EXPECT_EQ(ThrownCode([&] { Driver().ExecRead(read, page.data(), page.size()); }), LookUpSense(0x5, 0x2C00));
  uint8_t sense[14] = {};
  // The sense can still be read after the driver has turned it into its code.
  EXPECT_EQ(Driver().VirtualScan().GetSenseData(sense, sizeof sense), 1);
  EXPECT_EQ(sense[2] & 0x0F, 0x5);
  EXPECT_EQ(sense[12], 0x2C);
  EXPECT_EQ(sense[13], 0x00);
  EXPECT_THAT(Opcodes(), ::testing::IsEmpty());
}

}  // namespace
