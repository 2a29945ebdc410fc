// The lamp and front-end adjustment by reference power: instead of searching, each side's LED
// power for a colour comes from the line through two measured points (a reference power and a
// dark power), and offsets and gains from one measurement each.

#include "svctool/adjust/LampAdjustment.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "svctool/adjust/AdjustSupport.h"
#include "svctool/common/ToolLog.h"
#include "svctool/scanner/Scanner.h"

using namespace brisko::adjust;

namespace {

constexpr int32_t kDarkTarget = 96;
constexpr double kFullScale = 4096.0;
constexpr double kOffsetSpan = 1980.0;
constexpr double kOffsetDivisor = 150.48;
constexpr int32_t kGainUnity = 79;
constexpr int32_t kRegisterMax = 255;
constexpr uint8_t kOffsetStart = 128;
constexpr int32_t kTargetPercent = 75;
constexpr int32_t kTargetMax = 2593;
constexpr int32_t kWeightFull = 4096, kWeightHalf = 2048, kWeightThird = 1365;
constexpr int32_t kLimitLowResolution = 3000, kLimitHighResolution = 6000;
constexpr uint16_t kLowResolution = 300;
constexpr int32_t kDefaultGainTarget = 2730;
constexpr int32_t kDefaultDarkPower = 200;

enum LevelType : int { kCurrentLeds = 0, kSaturation = 1, kColourMaxima = 2 };

// Reference powers per colour: the key and its defaults at 300 dpi and otherwise.
struct ReferencePower {
  const char* key;
  int32_t at300;
  int32_t otherwise;
};
constexpr ReferencePower kReferencePowers[3] = {
    {"FeederReferencePower.Red", 1500, 3000},
    {"FeederReferencePower.Green", 1500, 5000},
    {"FeederReferencePower.Blue", 1500, 5000},
};

uint16_t tagLEDRECORD::*const kColourLed[3] = {&tagLEDRECORD::Red, &tagLEDRECORD::Green, &tagLEDRECORD::Blue};
uint16_t tagLEDRECORD::*const kAllLeds[6] = {&tagLEDRECORD::Red,         &tagLEDRECORD::Green,
                                             &tagLEDRECORD::Blue,        &tagLEDRECORD::OppositeRed,
                                             &tagLEDRECORD::OppositeGreen, &tagLEDRECORD::OppositeBlue};
uint8_t tagADJGROUP::*const kFrontGroup[4] = {&tagADJGROUP::FrontAndFBRed, &tagADJGROUP::FrontPara1,
                                              &tagADJGROUP::FrontPara2, &tagADJGROUP::FrontPara3};
uint8_t tagADJGROUP::*const kBackGroup[4] = {&tagADJGROUP::BackAndFBBlueGrayEven, &tagADJGROUP::BackPara1,
                                             &tagADJGROUP::BackPara2, &tagADJGROUP::BackPara3};

// Puts a value back when the step ends, however it ends.
template <class T>
class Restore {
 public:
  explicit Restore(T& field) : m_Field(field), m_Saved(field) {}
  ~Restore() { m_Field = m_Saved; }
  Restore(const Restore&) = delete;
  Restore& operator=(const Restore&) = delete;

