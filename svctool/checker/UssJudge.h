#pragma once
// The inspection's judge of the ultrasonic double-feed sensor: readings of its level and noise,
// one at a time with the tick they were read at. It passes once the readings have stayed within
// the limits for longer than the pass time and over more than the pass count of readings; it fails
// when a reading outside the limits comes after the fail time and more than the fail count of
// readings. Callers pass their clock's tick (milliseconds, wrapping as a 32-bit tick count).
//
// Judge (level, noise, now):
//   1. no reading counted yet: first := now
//   2. level or noise outside its limits: the run ends (start 0, length 0); else with no run going
//      it starts (start := now), otherwise now - start > pass time and length > pass count passes;
//      the run's length grows by one
//   3. now - first > fail time, readings > fail count and no run going: fail
//   4. readings + 1; go on

#include <cstdint>

class CUssJudge {
 public:
  enum class Result { GoOn, Pass, Fail };

  // Limits beyond 0..255 are taken as 0 or 255.
  CUssJudge(uint32_t passTimeMs, uint32_t passCount, uint32_t failTimeMs, uint32_t failCount, int levelMin,
            int levelMax, int noiseMin, int noiseMax);

  Result Judge(uint8_t level, uint8_t noise, uint32_t now);

 private:
  uint32_t m_PassTime;
  uint32_t m_PassCount;
  uint32_t m_FailTime;
  uint32_t m_FailCount;
  uint8_t m_LevelMin, m_LevelMax, m_NoiseMin, m_NoiseMax;
  uint32_t m_First = 0;
  uint32_t m_RunStart = 0;  // 0: no run
  uint32_t m_RunLength = 0;
  uint64_t m_Readings = 0;
};
