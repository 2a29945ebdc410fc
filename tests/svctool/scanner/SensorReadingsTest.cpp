// What the inspection and the monitors read of the device's sensors, through the tool's scanner
// object against the simulated M-470: the analog sensor block (FF 29).

#include <gtest/gtest.h>

#include <vector>

#include "platform/time/Clock.h"
#include "tests/svctool/scanner/SimulatedScanner.h"

namespace {

using namespace scannertest;
using m470sim::AnalogValue;

class SensorReadings : public SimulatedScanner {
 protected:
  void SetUp() override {
    StartDevice();
    Connect(m_Scanner);
    ClearReceived();
  }
  m470sim::Device& Device() { return m_Simulator->GetDevice(); }

  platform::VirtualClock m_Clock;
  platform::ScopedClock m_UseClock{m_Clock};
  CScanner m_Scanner;
};

TEST_F(SensorReadings, TheAnalogBlockIsOneReadOf128BytesWithTheUltrasonicValuesAtTheirBytes) {
  Device().SetAnalogValue(AnalogValue::Sonic, 0x9A);
  Device().SetAnalogValue(AnalogValue::Noise, 0x21);
  Device().SetAnalogValue(AnalogValue::PaperSonic, 0x77);
  Device().SetAnalogValue(AnalogValue::Flags, 0x8C);
  std::vector<uint8_t> block;
  m_Scanner.ReadAnalogData(block);
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(block[7], 0x9A);
  EXPECT_EQ(block[8], 0x21);
  EXPECT_EQ(block[10], 0x77);
  EXPECT_EQ(block[42], 0x8C);
  const std::vector<uint8_t> cdb = {0xFF, 0x00, 0x29, 0, 0, 0, 0, 0, 0x80, 0};
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].cdb, cdb);
}

TEST_F(SensorReadings, AHeldAnalogValueMovesWithTheDeviceClock) {
  Device().SetAnalogValue(AnalogValue::Sonic, 40, 2000);
  std::vector<uint8_t> block;
  m_Scanner.ReadAnalogData(block);
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(block[7], 40);
  m_Clock.Advance(2000);
  m_Scanner.ReadAnalogData(block);
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(block[7], m470sim::AnalogBlock::kSteadySonic);
}

TEST_F(SensorReadings, AnAnalogBlockThatEndsShortComesBackShortAndOtherErrorsThrow) {
  Device().InjectSense(wire::MakeShortTransferSense(100));
  std::vector<uint8_t> block;
  m_Scanner.ReadAnalogData(block);
  EXPECT_EQ(block.size(), 28u);
  // A residue beyond the block leaves nothing rather than a wrapped size.
  Device().InjectSense(wire::MakeShortTransferSense(1000));
  m_Scanner.ReadAnalogData(block);
  EXPECT_TRUE(block.empty());
  Device().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x4400));
  EXPECT_THROW(m_Scanner.ReadAnalogData(block), CCmdError);
  m_Scanner.ReadAnalogData(block);
  EXPECT_EQ(block.size(), 128u);
}

}  // namespace
