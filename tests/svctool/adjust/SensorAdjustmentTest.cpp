// The sensor adjustments and checks on the simulated M-470's sensor model: a healthy sensor is
// brought to its targets and passes its checks; a worn one fails them with the message a
// technician reads.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "svctool/adjust/AdjustSupport.h"
#include "svctool/common/AppProfile.h"
#include "svctool/loc/Localisation.h"
#include "svctool/scanner/Scanner.h"
#include "tests/simulator/VerbOption.h"
#include "tests/svctool/loc/LocalisationTest.h"
#include "tests/svctool/scan/ScanTestSupport.h"

namespace {

using namespace scantest;

bool SameSetting(const CSetting& a, const CSetting& b) {
  return std::memcmp(static_cast<const tagSETTING*>(&a), static_cast<const tagSETTING*>(&b), sizeof(tagSETTING)) == 0;
}

class SensorAdjustment : public ScanTest {
 protected:
  void TearDown() override {
    SetLocLanguage(1033);
    ScanTest::TearDown();
  }
  // A connected scanner on a physical sensor, set up as the test-image settings dialog leaves it.
  CScanner& OnSensor(bool colour) {
    CScanner& scanner = Connected();
    EXPECT_TRUE(simtest::RunOption(*m_Simulator, "--sensor", "physical"));
    scanner.sourceType = kSourceFeeder;
    scanner.composition = colour ? 5 : 2;
    scanner.samplesPerPixel = colour ? 3 : 1;
    scanner.SetResolution(300, 300);
    scanner.duplex = 1;
    return scanner;
  }
  void Fault(const char* option, const char* value) { EXPECT_TRUE(simtest::RunOption(*m_Simulator, option, value)); }
  size_t Scans() {
    size_t n = 0;
    for (const auto& c : Received()) n += !c.cdb.empty() && c.cdb[0] == 0x1B;
    return n;
  }
  // How far (percent, as the power search measures it) each side's level lies from its target
  // with only one adjusted LED colour lit, at the channel gains the search captured with (the
  // default gain 1) and above the dark level at those gains.
  static std::array<int64_t, 2> Deviation(CScanner& s, uint16_t tagLEDRECORD::*colour, std::array<int32_t, 2> targets) {
    s.setGain().FrontAndFBRed = s.setGain().BackAndFBBlueGrayEven = 1;
    s.ClearLEDs();
    s.sideCode = 253;
    int32_t darkFront = 0, darkBack = 0;
    s.MeasureDarkLevel(s.setOffset().FrontAndFBRed, s.setOffset().BackAndFBBlueGrayEven, darkFront, darkBack);
    s.setLEDFront().*colour = s.led[kLedAdjusted].front.*colour;
    s.setLEDBack().*colour = s.led[kLedAdjusted].back.*colour;
    s.sideCode = 253;
    CSumBuf sums;
    s.ScanToSumBuf(sums, true, 0);
    brisko::adjust::Halves sides;
    brisko::adjust::SplitSides(sums, s.samplesPerPixel, sides);
    const int64_t levels[2] = {int64_t{sides.front.GetMax()} - s.m_LevelCell[0], int64_t{sides.back.GetMax()} - s.m_LevelCell[1]};
    std::array<int64_t, 2> deviation{};
    for (int i = 0; i < 2; ++i) deviation[size_t(i)] = std::llabs(levels[i] - targets[size_t(i)]) * 100 / targets[size_t(i)];
    return deviation;
  }
};

TEST_F(SensorAdjustment, EverySideEndsWithinItsTargetRange) {
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "gray");
    CScanner& scanner = OnSensor(colour);
    // Gray aims its LEDs at 120 % of the saturation rate: at the default 80 % the sensor's gray
    // white lies further below the gain target than the gains can amplify.
    constexpr int32_t kGrayRate = 120;
    for (const char* key : {"SensorSaturateRateGrayFront", "SensorSaturateRateGrayBack"}) {
      ASSERT_TRUE(GetToolProfile().WriteProfileInt("Scanner", key, kGrayRate));
    }
    scanner.SensorAdjustment();
    EXPECT_EQ(scanner.composition, colour ? 5 : 2);
    EXPECT_EQ(scanner.samplesPerPixel, colour ? 3 : 1);

    int32_t saturation[2] = {};
    scanner.MeasureSaturationLevel(saturation[0], saturation[1]);
    std::array<int32_t, 2> share{}, red{};
    for (int i = 0; i < 2; ++i) {
      share[size_t(i)] = colour ? static_cast<int32_t>(100.0 * saturation[i] / 100 * 0.5)
                                : static_cast<int32_t>(double{kGrayRate} * saturation[i] / 100 * 0.5 / 3);
      red[size_t(i)] = colour ? share[size_t(i)] : share[size_t(i)] / 3;
    }
    const int32_t range = 3;
    const auto check = [&](const char* name, uint16_t tagLEDRECORD::*led, std::array<int32_t, 2> targets) {
      const std::array<int64_t, 2> d = Deviation(scanner, led, targets);
      EXPECT_LE(d[0], range) << name << " front";
      EXPECT_LE(d[1], range) << name << " back";
    };
    check("red", &tagLEDRECORD::Red, red);
    check("green", &tagLEDRECORD::Green, share);
    if (colour) check("blue", &tagLEDRECORD::Blue, share);
  }
}

