/*
 * Judges sensor readings by the length and age of the current unbroken good run and by the time
 * since the first reading. A bad reading ends the run but leaves the overall time and count going.
 */
#include "svctool/checker/UssJudge.h"

#include <algorithm>

namespace {
// Clamping comes before the cast: 300 becomes 255, where the cast alone would give 44.
uint8_t ByteLimit(int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); }
}  // namespace

CUssJudge::CUssJudge(uint32_t passTimeMs, uint32_t passCount, uint32_t failTimeMs, uint32_t failCount, int levelMin,
                     int levelMax, int noiseMin, int noiseMax)
    : m_PassTime(passTimeMs),
      m_PassCount(passCount),
      m_FailTime(failTimeMs),
      m_FailCount(failCount),
      m_LevelMin(ByteLimit(levelMin)),
      m_LevelMax(ByteLimit(levelMax)),
      m_NoiseMin(ByteLimit(noiseMin)),
      m_NoiseMax(ByteLimit(noiseMax)) {}

CUssJudge::Result CUssJudge::Judge(uint8_t level, uint8_t noise, uint32_t now) {
  if (m_Readings == 0) m_First = now;
  if (level < m_LevelMin || level > m_LevelMax || noise < m_NoiseMin || noise > m_NoiseMax) {
    m_RunStart = 0;
    m_RunLength = 0;
  } else {
    if (m_RunStart == 0) {
      m_RunStart = now;
    } else if (now - m_RunStart > m_PassTime && m_RunLength > m_PassCount) {
      // The length does not yet include this reading: with a pass count of 10, the twelfth good
      // reading in a row is the earliest to pass.
      return Result::Pass;
    }
    ++m_RunLength;
  }
  // A run length of 0 means this very reading was bad, so a good run holds off the failure however
  // late it is.
  if (now - m_First > m_FailTime && m_Readings > m_FailCount && m_RunLength == 0) return Result::Fail;
  ++m_Readings;
  return Result::GoOn;
}