 private:
  T& m_Field;
  T m_Saved;
};

// A dark-corrected column of a plane that is darker than the dark capture wrapped below zero: it is
// the negative level it stands for, never the largest.
int32_t SignedMax(const CSumBuf& part) {
  int32_t largest = std::numeric_limits<int32_t>::min();
  for (const uint32_t v : part.Elements()) largest = std::max(largest, static_cast<int32_t>(v));
  return part.GetSize() == 0 ? 0 : largest;
}

// A profile power is outside input: the LED gets at most its full power, and the line of the
// interpolation runs through the power it really got.
int32_t LedPower(int32_t profileValue) { return std::clamp(profileValue, 0, kLedMax); }

void SetGroup(tagADJGROUP& group, uint8_t tagADJGROUP::*const (&fields)[4], uint8_t value) {
  for (const auto field : fields) group.*field = value;
}

void LogLightResult(CScanner& s, const char* name) {
  const char* shown = name != nullptr ? name : "???";
  const tagLEDRECORD& f = s.setLEDFront();
  const tagLEDRECORD& b = s.setLEDBack();
  WriteToolLog("\t%s result------------------->\n", shown);
  WriteToolLog("\t\tGain Front : %d, Back %d\n", s.setGain().FrontAndFBRed, s.setGain().BackAndFBBlueGrayEven);
  WriteToolLog("\t\tOffset Front : %d, Back %d\n", s.setOffset().FrontAndFBRed, s.setOffset().BackAndFBBlueGrayEven);
  WriteToolLog("\t\tLED Front : (%d, %d, %d), Back : (%d, %d, %d)\n", f.Red, f.Green, f.Blue, b.Red, b.Green, b.Blue);
  WriteToolLog("\t%s result <-------------------\n", shown);
}

// Per colour, the weight (of 4096) of the side's target a gray setting gives it.
std::array<int32_t, 3> ColourWeights(const CSetting& s) {
  std::array<int32_t, 3> w = {kWeightFull, kWeightFull, kWeightFull};
  if (s.samplesPerPixel == 3) return w;
  if (s.dropoutFront >= 1 && s.dropoutFront <= 3) {
    w = {0, 0, 0};
    w[size_t(s.dropoutFront - 1)] = kWeightFull;
  }
  if (s.thirdColourFront >= 1 && s.thirdColourFront <= 3) {
    w = {kWeightHalf, kWeightHalf, kWeightHalf};
    w[size_t(s.thirdColourFront - 1)] = 0;
  }
  if (s.dropoutFront == 0 && s.thirdColourFront == 0) w = {kWeightThird, kWeightThird, kWeightThird};
  return w;
}

}  // namespace

namespace brisko::adjust {

uint16_t InterpolatePower(int32_t darkPower, int32_t darkLevel, int32_t refPower, int32_t refLevel, int32_t target) {
  if (target == 0 || refLevel == darkLevel) return 0;
  // Wide, so that profile powers far out of range cannot overflow; an LED value is 16 bits.
  const int64_t power = (int64_t{darkPower} * refLevel + int64_t{target} * (int64_t{refPower} - darkPower) -
                         int64_t{darkLevel} * refPower) /
                        (int64_t{refLevel} - darkLevel);
  return static_cast<uint16_t>(std::clamp<int64_t>(power, 0, std::numeric_limits<uint16_t>::max()));
}

uint8_t ComputeOffsetFromLevel(int32_t level, int32_t gain, int32_t current) {
  const double shift = std::trunc((level - kDarkTarget) / kFullScale * kOffsetSpan * (kGainUnity - gain) / kOffsetDivisor);
  return static_cast<uint8_t>(std::clamp(current - shift, 0.0, double{kRegisterMax}));
}

uint8_t ComputeGainFromLevel(int32_t level, int32_t target, int32_t current) {
  const double gain = kGainUnity - std::trunc(static_cast<double>(level) / target * (kGainUnity - current));
  return static_cast<uint8_t>(std::clamp(gain, 0.0, double{kRegisterMax}));
}

}  // namespace brisko::adjust

tagLIGHTRECORD CScanner::GetLightRecord() {
  return {.front = setLEDFront(), .back = setLEDBack(), .gain = setGain(), .offset = setOffset()};
}

void CScanner::SetLightRecord(const tagLIGHTRECORD& record) {
  SetLEDRecord(record);
  setGain() = record.gain;
  setOffset() = record.offset;
}

void CScanner::SetLEDRecord(const tagLIGHTRECORD& record) {
  setLEDFront() = record.front;
  setLEDBack() = record.back;
}

void CScanner::ApplyColourFlags() {
  const auto apply = [](tagLEDRECORD& led, uint8_t dropout, uint8_t emphasis) {
    if (dropout >= 1 && dropout <= 3) {
      for (int c = 0; c < 3; ++c) {
        if (c != dropout - 1) led.*kColourLed[c] = 0;
      }
    }
    if (emphasis >= 1 && emphasis <= 3) led.*kColourLed[emphasis - 1] = 0;
  };
  apply(setLEDFront(), dropoutFront, emphasisFront);
  apply(setLEDBack(), dropoutBack, emphasisBack);
}

