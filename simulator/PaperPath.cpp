/*
 * Each status read first moves the sheet by at most one step, then builds the sensor word from its
 * new position.
 */
#include "simulator/PaperPath.h"

namespace m470sim {

void PaperPath::Step(scan::Feeder& tray) {
  PaperPathState& s = m_State;
  if (s.coverOpen) return;
  if (s.sheet < 0) {
    // The taken sheet rests at step 0 for this read; registration then sees it at steps 5 to 44,
    // the sensor at 10 to 49.
    if (s.pick.Forward() && tray.TakeTop()) s.sheet = 0;
    return;
  }
  if (!s.main.Forward() && !s.pick.Forward()) return;
  if (++s.sheet >= kExitAt) s.sheet = -1;
}

uint32_t PaperPath::ReadStatus(scan::Feeder& tray) {
  Step(tray);
  const PaperPathState& s = m_State;
  const int at = s.sheet;
  uint32_t word = 0;
  if (tray.Count() > 0 || (at >= 0 && at < kFeedSensorClear)) word |= kPaperPresent;
  if (at >= kRegistrationAt && at < kRegistrationAt + kSheetSteps) word |= kRegistration;
  if (at >= kSensorAt && at < kSensorAt + kSheetSteps) word |= kSheetAtSensor;
  if (s.coverOpen) word |= kCoverOpenS0 | kCoverOpenS3;
  return word;
}

}  // namespace m470sim
