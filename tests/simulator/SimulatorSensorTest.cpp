// The simulated M-470's sensor: raw 12-bit levels from the dark level, the offset and gain registers
// and the LED powers, saturation, dark and light calibration scans over the device's window, and the
// light curve in the flash with its changeable stamp.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "simulator/Flash.h"
#include "simulator/Simulator.h"
#include "simulator/Verbs.h"
#include "simulator/sensor/SensorModel.h"
#include "tests/simulator/SimulatorProgram.h"
#include "tests/simulator/VerbOption.h"
#include "tests/support/TestSysroot.h"
#include "wire/Bytes.h"
#include "wire/ScanSettingsPages.h"
#include "wire/SenseData.h"

namespace {

using m470sim::sensor::SensorModel;
using m470sim::sensor::SensorProfile;

// Samples a plane in the test lines. The means below average over these 64 columns, so their
// tolerances are for a line as a whole, not for a single column.
constexpr uint32_t kPx = 64;

// Both sides get the same values, so a test need not care which side it exposes. Of the six LED
// powers, entries 0 and 3 are the red pair, as the tests below light them.
wire::AdjustFields Registers(uint8_t gain, uint8_t offset, std::array<uint16_t, 6> leds) {
  return {.front = {.gain = gain, .offset = offset, .leds = leds}, .back = {.gain = gain, .offset = offset, .leds = leds}};
}

// Mean raw level of a side's plane for a page of one reflectance level.
double Mean(const SensorModel& model, uint32_t planes, uint32_t plane, uint16_t level, bool lampsOn,
            uint32_t bits = 12, uint32_t xres = 300, uint8_t grayLamps = m470sim::sensor::kAllLamps) {
  // The planes lie one after another in a single buffer, which Expose overwrites with the sensor's
  // levels. Plane 2 of three therefore spans samples 128 to 191.
  std::vector<uint16_t> line(size_t{planes} * kPx, level);
  model.Expose(0, planes, kPx, xres, bits, lampsOn, line.data(), grayLamps);
  const auto first = line.begin() + plane * kPx;
  return std::accumulate(first, first + kPx, 0.0) / kPx;
}

// Without a profile the model is ideal: levels pass unchanged with the lamps on, and with them off
// the result is 0, not the dark level of a physical sensor.
TEST(SensorModel, TheIdealSensorPassesPagesOnAndReadsNothingWithTheLampsOff) {
  SensorModel model;
  std::vector<uint16_t> line = {0, 100, 4095};
  model.Expose(0, 1, 3, 300, 12, true, line.data());
  EXPECT_EQ(line, (std::vector<uint16_t>{0, 100, 4095}));
  model.Expose(0, 1, 3, 300, 12, false, line.data());
  EXPECT_EQ(line, (std::vector<uint16_t>{0, 0, 0}));
}

TEST(SensorModel, RegistersMoveTheLevelAsTheirFormulasInvert) {
  SensorModel model;
  model.SetProfile(SensorProfile{});
  model.SetAdjust(Registers(0, 128, {}));
  // The page is at full reflectance here, yet with the lamps off none of it may show. Later checks
  // subtract this level to leave the light's share alone.
  const double dark = Mean(model, 1, 0, 4095, false);
  EXPECT_NEAR(dark, 150, 20) << "the dark level at gain 0 and offset 128";
  model.SetAdjust(Registers(0, 138, {}));
  EXPECT_NEAR(Mean(model, 1, 0, 4095, false) - dark, 10 * SensorModel::kOffsetStep, 1) << "ten offset steps";
  // Gain multiplies the dark level too, so this compares a ratio where the offset check compares a
  // difference: 79 / 59 is about 1.34, which takes a dark level of 150 to about 201.
  model.SetAdjust(Registers(20, 128, {}));
  EXPECT_NEAR(Mean(model, 1, 0, 4095, false) / dark, 79.0 / 59.0, 0.01) << "gain 20 amplifies by 79 / 59";

  // A power of 1000 in the red pair gives about 1200 levels above dark on a full white line. The
  // other pairs stay at 0, so light leaking between planes would show in the green check.
  model.SetAdjust(Registers(0, 128, {1000, 0, 0, 1000, 0, 0}));
  EXPECT_NEAR(Mean(model, 3, 0, 4095, true) - dark, 1200, 60) << "red lit by the red pair";
  EXPECT_NEAR(Mean(model, 3, 1, 4095, true), dark, 1) << "green dark without its pair";
  EXPECT_NEAR(Mean(model, 3, 0, 2048, true) - dark, 600, 40) << "half the reflectance, half the light";
  EXPECT_NEAR(Mean(model, 3, 0, 4095, true, 12, 600) - dark, 600, 40) << "600 dpi: half the light a column";
  // The three pairs add up to 3100, and with a dark level near 150 the sum stays below 4095.
  // Higher powers would clip it and hide a wrong sum.
  model.SetAdjust(Registers(0, 128, {1000, 1000, 1000, 1000, 1000, 1000}));
  EXPECT_NEAR(Mean(model, 1, 0, 4095, true) - dark, 1200 + 1000 + 900, 150) << "gray: all three pairs light";
  using m470sim::sensor::kBlueLamp;
  using m470sim::sensor::kGreenLamp;
  using m470sim::sensor::kRedLamp;
  // All six powers are still set here. The lamp mask alone decides which pairs a gray line is lit
  // by.
  EXPECT_NEAR(Mean(model, 1, 0, 4095, true, 12, 300, kRedLamp) - dark, 1200, 60) << "red dropped: its pair alone";
  EXPECT_NEAR(Mean(model, 1, 0, 4095, true, 12, 300, kGreenLamp | kBlueLamp) - dark, 1000 + 900, 100)
      << "red emphasised: the two other pairs";
  // Full white is 255 at 8 bits and 4095 at 12, so both calls expose the same page. A 12-bit level
  // of 3250 becomes 203, and the tolerance of 1 covers the fraction dropped.
  EXPECT_NEAR(Mean(model, 1, 0, 255, true, 8), Mean(model, 1, 0, 4095, true) / 16, 1) << "8 bits: the high 8 of 12";
  // Even at 900 levels per 1000 of power, the lowest rate above, 8191 would give about 7370. Every
  // column must clip at 4095, which is why the mean is compared exactly.
  model.SetAdjust(Registers(0, 128, {8191, 8191, 8191, 8191, 8191, 8191}));
  EXPECT_EQ(Mean(model, 3, 2, 4095, true), 4095) << "saturated";
}

// What wears on the sensor moves its levels as a new calibration must undo: an aged lamp lights
// less, a drifted dark level adds to every column, a drifted amplifier scales the whole level.
TEST(SensorModel, FaultsMoveTheLevelsOfAPhysicalSensorOnly) {
  SensorModel model;
  model.SetProfile(SensorProfile{});
  model.SetAdjust(Registers(0, 128, {1000, 0, 0, 1000, 0, 0}));
  // Dark and lit are taken before any fault is set, and lit is net of dark, so each fault can be
  // checked against the part it should move.
  const double dark = Mean(model, 3, 0, 4095, false);
  const double lit = Mean(model, 3, 0, 4095, true) - dark;
  model.SetFaults({.lampPercent = 50});
  EXPECT_NEAR(Mean(model, 3, 0, 4095, true) - dark, lit / 2, 1) << "half the light";
  EXPECT_NEAR(Mean(model, 3, 0, 4095, false), dark, 0.5) << "the dark level is no lamp's";
  model.SetFaults({.darkShift = 40});
  EXPECT_NEAR(Mean(model, 3, 0, 4095, false) - dark, 40, 1);
  // SetFaults replaces the whole set: the expected level has neither the halved lamp nor the shift
  // of 40 from the calls before. About 1350 times 1.5 is 2025, still clear of saturation.
  model.SetFaults({.gainPercent = 150});
  EXPECT_NEAR(Mean(model, 3, 0, 4095, true), 1.5 * (dark + lit), 2);

  // No profile is set, so even faults this large must leave the line as it was.
  SensorModel ideal;
  ideal.SetFaults({.lampPercent = 10, .darkShift = 300, .gainPercent = 200});
  std::vector<uint16_t> line = {0, 100, 4095};
  ideal.Expose(0, 1, 3, 300, 12, true, line.data());
  EXPECT_EQ(line, (std::vector<uint16_t>{0, 100, 4095})) << "an ideal sensor has nothing to wear";
}

class SensorDeviceTest : public ::testing::Test {
 protected:
  // Opening the session goes through m_Sim, so m_Session has to stay declared after it. The
  // destructor closes the session while the simulator is still alive.
  SensorDeviceTest() : m_Session(device().OpenSession()) {}
  ~SensorDeviceTest() override { device().CloseSession(m_Session); }
  m470sim::Device& device() { return m_Sim.GetDevice(); }
  m470sim::ScsiOutcome Run(std::vector<uint8_t> cdb, wire::StiDirection direction, std::vector<uint8_t> out,
                           uint32_t in = 0) {
    return device().Execute(m_Session, cdb, direction, out, in);
  }
  // Reads from the light curve's region by command: the absolute address goes big-endian into
  // bytes 2 to 5 and the length into bytes 6 to 8. Offset 0x7E000 with length 8192 gives address
  // 0x100FE000 and length bytes 00 20 00.
  std::vector<uint8_t> Memory(uint32_t offset, uint32_t length) {
    std::vector<uint8_t> cdb = {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    wire::StoreBE32(&cdb[2], 0x10080000 + offset);
    wire::StoreBE24(&cdb[6], length);
    const auto r = Run(cdb, wire::StiDirection::In, {}, length);
    EXPECT_EQ(r.status, wire::kStiStatusGood);
    return r.dataIn;
  }

  // Declared before the simulator, so it is in place when the simulator starts and outlives it.
  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
  m470sim::Session m_Session;
};

TEST_F(SensorDeviceTest, CalibrationScansReadTheReferenceOverTheWindow) {
  using enum wire::StiDirection;
  device().SetSensorProfile(SensorProfile{});
  // Sizes are in 1/1200 inch: a length of 32 is 8 lines at 300 dpi, and a width of 10208 is 2552
  // samples.
  const auto window = wire::EncodeWindow({.identifier = 0, .xResolution = 300, .yResolution = 300, .width = 10208,
                                          .length = 8 * 1200 / 300, .composition = wire::kCompositionGray,
                                          .bitsPerPixel = 12});
  ASSERT_EQ(Run({0x24, 0, 0, 0, 0, 0, 0, 0, 52, 0}, Out, {window.begin(), window.end()}).status, wire::kStiStatusGood);
  const auto page = wire::EncodeAdjust(Registers(0, 128, {2000, 2000, 2000, 2000, 2000, 2000}));
  ASSERT_EQ(Run({0xE1, 0, 0, 0, 0, 0, 0, 0, 32, 0}, Out, {page.begin(), page.end()}).status, wire::kStiStatusGood);
  const uint32_t lineBytes = 2552 * 12 / 8;
  // One window and one set of registers serve both scans. The identifier sent with the start
  // command picks the lamps: 0xFF scans with them off, 0xFE with them on.
  for (const uint8_t id : {0xFF, 0xFE}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(Run({0x1B, 0, 0, 0, 1, 0}, Out, {id}).status, wire::kStiStatusGood);
    // The scan holds 8 lines of 3828 bytes, 30624 in all, so a request for 65535 takes everything
    // at once and runs past the end. The error status is thus the expected result, with the data
    // still delivered.
    const auto r = Run({0x28, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0}, In, {}, 0xFFFF);
    ASSERT_EQ(r.status, wire::kStiStatusError);
    ASSERT_TRUE(r.sense);
    EXPECT_TRUE(r.sense->ili) << "the end of the scan's lines";
    EXPECT_EQ(r.dataIn.size(), 8u * lineBytes);
    // The first sample of a line, 12 bits little-endian.
    const uint32_t first = r.dataIn[0] | (r.dataIn[1] & 0x0F) << 8;
    if (id == 0xFF) {
      EXPECT_LT(first, 250u) << "lamps off: the dark level";
    } else {
      EXPECT_GT(first, 2000u) << "the white reference under the lamps";
    }
    ASSERT_EQ(Run({0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}, None, {}).status, wire::kStiStatusGood);
  }
}

TEST_F(SensorDeviceTest, TheLightCurveLiesInTheFlashUnderAChangeableStamp) {
  // Erased flash reads as 0xFF throughout, so a stamp of 0xFFFFFFFF means that there is no curve
  // and cannot mark a real one.
  EXPECT_EQ(Memory(0, 16), std::vector<uint8_t>(16, 0xFF)) << "erased: no curve";
  EXPECT_EQ(device().SensorState().curveStamp, 0xFFFFFFFFu);
  // Stamping an erased region writes a whole curve with its header, not just the four stamp bytes,
  // as the fields checked below show.
  device().SetLightCurveStamp(0x01020304);
  const std::vector<uint8_t> head = Memory(0, 48);
  // The stamp is stored high byte first, while the two-byte fields after it are read low byte
  // first: the scale of 1024 is the bytes 00 04.
  EXPECT_EQ(wire::LoadBE32(head.data()), 0x01020304u);
  EXPECT_EQ(head[8], 8) << "eight entries";
  EXPECT_EQ(head[12], 32) << "a 32-byte header";
  EXPECT_EQ(head[16] | head[17] << 8, 1) << "gray";
  EXPECT_EQ(head[20] | head[21] << 8, 1024) << "the scale";
  EXPECT_EQ(head[24] | head[25] << 8, 2552) << "values a plane: the line at 300 dpi";
  // The value is set first and the stamp changed after it, so the read below also shows that a new
  // stamp keeps the value.
  device().SetLightCurveValue(512);
  device().SetLightCurveStamp(0x01020305);
  const std::vector<uint8_t> again = Memory(0, 48);
  EXPECT_EQ(wire::LoadBE32(again.data()), 0x01020305u);
  EXPECT_EQ(again[44] | again[45] << 8, 512) << "the first value";
  // The region is 0x80000 bytes long. A full reply at its very end shows that the command serves
  // it up to the last byte.
  EXPECT_EQ(Memory(0x80000 - 8192, 8192).size(), 8192u) << "the last piece";
  // The same bytes are the flash's: its own read command shows them, and they outlive the program.
  std::vector<uint8_t> flash(48);
  ASSERT_TRUE(m470sim::ReadFlashBytes(device().Flash(), 0x10080000, flash.data(), flash.size()));
  EXPECT_EQ(flash, again);
  {
    // A second simulator on the same sysroot gets its stamp and value from the flash file, since
    // nothing has set them on this one. Its scope ends before the curve is erased below.
    m470sim::Simulator next;
    ASSERT_TRUE(m470sim::ReadFlashBytes(next.GetDevice().Flash(), 0x10080000, flash.data(), flash.size()));
    EXPECT_EQ(flash, again) << "kept in the flash file";
    EXPECT_EQ(next.GetDevice().SensorState().curveStamp, 0x01020305u);
    EXPECT_EQ(next.GetDevice().SensorState().curveValue, 512u);
  }
  // The stamp for no curve clears the header and the values along with it, not just its own four
  // bytes.
  device().SetLightCurveStamp(0xFFFFFFFF);
  EXPECT_EQ(Memory(0, 48), std::vector<uint8_t>(48, 0xFF)) << "no curve: the region erased again";
}

// ---- the sensor's verbs ----

class SensorVerbTest : public ::testing::Test {
 protected:
  // An empty result means the option was refused. A missing value stands for an option given
  // without one, which is not the same as an empty string.
  std::optional<std::vector<uint8_t>> Run(const char* option, std::optional<std::string_view> value) {
    return simtest::RunOption(m_Sim, option, value);
  }
  m470sim::sensor::SensorState State() { return m_Sim.GetDevice().SensorState(); }