void CScanner::MeasureLevels(int type, int32_t* front, int32_t* back, int32_t* frontRGB, int32_t* backRGB) {
  Restore<uint16_t> restoreSamples(samplesPerPixel);
  if (type == kSaturation) samplesPerPixel = 1;
  if (type == kColourMaxima) samplesPerPixel = 3;
  CSumBuf dark;
  ScanPlainRepeat(dark);
  sideCode = kSideWhite;
  if (type == kSaturation || type == kColourMaxima) {
    for (tagLEDRECORD* led : {&setLEDFront(), &setLEDBack()}) {
      for (const auto colour : kColourLed) led->*colour = kLedMax;
    }
  }
  ApplyColourFlags();
  CSumBuf white;
  for (int i = 0; i < 6; ++i) ScanPlainToSumBuf(white);
  white.SubtractRaw(dark);
  int32_t levels[2][3] = {};
  if (samplesPerPixel == 3) {
    CSumBuf planes[3];
    white.SplitPlanar3(planes[0], planes[1], planes[2]);
    for (int c = 0; c < 3; ++c) {
      Halves halves;
      SplitHalves(planes[c], halves);
      levels[0][c] = SignedMax(halves.front);
      levels[1][c] = SignedMax(halves.back);
    }
  } else {
    Halves halves;
    SplitHalves(white, halves);
    for (int c = 0; c < 3; ++c) {
      levels[0][c] = SignedMax(halves.front);
      levels[1][c] = SignedMax(halves.back);
    }
  }
  if (front != nullptr) *front = *std::min_element(levels[0], levels[0] + 3);
  if (back != nullptr) *back = *std::min_element(levels[1], levels[1] + 3);
  if (frontRGB != nullptr) std::copy(levels[0], levels[0] + 3, frontRGB);
  if (backRGB != nullptr) std::copy(levels[1], levels[1] + 3, backRGB);
}

int CScanner::OffsetAdjustmentByLevel() {
  WriteToolLog("OffsetAdjustment\n");
  const tagLIGHTRECORD remembered = GetLightRecord();
  CSumBuf dark;
  ScanPlainRepeat(dark);
  Halves sides;
  SplitSides(dark, samplesPerPixel, sides);
  const int32_t frontLevel = Level(sides.front.GetMin());
  const int32_t backLevel = Level(sides.back.GetMin());
  WriteToolLog("\tLevel Front : %d, Back : %d\n", frontLevel, backLevel);
  const uint8_t frontOffset = ComputeOffsetFromLevel(frontLevel, setGain().FrontAndFBRed, setOffset().FrontAndFBRed);
  const uint8_t backOffset =
      ComputeOffsetFromLevel(backLevel, setGain().BackAndFBBlueGrayEven, setOffset().BackAndFBBlueGrayEven);
  SetGroup(setOffset(), kFrontGroup, frontOffset);
  SetGroup(setOffset(), kBackGroup, backOffset);
  WriteToolLog("\tOffset Front : %d, Back : %d\n", frontOffset, backOffset);
  SetLEDRecord(remembered);
  return 1;
}

