/*
 * Times and counts each set bit on its own, under one lock for the whole word.
 */
#include "svctool/checker/SensorBitFilter.h"

CSensorBitFilter::CSensorBitFilter(uint32_t timeThresholdMs, uint32_t countThreshold) {
  m_TimeThreshold.fill(timeThresholdMs);
  m_CountThreshold.fill(countThreshold);
}

uint32_t CSensorBitFilter::Update(uint32_t word, uint32_t now) {
  std::lock_guard g(m_Lock);
  uint32_t detected = 0;
  for (int i = 0; i < kBits; ++i) {
    const uint32_t bit = uint32_t{1} << i;
    if ((word & bit) == 0) {
      m_Start[i] = 0;
      m_Samples[i] = 0;
      continue;
    }
    // The unsigned difference survives the tick's wrap: start 0xFFFFFFF0 and now 0x10 give 32 ms.
    if (m_Start[i] == 0) {
      m_Start[i] = now;
    } else if (now - m_Start[i] > m_TimeThreshold[i] && m_Samples[i] > m_CountThreshold[i]) {
      detected |= bit;
    }
    ++m_Samples[i];
  }
  return detected;
}