  m470test::TestSysroot m_Sysroot;
  m470sim::Simulator m_Sim;
};

TEST_F(SensorVerbTest, OptionsSwitchTheSensorAndItsFaultsAndRefuseWhatIsOutOfRange) {
  struct Case {
    const char* option;
    const char* value;
    bool accepted;
  };
  // The refused numbers lie just outside their ranges, such as 0 and 101 for the lamp and 49 for
  // the gain. The refused texts are a missing seed, a part given twice, a trailing comma and an
  // unknown part.
  const Case cases[] = {
      {"--sensor", "physical", true},        {"--sensor", "physical:11", true},
      {"--sensor", "ideal", true},           {"--sensor", "physical:", false},
      {"--sensor", "physicalx", false},      {"--sensor", "", false},
      {"--lamp-ageing", "60", true},         {"--lamp-ageing", "0", false},
      {"--lamp-ageing", "101", false},       {"--lamp-ageing", "-5", false},
      {"--sensor-drift", "dark:-40", true},  {"--sensor-drift", "dark:+40,gain:120", true},
      {"--sensor-drift", "gain:80", true},   {"--sensor-drift", "none", true},
      {"--sensor-drift", "gain:49", false},  {"--sensor-drift", "dark:1001", false},
      {"--sensor-drift", "dark:1,dark:2", false}, {"--sensor-drift", "dark:1,", false},
      {"--sensor-drift", "offset:3", false}, {"--light-curve-value", "512", true},
      {"--light-curve-value", "65536", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.option, c.value).has_value(), c.accepted) << c.option << "=" << c.value;
  }
  EXPECT_FALSE(Run("--sensor", std::nullopt));
}

TEST_F(SensorVerbTest, EachFaultVerbChangesItsOwnPartAndKeepsTheOthers) {
  ASSERT_TRUE(Run("--sensor", "physical:11"));
  ASSERT_TRUE(State().profile);
  EXPECT_EQ(State().profile->seed, 11u);
  ASSERT_TRUE(Run("--lamp-ageing", "60"));
  ASSERT_TRUE(Run("--sensor-drift", "dark:-1"));
  EXPECT_EQ(State().faults.lampPercent, 60u);
  EXPECT_EQ(State().faults.darkShift, -1) << "a shift of -1 is a shift, not an unchanged part";
  EXPECT_EQ(State().faults.gainPercent, 100u);
  ASSERT_TRUE(Run("--sensor-drift", "gain:120"));
  EXPECT_EQ(State().faults.darkShift, -1);
  EXPECT_EQ(State().faults.gainPercent, 120u);
  // Clearing the drift puts both its parts back to neutral, a shift of 0 and a gain of 100
  // percent, but does not touch the lamp.
  ASSERT_TRUE(Run("--sensor-drift", "none"));
  EXPECT_EQ(State().faults.darkShift, 0);
  EXPECT_EQ(State().faults.gainPercent, 100u);
  EXPECT_EQ(State().faults.lampPercent, 60u) << "the lamp stays aged";
  // Going back to the ideal sensor drops the profile but not the faults: the last check of this
  // test still finds the lamp at 60.
  ASSERT_TRUE(Run("--sensor", "ideal"));
  EXPECT_FALSE(State().profile);

  // A payload out of range from another client is refused, whatever its encoder would allow.
  const m470sim::Verb* verb = m470sim::FindVerb("--lamp-ageing");
  // RunVerb is called directly here, past the option parser, so the verb itself has to check the
  // payload.
  m470sim::VerbTarget target{m_Sim.GetDevice()};
  m470sim::proto::Writer bad;
  // The first byte picks the parts to set; the lamp, the dark shift and the gain follow as 32-bit
  // numbers. Here the lamp is picked with 0 percent, which is out of range.
  bad.U8(1).U32(0).U32(0).U32(0);
  EXPECT_FALSE(m470sim::VerbDone(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), bad.Payload())));
  m470sim::proto::Writer none;
  // These three values are all within range, so the refusal can come only from the first byte,
  // which picks nothing.
  none.U8(0).U32(50).U32(0).U32(100);
  EXPECT_FALSE(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), none.Payload()).has_value())
      << "no part to set";
  // A full payload is 13 bytes, one for the parts and three times four for the values. This one
  // stops after two.
  EXPECT_FALSE(m470sim::RunVerb(target, static_cast<uint8_t>(verb->request), std::vector<uint8_t>{1, 0}).has_value())
      << "short";
  EXPECT_EQ(State().faults.lampPercent, 60u);
}