int CScanner::LightAdjustment() {
  WriteToolLog("LightAdjustment\n");
  int32_t refLevel[2][3] = {}, darkLevel[2][3] = {};
  int32_t refPower[3] = {};
  int32_t darkPower = 0;
  int32_t target[2] = {};
  {
    Restore<uint16_t> restoreSamples(samplesPerPixel);
    samplesPerPixel = 3;
    WriteToolLog("\tStep1\n");
    int32_t satF = 0, satB = 0, colF = 0, colB = 0;
    MeasureLevels(kSaturation, &satF, &satB);
    MeasureLevels(kColourMaxima, &colF, &colB);
    WriteToolLog("\tSaturateLevel : Front %d, Back %d\n", satF, satB);
    WriteToolLog("\tColorMaxLevel : Front %d, Back %d\n", colF, colB);
    WriteToolLog("\tStep2\n");
    target[0] = satF * kTargetPercent / 100;
    target[1] = satB * kTargetPercent / 100;
    WriteToolLog("\tTarget(Color) Front : %d, Back : %d\n", target[0], target[1]);
    target[0] = std::min(target[0], kTargetMax);
    target[1] = std::min(target[1], kTargetMax);

    WriteToolLog("\tStep3\n");
    for (int c = 0; c < 3; ++c) {
      const ReferencePower& r = kReferencePowers[c];
      refPower[c] = LedPower(ProfileValue(r.key, xResolution == kLowResolution ? r.at300 : r.otherwise));
    }
    const auto setPowers = [this](const int32_t (&powers)[3]) {
      for (tagLEDRECORD* led : {&setLEDFront(), &setLEDBack()}) {
        for (int c = 0; c < 3; ++c) led->*kColourLed[c] = static_cast<uint16_t>(powers[c]);
      }
    };
    setPowers(refPower);
    MeasureLevels(kCurrentLeds, nullptr, nullptr, refLevel[0], refLevel[1]);
    WriteToolLog("\tLEDRef(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", refPower[0], refPower[1], refPower[2],
                 refPower[0], refPower[1], refPower[2]);
    WriteToolLog("\tLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", refLevel[0][0], refLevel[0][1],
                 refLevel[0][2], refLevel[1][0], refLevel[1][1], refLevel[1][2]);
    darkPower = LedPower(ProfileValue("FeederReferenceDarkPower", kDefaultDarkPower));
    const int32_t darkPowers[3] = {darkPower, darkPower, darkPower};
    setPowers(darkPowers);
    MeasureLevels(kCurrentLeds, nullptr, nullptr, darkLevel[0], darkLevel[1]);
    WriteToolLog("\tLEDRefDark(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", darkPower, darkPower, darkPower,
                 darkPower, darkPower, darkPower);
    WriteToolLog("\tDarkLevel(R, G, B) Front : (%d, %d, %d), Back : (%d, %d, %d)\n", darkLevel[0][0], darkLevel[0][1],
                 darkLevel[0][2], darkLevel[1][0], darkLevel[1][1], darkLevel[1][2]);
  }
  const std::array<int32_t, 3> weight = ColourWeights(*this);
  tagLEDRECORD* const sides[2] = {&setLEDFront(), &setLEDBack()};
  for (int s = 0; s < 2; ++s) {
    for (int c = 0; c < 3; ++c) {
      sides[s]->*kColourLed[c] = InterpolatePower(darkPower, darkLevel[s][c], refPower[c], refLevel[s][c],
                                                  target[s] * weight[size_t(c)] / kWeightFull);
    }
  }
  const tagLEDRECORD& f = setLEDFront();
  const tagLEDRECORD& b = setLEDBack();
  WriteToolLog("setLED(R,G,B) Front : (%d, %d, %d), Back : (%d, %d, %d)\r\n", f.Red, f.Green, f.Blue, b.Red, b.Green,
               b.Blue);
  const int32_t limit = xResolution <= kLowResolution ? kLimitLowResolution : kLimitHighResolution;
  for (tagLEDRECORD* led : sides) {
    const int32_t largest = std::max({led->Red, led->Green, led->Blue});
    if (largest <= limit) continue;
    for (const auto colour : kColourLed) led->*colour = static_cast<uint16_t>(led->*colour * limit / largest);
  }
  WriteToolLog("\tLED Front : %d, Back : %d\n", f.Red, b.Red);
  WriteToolLog("Light Adjustment successfully end.");
  return 1;
}

int CScanner::GainAdjustmentByTarget() {
  WriteToolLog("GainAdjustment\n");
  int32_t target = ProfileValue("GainTarget", kDefaultGainTarget);
  WriteToolLog("\tGainTarget = %d\n", target);
  // A profile target of 0 or below has no gain that reaches it.
  if (target <= 0) target = kDefaultGainTarget;
  int32_t front = 0, back = 0;
  MeasureLevels(kCurrentLeds, &front, &back);
  WriteToolLog("\tFront : %d, Back : %d\n", front, back);
  const uint8_t frontGain = ComputeGainFromLevel(front, target, setGain().FrontAndFBRed);
  const uint8_t backGain = ComputeGainFromLevel(back, target, setGain().BackAndFBBlueGrayEven);
  SetGroup(setGain(), kFrontGroup, frontGain);
  SetGroup(setGain(), kBackGroup, backGain);
  WriteToolLog("\tGain Front : %d, Back : %d\n", frontGain, backGain);
  return 1;
}

