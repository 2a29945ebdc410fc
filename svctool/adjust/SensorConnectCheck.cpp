// The sensor connection check: each side's LEDs alone at full power, the back first; a side whose
// sensor sees too little light points at its connector or a dirty glass.

#include <algorithm>

#include "svctool/adjust/AdjustSupport.h"
#include "svctool/scanner/Scanner.h"

using namespace brisko::adjust;

namespace {

constexpr uint16_t kCheckResolution = 300;
constexpr int32_t kCheckGain = 100;

struct ConnectPass {
  const int32_t (&ledIds)[6];
  bool front;
  const char* error;
};

}  // namespace

void CScanner::SensorConnectCheck() {
  const CSetting kept(static_cast<const CSetting&>(*this));
  struct Restore {
    CScanner& scanner;
    const CSetting& kept;
    ~Restore() { static_cast<CSetting&>(scanner) = kept; }
  } restore{*this, kept};

  sourceType = kSourceFeeder;
  samplesPerPixel = 3;
  SetResolution(kCheckResolution, kCheckResolution);
  PrepareCapture(*this, kSideLight);
  const ConnectPass passes[] = {
      {kBackLedIds, false, "Back Image sensor connect check error.\n Please check connector and sensor glass."},
      {kFrontLedIds, true, "Front Image sensor connect check error.\n Please check connector and sensor glass."},
  };
  CSumBuf sums;
  for (const ConnectPass& pass : passes) {
    for (const auto& [id, value] : {std::pair{kOptOffset0, 0}, {kOptGain0, kCheckGain}, {kOptOffset1, 0},
                                    {kOptGain1, kCheckGain}, {kOptOffset2, 0}, {kOptGain2, kCheckGain}}) {
      ApplyOption(id, value);
    }
    for (const int32_t id : kFrontLedIds) ApplyOption(id, 0);
    for (const int32_t id : kBackLedIds) ApplyOption(id, 0);
    ApplyOption(kOptDropout, 0);
    ApplyOption(kOptEmphasis, 0);
    // A profile value beyond an LED's 13 bits would reach the device as another level.
    const int32_t power = std::clamp(ProfileValue("ConnectCheckLEDValue", kLedMax), 0, kLedMax);
    const int32_t threshold = ProfileValue("ConnectCheckLevelMinFeeder", 300);
    // Red, green and blue of the pass's side.
    for (int c = 0; c < 3; ++c) ApplyOption(pass.ledIds[c], power);
    ScanToSumBuf(sums, true, 0);
    CSumBuf planes[3];
    sums.SplitPlanar3(planes[0], planes[1], planes[2]);
    uint32_t lowest = UINT32_MAX;
    for (const CSumBuf& plane : planes) {
      Halves halves;
      SplitHalves(plane, halves);
      lowest = std::min(lowest, (pass.front ? halves.front : halves.back).GetMin());
    }
    if (static_cast<uint16_t>(lowest) < threshold) ThrowLocalised(pass.error);
  }
}
