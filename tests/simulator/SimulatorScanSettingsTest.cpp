/*
 * Sends raw command blocks to a simulated scanner and checks what comes back: the status, the
 * sense key and code of a refusal, and the data or the state the device then holds. The fixture
 * opens a port on a new simulator and uses up the power-up report, so its tests start from a
 * device that answers normally; the report itself is tested without the fixture. Settings go out
 * as encoded pages and are compared with what the port or the device object returns. Order matters
 * within a test, because stored modes, units and windows decide how later commands are answered.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"

namespace {

using namespace simtest;
using m470sim::Simulator;
using ::testing::ElementsAreArray;
using wire::kSenseIllegalRequest;
using wire::kStiStatusError;
using wire::kStiStatusGood;

// A window counts in 1/1200 inch until the unit divisor is changed: 5104 / 600 * 1200 = 10208.
constexpr uint32_t kFullWidth = 10208;  // 5104 at 600 dpi in 1/1200 inch

// Byte 2 picks the page and byte 4 is the length, 0x14 = 20, which callers must also pass as the
// size to read.
std::vector<uint8_t> GetScanModeCdb(uint8_t code) { return {0xD5, 0, code, 0, 0x14, 0}; }
const std::vector<uint8_t> kDefineScanModeCdb = {0xD6, 0x10, 0, 0, 0x14, 0};
// The length is the three-byte big-endian number in bytes 6 to 8, here 52. In the six-byte blocks
// above it is byte 4 alone.
const std::vector<uint8_t> kSetWindowCdb = {0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0};
const std::vector<uint8_t> kSetAdjustCdb = {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x20, 0};

// The page encoders return fixed-size arrays while the host helpers take vectors, so each page is
// copied on its way out or into a comparison.
template <size_t N>
std::vector<uint8_t> Bytes(const std::array<uint8_t, N>& a) {
  return {a.begin(), a.end()};
}

// A window the device accepts in its default state. Tests change a field or two of it, so that a
// refusal can be traced to that change. The length 13200 is 11 inches at 1200 units to the inch.
wire::WindowDescriptor FullWindow() {
  return {.identifier = 0,
          .xResolution = 300,
          .yResolution = 300,
          .ulx = 0,
          .uly = 0,
          .width = kFullWidth,
          .length = 13200,
          .composition = wire::kCompositionGray,
          .bitsPerPixel = 8,
          .rgbFormat = 1};
}

class SimulatorScanSettingsTest : public ::testing::Test {
 protected:
  SimulatorScanSettingsTest() : m_Port(m_Sim.Open(m470sim::kInternalName)) {
    // Past the power-up report of the first GET SCAN MODE.
    In(port(), GetScanModeCdb(0x32), 20);
    // Without this the read above would stay in the record of received commands that a test looks
    // at later.
    m_Sim.ClearReceived();
  }

  m470sim::Port& port() { return *m_Port; }
  m470sim::Device& device() { return m_Sim.GetDevice(); }

  // The qualified call is needed: inside the class the plain name finds this member, which hides
  // the function taking a port.
  void ExpectCondition(const Reply& r, uint8_t key, uint16_t code) {
    simtest::ExpectCondition(port(), r, key, code);
  }

  // The declaration order counts. The simulator is built after the sysroot, and the port is opened
  // from the simulator; destruction runs the other way, so the port goes first.
  m470test::TestSysroot m_Sysroot;
  Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

// Stands outside the fixture, whose constructor would already have used up the report this test
// looks for.
TEST(SimulatorPowerUpTest, FirstScanModeReadReportsTheResetOnce) {
  m470test::TestSysroot sysroot;
  Simulator sim;
  auto port = sim.Open(m470sim::kInternalName);
  ASSERT_EQ(In(*port, GetScanModeCdb(0x32), 20).status, kStiStatusError);
  const wire::SenseData sense = Sense(*port);
  EXPECT_EQ(sense.senseKey, wire::kSenseUnitAttention);
  EXPECT_EQ(sense.Code(), 0x2900);
  // Starts with 0x32, the very read that failed above, to show that the report is given once. No
  // page has been defined yet, so each answer must equal the default page for its code.
  for (uint8_t code : {0x32, 0x36, 0x30}) {
    const Reply r = In(*port, GetScanModeCdb(code), 20);
    ASSERT_EQ(r.status, kStiStatusGood) << int{code};
    EXPECT_EQ(Bytes(wire::MakeScanModePage(code)), r.data);
  }
}

TEST_F(SimulatorScanSettingsTest, DefinedScanModesReadBackAsSent) {
  const auto mode = wire::EncodeScanMode(
      {.scanSide = 2, .bothScanMode = 1, .autoSize = true, .batch = true, .maximumDocuments = 5});
  ASSERT_EQ(Out(port(), kDefineScanModeCdb, Bytes(mode)).status, kStiStatusGood);
  auto dropOut = wire::MakeScanModePage(wire::kScanModePageDropOut);
  // Changes one byte so that the page differs from the default; otherwise reading back the default
  // would pass as well.
  dropOut[11] = 3;
  ASSERT_EQ(Out(port(), kDefineScanModeCdb, Bytes(dropOut)).status, kStiStatusGood);

  EXPECT_EQ(In(port(), GetScanModeCdb(0x32), 20).data, Bytes(mode));
  EXPECT_EQ(In(port(), GetScanModeCdb(0x36), 20).data, Bytes(dropOut));
  EXPECT_EQ(device().ScanModePage(0x32), mode);
  const auto fields = wire::DecodeScanMode(*device().ScanModePage(0x32));
  ASSERT_TRUE(fields);
  EXPECT_EQ(fields->maximumDocuments, 5);
  EXPECT_FALSE(device().ScanModePage(0x30)) << "nothing received for the add-on page";
}

// Each row changes the accepted gray window and tells whether the device takes it. Among the rows,
// X passes at 300 and 600 but not at 200 or 1200, while Y passes at 150 and fails at 100.
TEST_F(SimulatorScanSettingsTest, WindowsFollowTheDeviceRules) {
  struct Case {
    const char* name;
    void (*change)(wire::WindowDescriptor&);
    bool accepted;
  };
  const Case cases[] = {
      {"gray 8 bit at 300", [](wire::WindowDescriptor&) {}, true},
      {"colour 12 bit at 600",
       [](wire::WindowDescriptor& w) {
         w.xResolution = 600;
         w.composition = wire::kCompositionColor;
         w.bitsPerPixel = 12;
       },
       true},
      {"back window", [](wire::WindowDescriptor& w) { w.identifier = 1; }, true},
      {"Y at 150", [](wire::WindowDescriptor& w) { w.yResolution = 150; }, true},
      {"X at 200", [](wire::WindowDescriptor& w) { w.xResolution = 200; }, false},
      {"X at 1200", [](wire::WindowDescriptor& w) { w.xResolution = 1200; }, false},
      {"Y below 150", [](wire::WindowDescriptor& w) { w.yResolution = 100; }, false},
      {"not full width", [](wire::WindowDescriptor& w) { w.width = kFullWidth - 8; }, false},
      {"shifted", [](wire::WindowDescriptor& w) { w.ulx = 8; }, false},
      {"bi-level", [](wire::WindowDescriptor& w) { w.bitsPerPixel = 1; }, false},
      {"halftone", [](wire::WindowDescriptor& w) { w.composition = 1; }, false},
      {"window 2", [](wire::WindowDescriptor& w) { w.identifier = 2; }, false},
      {"empty length", [](wire::WindowDescriptor& w) { w.length = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each row, so one row's change can't leak into the next. The device, however,
    // is shared and keeps the windows it accepted.
    wire::WindowDescriptor w = FullWindow();
    c.change(w);
    const auto page = wire::EncodeWindow(w);
    const Reply r = Out(port(), kSetWindowCdb, Bytes(page));
    if (c.accepted) {
      EXPECT_EQ(r.status, kStiStatusGood);
      // The page is looked up under the window's own identifier, so the back window must be stored
      // under 1 and not over the front one.
      EXPECT_EQ(device().Window(w.identifier), page);
    } else {
      ExpectCondition(r, kSenseIllegalRequest, 0x2600);
    }
  }
}

TEST_F(SimulatorScanSettingsTest, WindowWidthFollowsTheUnitsDivisor) {
  const std::vector<uint8_t> units = {0, 0, 0, 0, 0x03, 6, 0, 0, 0x02, 0x58, 0, 0};  // 600
  // The page 0x03 in these bytes carries 0x0258 = 600 as the divisor, so window measures are in
  // 1/600 inch from here on.
  ASSERT_EQ(Out(port(), {0x15, 0x10, 0, 0, 12, 0}, units).status, kStiStatusGood);
  wire::WindowDescriptor w = FullWindow();
  // The same number now means 10208 / 600, about 17 inches, twice the width of the scan area.
  ExpectCondition(Out(port(), kSetWindowCdb, Bytes(wire::EncodeWindow(w))), kSenseIllegalRequest, 0x2600);
  // 5104 / 600 inch is the same width as 10208 / 1200, so only the unit differs from the usual
  // full window.
  w.width = 5104;
  EXPECT_EQ(Out(port(), kSetWindowCdb, Bytes(wire::EncodeWindow(w))).status, kStiStatusGood);
}

// With scanSide 2 a window may be narrower than the full width and shifted, both of which are
// refused in the default mode, but it must still end inside the area.
TEST_F(SimulatorScanSettingsTest, TwoSidedScanTakesTheUnionOfItsAreas) {
  const auto mode = wire::EncodeScanMode({.scanSide = 2});
  ASSERT_EQ(Out(port(), kDefineScanModeCdb, Bytes(mode)).status, kStiStatusGood);
  wire::WindowDescriptor w = FullWindow();
  // The right edge decides: 600 + 9000 = 9600 fits within 10208, while 600 + 10208 = 10808 does
  // not.
  w.ulx = 600;
  w.width = 9000;
  EXPECT_EQ(Out(port(), kSetWindowCdb, Bytes(wire::EncodeWindow(w))).status, kStiStatusGood);
  w.width = kFullWidth;
  ExpectCondition(Out(port(), kSetWindowCdb, Bytes(wire::EncodeWindow(w))), kSenseIllegalRequest, 0x2600);
}

TEST_F(SimulatorScanSettingsTest, AdjustPageIsStoredAsSent) {
  wire::AdjustFields fields;
  fields.front = {.gain = 10, .offset = 128, .leds = {100, 200, 300, 400, 500, 600}};
  // The last value, 8191, needs 13 bits, so reading it back shows that neither its high byte nor
  // the end of the page is lost.
  fields.back = {.gain = 20, .offset = 120, .leds = {7, 8, 9, 10, 11, 8191}};
  const auto page = wire::EncodeAdjust(fields);
  ASSERT_EQ(Out(port(), kSetAdjustCdb, Bytes(page)).status, kStiStatusGood);
  EXPECT_EQ(device().AdjustPage(), page);
  EXPECT_EQ(wire::DecodeAdjust(*device().AdjustPage())->back.leds[5], 8191);
}

TEST_F(SimulatorScanSettingsTest, CommandsAnswerAsTheDeviceDoes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> cdb;
    wire::StiDirection direction;
    // This is the size the host really passes, kept apart from the length in the block so that the
    // two can disagree: "service huge" announces 0xFFFFFF bytes but offers 16.
    uint32_t length;  // data in, or data out of zeros
    uint8_t senseKey;  // 0: GOOD
    uint16_t code;
    std::vector<uint8_t> answer;  // data in expected, when given
  };
  using enum wire::StiDirection;
  // The stamp is read back big-endian from 0x10080000. A four-byte read starting one byte lower,
  // at 0x1007FFFF, therefore gives 0xFF, 0x12, 0x34, 0x56.
  ASSERT_TRUE(m_Sim.SetLightCurveStamp(0x12345678));
  // The rows run in order on one port, and the checks after the loop count on it: adding a stop
  // batch row or another accepted position changes what they must expect.
  const Case cases[] = {
      {"unload", {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"eject (the tool's unload)", {0x31, 4, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"feed the next paper from an empty tray", {0x31, 5, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0, 3, 0x3A00, {}},
      {"absolute position", {0x31, 2, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"position 6", {0x31, 6, 0, 0, 0, 0, 0, 0, 0, 0}, None, 0, 5, 0x2400, {}},
      {"stop batch", {0xD8, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"scanner status", {0xC5, 0, 0, 0, 8, 0}, In, 8, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"light-curve stamp", {0x3B, 0, 0x10, 0x08, 0, 0, 0, 0, 4, 0}, In, 4, 0, 0, {0x12, 0x34, 0x56, 0x78}},
      {"last curve piece", {0x3B, 0, 0x10, 0x0F, 0xE0, 0, 0, 0x20, 0, 0}, In, 0x2000, 0, 0, {}},
      // The curve is a region of the flash: reads go on into the erased blocks on both sides.
      {"past the curve", {0x3B, 0, 0x10, 0x0F, 0xE0, 0, 0, 0x20, 1, 0}, In, 0x2001, 0, 0, std::vector<uint8_t>(0x2001, 0xFF)},
      {"below the curve", {0x3B, 0, 0x10, 0x07, 0xFF, 0xFF, 0, 0, 4, 0}, In, 4, 0, 0, {0xFF, 0x12, 0x34, 0x56}},
      {"past the flash", {0x3B, 0, 0x10, 0xFF, 0xFF, 0xFE, 0, 0, 4, 0}, In, 4, 5, 0x2100, {}},
      {"wrapping address", {0x3B, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, In, 16, 5, 0x2100, {}},
      {"service in", {0xFF, 0, 0xCF, 0, 0, 0x50, 0, 0, 0x18, 0}, In, 0x18, 0, 0, std::vector<uint8_t>(0x18)},
      {"service out", {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 4, 0}, Out, 4, 0, 0, {}},
      {"service out short", {0xFF, 0, 0x48, 0, 0, 0, 0, 0, 8, 0}, Out, 4, 5, 0x1A00, {}},
      {"service none", {0xFF, 0, 0xC3, 0, 0, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"service unknown", {0xFF, 0, 0x01, 0, 0, 0, 0, 0, 0, 0}, None, 0, 5, 0x2400, {}},
      {"service huge", {0xFF, 0, 0x29, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, In, 16, 5, 0x2400, {}},
      {"scan mode 0x3B", {0xD5, 0, 0x3B, 0, 0x14, 0}, In, 20, 5, 0x2400, {}},
      {"scan mode short", {0xD6, 0x10, 0, 0, 0x14, 0}, Out, 19, 5, 0x1A00, {}},
      {"adjust page short", {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x10, 0}, Out, 16, 5, 0x1A00, {}},
      {"window page short", {0x24, 0, 0, 0, 0, 0, 0, 0, 51, 0}, Out, 51, 5, 0x1A00, {}},
      {"mode sense", {0x1A, 0, 0, 0, 12, 0}, In, 12, 0, 0, {}},
      {"get window", {0x25, 0, 0, 0, 0, 0, 0, 0, 52, 0}, In, 52, 0, 0, {}},
      {"sleep control", {0xD9, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"get adjust data", {0xE0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0}, In, 0x20, 0, 0, {}},
      {"send diagnostic", {0x1D, 0, 0, 0, 0, 0}, None, 0, 0, 0, {}},
      {"read 0x86", {0x28, 0, 0x86, 0, 0, 0, 0, 0, 16, 0}, In, 16, 0, 0, std::vector<uint8_t>(16)},
      {"read 0x86 huge", {0x28, 0, 0x86, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, In, 16, 5, 0x2400, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r;
    // The using enum above makes In, Out and None name the directions in this function, so the
    // host helpers need their namespace here.
    switch (c.direction) {
      case In: r = simtest::In(port(), c.cdb, c.length); break;
      case Out: r = simtest::Out(port(), c.cdb, std::vector<uint8_t>(c.length)); break;
      default: r = simtest::None(port(), c.cdb); break;
    }
    if (c.senseKey == 0) {
      EXPECT_EQ(r.status, kStiStatusGood);
      // An empty answer means that the data is not compared. A given one is matched against the
      // start of the reply, which may be longer.
      if (!c.answer.empty()) {
        ASSERT_GE(r.data.size(), c.answer.size());
        EXPECT_EQ(std::vector<uint8_t>(r.data.begin(), r.data.begin() + c.answer.size()), c.answer);
      }
    } else {
      ExpectCondition(r, c.senseKey, c.code);
    }
  }
  // The rows ask for positions 0, 4, 5, 2 and 6. The last is refused, so 2 must remain as the last
  // one.
  EXPECT_EQ(device().LastObjectPosition(), 2);
  EXPECT_EQ(device().StopBatchRequests(), 1u);
  const auto received = m_Sim.Received();
  ASSERT_TRUE(received);
  EXPECT_GE(received->size(), std::size(cases));
}

// Bit 0x04 of the first status byte tells that a batch runs; the stop command 0xD8 must clear it.
TEST_F(SimulatorScanSettingsTest, StatusTellsARunningBatchUntilStopped) {
  ASSERT_TRUE(m_Sim.SetBatchRunning(true));
  EXPECT_EQ(In(port(), {0xC5, 0, 0, 0, 8, 0}, 8).data[0] & 0x04, 0x04);
  ASSERT_EQ(None(port(), {0xD8, 0, 0, 0, 0, 0}).status, kStiStatusGood);
  EXPECT_EQ(In(port(), {0xC5, 0, 0, 0, 8, 0}, 8).data[0] & 0x04, 0);
}

// No paper is loaded here, yet the answer is 1. Once the device is made not ready, the same read
// fails with a sense condition instead of returning 0.
TEST_F(SimulatorScanSettingsTest, NextReadReadinessDoesNotNeedPaper) {
  EXPECT_THAT(In(port(), {0x28, 0, 0x9C, 0, 0, 0, 0, 0, 1, 0}, 1).data, ElementsAreArray<uint8_t>({1}));
  m_Sim.SetReady(false);
  ExpectCondition(In(port(), {0x28, 0, 0x9C, 0, 0, 0, 0, 0, 1, 0}, 1), wire::kSenseNotReady, 0x0401);
}

TEST_F(SimulatorScanSettingsTest, TruncatedBlocksAndDataAreRefusedWithoutHarm) {
  const std::vector<std::vector<uint8_t>> blocks = {
      {0xD5}, {0xD5, 0, 0x32}, {0xD6, 0x10, 0, 0, 0x14}, {0x24, 0, 0, 0, 0, 0, 0, 0, 52},
      {0x31, 0}, {0xD8}, {0xC5, 0, 0, 0}, {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x20},
      {0x3B, 0, 0x10, 0x08}, {0xFF, 0, 0xCF},
  };
  for (const auto& cdb : blocks) {
    SCOPED_TRACE(cdb[0]);
    // Data is sent even with opcodes that read, such as 0xD5 and 0xC5. The short block must be
    // refused with 0x2000 whatever the direction or the data.
    ExpectCondition(Out(port(), cdb, std::vector<uint8_t>(64, 0xFF)), kSenseIllegalRequest, 0x2000);
  }
  // Data shorter than the block announces, and hostile lengths.
  const std::vector<std::pair<std::vector<uint8_t>, size_t>> data = {
      {{0xD6, 0x10, 0, 0, 0xFF, 0}, 20},
      {{0xD6, 0x10, 0, 0, 0x05, 0}, 5},
      {{0x24, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, 52},
      {{0x24, 0, 0, 0, 0, 0, 0, 0, 4, 0}, 4},
      {{0xE1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, 32},
      {{0xE1, 0, 0, 0, 0, 0, 0, 0, 0x40, 0}, 64},
      {{0xFF, 0, 0x5F, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0}, 16},
  };
  // Two kinds of row share one code. Some announce more than they send, such as 255 against 20;
  // others send all they announce, but the size is wrong for the page, such as 5 instead of 20 or
  // 64 instead of 32.
  for (const auto& [cdb, size] : data) {
    SCOPED_TRACE(cdb[0]);
    ExpectCondition(Out(port(), cdb, std::vector<uint8_t>(size, 0xFF)), kSenseIllegalRequest, 0x1A00);
  }
  // A refused command must store nothing, so all three settings are still unset.
  EXPECT_FALSE(device().AdjustPage());
  EXPECT_FALSE(device().Window(0));
  EXPECT_FALSE(device().ScanModePage(0x32));
}

TEST_F(SimulatorScanSettingsTest, PagesWithValuesTheDeviceLacksAreRefused) {
  auto mode = wire::EncodeScanMode({.scanSide = 4});
  ExpectCondition(Out(port(), kDefineScanModeCdb, Bytes(mode)), kSenseIllegalRequest, 0x2600);
  auto dropOut = wire::MakeScanModePage(wire::kScanModePageDropOut);
  dropOut[13] = 4;  // a custom colour: the virtual scanner's work, not the device's
  ExpectCondition(Out(port(), kDefineScanModeCdb, Bytes(dropOut)), kSenseIllegalRequest, 0x2600);
  // The page is well formed and of the right length, so it is the code 0x31 itself that is
  // refused.
  auto other = wire::MakeScanModePage(0x31);
  ExpectCondition(Out(port(), kDefineScanModeCdb, Bytes(other)), kSenseIllegalRequest, 0x2600);
  EXPECT_FALSE(device().ScanModePage(0x36));
}

}  // namespace

namespace {

// The data of a scan command lists window identifiers, one byte each, and byte 4 of the block says
// how many follow.
TEST_F(SimulatorScanSettingsTest, AScanTakesTheWindowsTheDeviceHolds) {
  const std::vector<uint8_t> scanOne = {0x1B, 0, 0, 0, 1, 0};
  const std::vector<uint8_t> scanTwo = {0x1B, 0, 0, 0, 2, 0};
  // No window yet: only the calibration scans (dark 0xFF, light 0xFE) need none.
  ExpectCondition(Out(port(), scanOne, {0}), kSenseIllegalRequest, 0x2600);
  ASSERT_EQ(Out(port(), scanOne, {0xFF}).status, kStiStatusGood);
  ASSERT_EQ(Out(port(), scanOne, {0xFE}).status, kStiStatusGood);

  ASSERT_EQ(Out(port(), kSetWindowCdb, Bytes(wire::EncodeWindow(FullWindow()))).status, kStiStatusGood);
  ASSERT_EQ(Out(port(), scanOne, {0}).status, kStiStatusGood);
  EXPECT_EQ(device().LastScanWindows(), std::vector<uint8_t>{0});
  // Window 0 is held by now, but one missing window is enough to refuse the whole list.
  ExpectCondition(Out(port(), scanTwo, {0, 1}), kSenseIllegalRequest, 0x2600);  // no back window
  // Three bytes are announced and three sent, so the lengths agree. The count itself is refused,
  // with the code for a bad block field, not the one for bad data.
  ExpectCondition(Out(port(), {0x1B, 0, 0, 0, 3, 0}, {0, 1, 0}), kSenseIllegalRequest, 0x2400);
  // Fewer bytes than the block says.
  ExpectCondition(Out(port(), scanTwo, {0}), kSenseIllegalRequest, 0x1A00);

  // A batch runs from the scan until the sheet is unloaded.
  const Reply status = In(port(), {0xC5, 0, 0, 0, 8, 0}, 8);
  // The scans refused since the accepted one must not have ended its batch. Using at() makes an
  // empty reply throw instead of being read out of bounds.
  EXPECT_EQ(status.data.at(0) & 0x04, 0x04);
}

}  // namespace
