// What the inspection and the monitors read of the device's sensors, through the tool's scanner
// object against the simulated M-470: the analog sensor block (FF 29) and the keys, switches and
// sensors of the status word (FF 52) that a person holds.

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

// The inspection's inputs: bit 31 key, 27 cover, 26 door, 25 registration sensor, 24 feed
// sensor, 23 on/off switch; together the mask 8F800000.
TEST_F(SensorReadings, TheInspectionsInputsShowAtTheirBitsWhileTheyAreHeld) {
  using m470sim::HeldInput;
  const std::pair<HeldInput, uint32_t> inputs[] = {
      {HeldInput::Start, 1u << 31},       {HeldInput::Cover, 1u << 27}, {HeldInput::Door, 1u << 26},
      {HeldInput::Registration, 1u << 25}, {HeldInput::Feed, 1u << 24},  {HeldInput::Power, 1u << 23},
  };
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
  uint32_t all = 0;
  for (const auto& [input, bit] : inputs) {
    Device().HoldInput(input, 1000);
    EXPECT_EQ(m_Scanner.ReadSensorStatus(), all | bit);
    all |= bit;
  }
  EXPECT_EQ(all, 0x8F800000u);
  m_Clock.Advance(1000);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
}

// An open cover shows where the inspection and the factory tool look for it, at the cover's bit,
// as a cover held open does; never as an open door.
TEST_F(SensorReadings, AnOpenCoverShowsAtTheCoversBitNotTheDoors) {
  constexpr uint32_t kInputs = 0x8F800000;
  Device().SetCoverOpen(true);
  EXPECT_EQ(m_Scanner.ReadSensorStatus() & kInputs, 1u << 27);
  Device().HoldInput(m470sim::HeldInput::Cover, 1000);
  EXPECT_EQ(m_Scanner.ReadSensorStatus() & kInputs, 1u << 27);
  Device().SetCoverOpen(false);
  m_Clock.Advance(1000);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
}

TEST_F(SensorReadings, TheOtherKeysShowNextToTheStartKey) {
  using m470sim::HeldInput;
  Device().HoldInput(HeldInput::Stop, 10);
  Device().HoldInput(HeldInput::Down, 20);
  Device().HoldInput(HeldInput::Up, 30);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0x70000000u);
  m_Clock.Advance(10);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0x30000000u);
  m_Clock.Advance(10);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0x10000000u);
  m_Clock.Advance(10);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
}

TEST_F(SensorReadings, AStatusReplyThatEndsShortReadsZeroForWhatDidNotComeAndOtherErrorsThrow) {
  Device().HoldInput(m470sim::HeldInput::Cover, 1000);
  Device().InjectSense(wire::MakeShortTransferSense(4));
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
  Device().InjectSense(wire::MakeShortTransferSense(100));
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 0u);
  Device().InjectSense(wire::MakeSense(wire::kSenseHardwareError, 0x4400));
  EXPECT_THROW(m_Scanner.ReadSensorStatus(), CCmdError);
  EXPECT_EQ(m_Scanner.ReadSensorStatus(), 1u << 27);
}

}  // namespace
