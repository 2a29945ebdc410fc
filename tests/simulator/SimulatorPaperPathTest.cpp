// The paper path as the service tool's mechanics commands drive it: the status word follows the
// motors, the tray and the cover, one step of the sheet per status read.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/Simulator.h"
#include "tests/simulator/SimHost.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"

namespace {

using namespace simtest;
using m470sim::PaperPath;

constexpr uint32_t kPaper = PaperPath::kPaperPresent;
constexpr uint32_t kRegist = PaperPath::kRegistration;
constexpr uint32_t kSensor = PaperPath::kSheetAtSensor;
constexpr uint32_t kCover = PaperPath::kCoverOpenS0 | PaperPath::kCoverOpenS3;

std::vector<uint8_t> Vendor(uint8_t sub, uint32_t length) {
  return {0xFF, 0, sub, 0, 0, 0, uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length), 0};
}

class SimulatorPaperPath : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Port = m_Sim.Open(m470sim::kInternalName);
    ASSERT_TRUE(m_Port);
  }
  uint32_t Status() {
    const Reply r = In(*m_Port, Vendor(0x52, 4), 4);
    EXPECT_EQ(r.status, wire::kStiStatusGood);
    if (r.data.size() != 4) return 0xFFFFFFFF;
    return uint32_t(r.data[0]) << 24 | uint32_t(r.data[1]) << 16 | uint32_t(r.data[2]) << 8 | r.data[3];
  }
  void Motor(uint8_t sub, uint16_t speed, uint8_t mode) {
    EXPECT_EQ(Out(*m_Port, Vendor(sub, 3), {uint8_t(speed >> 8), uint8_t(speed), mode}).status, wire::kStiStatusGood);
  }
  m470sim::Device& Device() { return m_Sim.GetDevice(); }

  m470test::TestSysroot m_Root;
  m470sim::Simulator m_Sim;
  std::unique_ptr<m470sim::Port> m_Port;
};

TEST_F(SimulatorPaperPath, ASheetPassesTheSensorsOneStepPerStatusReadWhileAMotorDrivesIt) {
  EXPECT_EQ(Status(), 0u);
  ASSERT_TRUE(RunOption(m_Sim, "--load", "blank,sheets=2"));
  EXPECT_EQ(Status(), kPaper);
  // Stopped motors move nothing, however often the status is read.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Status(), kPaper);
  EXPECT_EQ(Device().SheetsInTray(), 2u);

  Motor(0x5E, 200, 0x01);  // pick forward
  Motor(0x50, 300, 0x00);  // main forward
  // The read that sees the sheet enter the path is read 0: position 0.
  std::vector<uint32_t> words;
  for (int i = 0; i <= PaperPath::kExitAt; ++i) words.push_back(Status());
  EXPECT_EQ(Device().SheetsInTray(), 1u);
  auto firstWith = [&](uint32_t bit, bool set) {
    for (size_t i = 0; i < words.size(); ++i) {
      if (((words[i] & bit) != 0) == set) return int(i);
    }
    return -1;
  };
  EXPECT_EQ(firstWith(kRegist, true), PaperPath::kRegistrationAt);
  EXPECT_EQ(firstWith(kSensor, true), PaperPath::kSensorAt);
  EXPECT_EQ(words[PaperPath::kSensorAt + PaperPath::kSheetSteps - 1] & kSensor, kSensor);
  EXPECT_EQ(words[PaperPath::kSensorAt + PaperPath::kSheetSteps] & (kSensor | kRegist), 0u);
  // The second sheet keeps the feed sensor covered all along.
  for (uint32_t w : words) EXPECT_EQ(w & kPaper, kPaper);
  // Out at the exit; the pick motor still runs forward, so the next read takes the last sheet.
  EXPECT_EQ(Device().Mechanics().sheet, -1);
  Status();
  EXPECT_EQ(Device().SheetsInTray(), 0u);
  EXPECT_EQ(Device().Mechanics().sheet, 0);

  // Only the feed motor, backwards, holds the sheet where it is.
  Motor(0x5E, 0, 0);
  Motor(0x50, 300, 0x02);
  const uint32_t held = Status();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(), held);
  EXPECT_EQ(Device().Mechanics().sheet, 0);
}