// The program takes the sensor's options before it serves and shows them to a person after.
TEST(SensorProgramTest, ASimulatorStartedWithAnAgedPhysicalSensorShowsItsState) {
  m470test::TestSysroot sysroot;
  simtest::SimulatorProgram program;
  ASSERT_TRUE(program.Start({"--sensor=physical:5", "--lamp-ageing=70", "--sensor-drift=dark:+12,gain:110",
                             "--light-curve-stamp=0A0B0C0D", "--light-curve-value=900"}));
  // This second run asks the simulator already serving for its state, so it shows that the start
  // options reached the device.
  const simtest::RunResult state = simtest::RunSimulator({"--sensor-state"});
  EXPECT_EQ(state.exitCode, 0) << state.errors;
  // The register lines show the values before any adjust page is sent: gain 0, offset 128 and LEDs
  // at 0.
  EXPECT_EQ(state.output,
            "sensor=physical:5 lamp=70% dark-shift=+12 gain=110% light-curve-stamp=0A0B0C0D light-curve-value=900\n"
            "front gain=0 offset=128 leds=0,0,0,0,0,0\n"
            "back gain=0 offset=128 leds=0,0,0,0,0,0\n");
  // The serving program is still up at this point, so the failure cannot come from having no
  // simulator to talk to.
  EXPECT_NE(simtest::RunSimulator({"--lamp-ageing=0"}).exitCode, 0) << "refused before it is sent";
  EXPECT_EQ(program.Stop(), 0);
}

}  // namespace
