#include "virtualscan/calibration/AnaproRegisters.h"

#include <algorithm>
#include <cmath>

#include "virtualscan/log/COxaLog.h"

namespace {

constexpr int32_t kRegisterMax = 255;
// Beyond this a register is clamped anyway; it keeps the double-to-integer conversion defined.
constexpr double kConvertible = 1e9;

int32_t Clamp(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, kRegisterMax)); }
int64_t Truncate(double v) { return static_cast<int64_t>(std::trunc(std::clamp(v, -kConvertible, kConvertible))); }

}  // namespace

int32_t GetOffsetRegister_Feeder(int32_t minimum, int32_t offset, int32_t gain, int32_t target) {
  const double divisor = 3762.0 / 25.0;
  const double t = static_cast<double>(int64_t{minimum} - target) * std::ldexp(1.0, -12) * 1980.0 *
                   static_cast<double>(79 - int64_t{gain}) / divisor;
  const int64_t value = int64_t{offset} - Truncate(t);
  COxaLog::GetInstance()->Write("GetOffsetRegister_Feeder newOffsetRegister is %lld", static_cast<long long>(value));
  return Clamp(value);
}

int32_t GetOffsetRegister_Flatbed(int32_t minimum, int32_t gain, int32_t offset, int32_t target) {
  // 64 bits: a 12-bit level difference times (335 - gain) times 1700 passes 2^31.
  const int64_t value = int64_t{offset} + (int64_t{minimum} - target) * (335 - int64_t{gain}) * 1700 / 1371825;
  return Clamp(value);
}

int32_t GetGainRegister(int32_t maximum, int32_t gain, int32_t target) {
  // No target, no measure of how far off the level is: the register stays.
  if (target <= 0) return Clamp(gain);
  const double t = static_cast<double>(maximum) / target * static_cast<double>(79 - int64_t{gain});
  return Clamp(79 - Truncate(t));
}