int CScanner::AdjustLampAnapro() {
  WriteToolLog("AdjustLampAnapro       (Mode : %s   %dDPI)\n", samplesPerPixel == 3 ? "Color" : "Gray", xResolution);
  Restore<int32_t> restoreDuplex(duplex);
  duplex = 1;
  std::fill_n(&setGain().FrontAndFBRed, sizeof(tagADJGROUP), uint8_t{0});
  std::fill_n(&setOffset().FrontAndFBRed, sizeof(tagADJGROUP), kOffsetStart);
  for (tagLEDRECORD* led : {&setLEDFront(), &setLEDBack()}) {
    for (const auto field : kAllLeds) led->*field = 0;
  }
  struct Step {
    int (CScanner::*run)();
    const char* name;
  };
  constexpr Step kSteps[] = {{&CScanner::OffsetAdjustmentByLevel, "OffsetAdjustment"},
                             {&CScanner::LightAdjustment, "LightAdjustment"},
                             {&CScanner::GainAdjustmentByTarget, "GainAdjustment"},
                             {&CScanner::OffsetAdjustmentByLevel, "OffsetAdjustment"}};
  for (const Step& step : kSteps) {
    if ((this->*step.run)() == 0) return 0;
    LogLightResult(*this, step.name);
  }
  WriteToolLog("CmdAdjustImageSensor end");
  LogAdjustSetting();
  return 1;
}

void CScanner::LogAdjustSetting() {
  struct Field {
    const char* name;
    int value;
  };
  const tagADJGROUP& g = setGain();
  const tagADJGROUP& o = setOffset();
  const tagLEDRECORD& f = setLEDFront();
  const tagLEDRECORD& b = setLEDBack();
  const Field fields[] = {
      {"setGain.FrontAndFBRed", g.FrontAndFBRed},
      {"setGain.FBGreenGrayOdd", g.FBGreenGrayOdd},
      {"setGain.FrontPara1", g.FrontPara1},
      {"setGain.FrontPara2", g.FrontPara2},
      {"setGain.FrontPara3", g.FrontPara3},
      {"setOffset.FrontAndFBRed", o.FrontAndFBRed},
      {"setOffset.FBGreenGrayOdd", o.FBGreenGrayOdd},
      {"setOffset.FrontPara1", o.FrontPara1},
      {"setOffset.FrontPara2", o.FrontPara2},
      {"setOffset.FrontPara3", o.FrontPara3},
      {"setGain.BackPara1", g.BackPara1},
      {"setGain.BackPara2", g.BackPara2},
      {"setGain.BackPara3", g.BackPara3},
      {"setLEDFront.Red", f.Red},
      {"setLEDFront.Green", f.Green},
      {"setLEDFront.Blue", f.Blue},
      {"setLEDFront.OppositeRed", f.OppositeRed},
      {"setLEDFront.OppositeGreen", f.OppositeGreen},
      {"setLEDFront.OppositeBlue", f.OppositeBlue},
      {"setGain.BackAndFBBlueGrayEven", g.BackAndFBBlueGrayEven},
      {"setOffset.BackAndFBBlueGrayEven", o.BackAndFBBlueGrayEven},
      {"setLEDBack.Red", b.Red},
      {"setLEDBack.Green", b.Green},
      {"setLEDBack.Blue", b.Blue},
      {"setLEDBack.OppositeRed", b.OppositeRed},
      {"setLEDBack.OppositeGreen", b.OppositeGreen},
      {"setLEDBack.OppositeBlue", b.OppositeBlue},
  };
  for (const Field& field : fields) WriteToolLog("pSetting->%s : %d\r\n", field.name, field.value);
}