TEST_F(SimulatorPaperPath, AnOpenCoverShowsInTheStatusAndStopsTheSheet) {
  ASSERT_TRUE(RunOption(m_Sim, "--load", "blank"));
  Motor(0x5E, 200, 0x01);
  Status();
  Status();
  ASSERT_EQ(Device().Mechanics().sheet, 1);
  ASSERT_TRUE(RunOption(m_Sim, "--cover", "open"));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Status(), kPaper | kCover);
  EXPECT_EQ(Device().Mechanics().sheet, 1);
  ASSERT_TRUE(RunOption(m_Sim, "--cover", "closed"));
  EXPECT_EQ(Status(), kPaper);
  EXPECT_EQ(Device().Mechanics().sheet, 2);
  EXPECT_FALSE(RunOption(m_Sim, "--cover", "ajar"));
  EXPECT_FALSE(RunOption(m_Sim, "--cover", std::nullopt));
}

TEST_F(SimulatorPaperPath, APanelKeyShowsWhileItsPressWaitsToBeRead) {
  ASSERT_TRUE(Device().PressButton(m470sim::PanelKey::Stop));
  EXPECT_EQ(Status(), PaperPath::kStopKey);
  ASSERT_TRUE(Device().PressButton(m470sim::PanelKey::Start));
  EXPECT_EQ(Status(), PaperPath::kStopKey | PaperPath::kStartKey);
  // Reading the panel page takes the oldest press (the stop) off the queue.
  EXPECT_EQ(In(*m_Port, ReadCdb(0x84, 0, 8), 8).status, wire::kStiStatusGood);
  EXPECT_EQ(Status(), PaperPath::kStartKey);
  EXPECT_EQ(In(*m_Port, ReadCdb(0x84, 0, 8), 8).status, wire::kStiStatusGood);
  EXPECT_EQ(Status(), 0u);
}

TEST_F(SimulatorPaperPath, TheMechanicsKeepWhatTheCommandsSetAndRefuseMalformedOnes) {
  Motor(0x50, 0x07D0, 0x03);
  Motor(0x5E, 0x0190, 0x01);
  Motor(0x5F, 1, 0x02);
  EXPECT_EQ(Out(*m_Port, Vendor(0x5F, 1), {0x05}).status, wire::kStiStatusGood);
  EXPECT_EQ(Out(*m_Port, Vendor(0x53, 5), {0x46, 0, 1, 0, 0}).status, wire::kStiStatusGood);
  EXPECT_EQ(Out(*m_Port, Vendor(0x5E, 8), {0x11, 0, 0x07, 0xD0, 0, 0, 0, 1}).status, wire::kStiStatusGood);
  m470sim::PaperPathState s = Device().Mechanics();
  EXPECT_EQ(s.main, (m470sim::MotorState{2000, 0x03}));
  EXPECT_EQ(s.pick, (m470sim::MotorState{400, 0x01}));
  EXPECT_TRUE(s.flatbed);
  EXPECT_EQ(s.flatbedMode, 0x02);
  EXPECT_EQ(s.switches, 0x05);
  EXPECT_EQ(s.leds, 0x46);
  EXPECT_EQ(s.ledExtra, 1);
  EXPECT_EQ(s.jogSpeed, 2000);
  EXPECT_EQ(Out(*m_Port, Vendor(0x5E, 8), {0x12, 0, 0, 0, 0, 0, 0, 1}).status, wire::kStiStatusGood);
  EXPECT_EQ(Device().Mechanics().jogSpeed, 0);

  struct Case {
    const char* name;
    std::vector<uint8_t> cdb;
    std::vector<uint8_t> data;
  };
  const Case refused[] = {
      {"feed motor of 2 bytes", Vendor(0x50, 2), {1, 2}},
      {"LEDs of 4 bytes", Vendor(0x53, 4), {0, 0, 0, 0}},
      {"jog with an unknown motor", Vendor(0x5E, 8), {0x13, 0, 0, 1, 0, 0, 0, 1}},
      {"pick of 5 bytes", Vendor(0x5E, 5), {0, 0, 0, 0, 0}},
      {"switches of 2 bytes", Vendor(0x5F, 2), {0, 0}},
      {"data shorter than the length", Vendor(0x50, 3), {1}},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Out(*m_Port, c.cdb, c.data).status, wire::kStiStatusError);
    Sense(*m_Port);
  }
  EXPECT_EQ(In(*m_Port, Vendor(0x52, 5), 5).status, wire::kStiStatusError);
  Sense(*m_Port);
  // A two-byte read answers the word's first two bytes (the on/off switch held shows in the second).
  Device().HoldInput(m470sim::HeldInput::Power, 600000);
  const Reply shortRead = In(*m_Port, Vendor(0x52, 2), 2);
  EXPECT_EQ(shortRead.data, (std::vector<uint8_t>{0x00, 0x80}));
  EXPECT_EQ(Device().Mechanics().main, (m470sim::MotorState{2000, 0x03}));
}

}  // namespace