TEST_F(SensorAdjustment, AHealthySensorPassesItsChecksAndTheGainTableAimsAtTheWhiteTarget) {
  CScanner& scanner = OnSensor(true);
  scanner.SensorAdjustment();
  ASSERT_EQ(scanner.m_WhiteGainTable.GetSize(), scanner.m_BlackCapture.GetSize());
  for (size_t i = 0; i < scanner.m_WhiteCopy.GetSize(); i += 97) {
    const uint32_t white = scanner.m_WhiteCopy.GetAt(i) - scanner.m_BlackCopy.GetAt(i);
    EXPECT_EQ(scanner.m_WhiteGainTable.GetAt(i), 4094u * 256 / white) << i;
  }
  EXPECT_EQ(scanner.m_WhitePlanes[0].GetSize(), scanner.m_WhiteGainTable.GetSize() / 3);
  const CSetting before(static_cast<const CSetting&>(scanner));
  ClearReceived();
  scanner.SensorConnectCheck();
  EXPECT_EQ(Scans(), 2u);
  EXPECT_TRUE(SameSetting(before, scanner));
}

TEST_F(SensorAdjustment, AWornSensorFailsTheCheckThatSeesItsFault) {
  struct Case {
    const char* option;
    const char* value;
    void (CScanner::*step)();
    const char* message;
  };
  const Case cases[] = {
      // Little light from the lamps: the white level falls below its window.
      {"--lamp-ageing", "3", &CScanner::BitAdjustment, "White Level Error - Front"},
      // The dark level drifted below 0: black columns of 0.
      {"--sensor-drift", "dark:-500", &CScanner::BitAdjustment, "Black Level Error - Front"},
      // Too little light for the gains: the white stays below the gain target at the highest
      // gain.
      {"--lamp-ageing", "30", &CScanner::AnaproAdjustment, "Adjustment failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.option) + "=" + c.value);
    CScanner& scanner = OnSensor(true);
    scanner.SensorAdjustment();
    Fault(c.option, c.value);
    try {
      (scanner.*c.step)();
      ADD_FAILURE() << "no error";
    } catch (const CCmdError& error) {
      EXPECT_EQ(error.MessageText(), c.message);
    }
  }
}

TEST_F(SensorAdjustment, TheLevelCheckSaysItsErrorInTheUsersLanguage) {
  loctest::LocMachine machine;
  CScanner& scanner = OnSensor(true);
  scanner.SensorAdjustment();
  Fault("--lamp-ageing", "3");
  SetLocLanguage(1031);
  try {
    scanner.BitAdjustment();
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.MessageText(), "Weisspegel-Fehler - Vorderseite");
  }
}

TEST_F(SensorAdjustment, TheConnectionCheckFailsTheBackSensorFirstAndRestoresTheSetting) {
  loctest::LocMachine machine;
  CScanner& scanner = OnSensor(false);
  scanner.xResolution = 200;
  scanner.sideCode = 254;
  Fault("--lamp-ageing", "1");
  const CSetting before(static_cast<const CSetting&>(scanner));
  ClearReceived();
  try {
    scanner.SensorConnectCheck();
    ADD_FAILURE() << "no error";
  } catch (const CCmdError& error) {
    EXPECT_EQ(error.MessageText(), "Back Image sensor connect check error.\n Please check connector and sensor glass.");
  }
  EXPECT_EQ(Scans(), 1u) << "the front is not tried";
  EXPECT_TRUE(SameSetting(before, scanner));
  SetLocLanguage(1031);
  EXPECT_THROW(
      {
        try {
          scanner.SensorConnectCheck();
        } catch (const CCmdError& error) {
          EXPECT_EQ(error.MessageText(), "Bildsensor hinten nicht verbunden.\n Stecker und Sensorglas pruefen.");
          throw;
        }
      },
      CCmdError);
}

TEST_F(SensorAdjustment, TheFrontEndRegistersFollowTheAdjustDataAndAreDumped) {
  CScanner& scanner = OnSensor(true);
  scanner.setGain().FrontPara1 = 12;
  scanner.setOffset().BackPara1 = 5;
  scanner.setLEDFront().Green = 0x0456;
  scanner.WriteAdjustData(static_cast<const CSetting*>(nullptr));
  std::array<uint8_t, 32> registers{};
  scanner.VendorRead(0x10, 0, registers.data(), 32);
  EXPECT_EQ(registers[0], 12) << "front gain";
  EXPECT_EQ(registers[18], 108 + 5) << "back offset: 0 is the front end's register 108";
  EXPECT_EQ(registers[6], 0x02) << "front green, two thirds of the level";
  EXPECT_EQ(registers[7], 0xE4);
  EXPECT_NO_THROW(scanner.DumpAnapro());
}

}  // namespace
