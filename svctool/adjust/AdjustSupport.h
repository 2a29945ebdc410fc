#pragma once
// What the sensor adjustments share: their profile values, the capture set-up most of their steps
// make, the side and channel splits of a captured buffer, and their localised errors.

#include <cstdint>

#include "svctool/adjust/SumBuf.h"
#include "svctool/scanner/CmdError.h"

class CScanner;

namespace brisko::adjust {

// The LED option ids (CSetting::ApplyOption): front red, green, blue, then the opposite row; the
// back's are one higher.
inline constexpr int32_t kFrontLedIds[6] = {23, 25, 27, 29, 31, 33};
inline constexpr int32_t kBackLedIds[6] = {24, 26, 28, 30, 32, 34};
inline constexpr int32_t kLedMax = 8191;

// Option ids of the front end: offsets and gains of channels 0, 1, 2, and all of them at once.
inline constexpr int32_t kOptOffsetAll = 13, kOptOffset0 = 14, kOptOffset2 = 15, kOptOffset1 = 16;
inline constexpr int32_t kOptGainAll = 17, kOptGain0 = 18, kOptGain2 = 19, kOptGain1 = 20;
inline constexpr int32_t kOptDropout = 39, kOptEmphasis = 42;

// Side codes: lamps off, light through the sensor, the white reference.
inline constexpr int32_t kSideDark = 255;
inline constexpr int32_t kSideLight = 253;
inline constexpr int32_t kSideWhite = 254;

// A value of the profile's "Scanner" section.
int32_t ProfileValue(const char* key, int32_t def);

// The set-up of an adjustment capture: the side code, both feeder sides, the current x resolution
// on both axes, 12 bits, the whole width, 8 lines, filter mode and window vendor flag 0.
void PrepareCapture(CScanner& scanner, int32_t sideCode);

// The front and back halves of a feeder buffer.
struct Halves {
  CSumBuf front;
  CSumBuf back;
};
void SplitHalves(const CSumBuf& sums, Halves& out);
// Per side, the colour planes' halves joined in plane order (3 samples per pixel), or the halves
// (1 sample per pixel).
void SplitSides(const CSumBuf& sums, uint16_t samplesPerPixel, Halves& out);

// A sum of at most 4095 x lines fits; a minimum or maximum is taken as the signed level it is.
inline int32_t Level(uint32_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

// The error of an adjustment or a check, in the user's language.
[[noreturn]] void ThrowLocalised(const char* text);
// A status text in the user's language into the report queue and the tool log.
void ReportLocalised(CScanner& scanner, const char* text);

}  // namespace brisko::adjust
