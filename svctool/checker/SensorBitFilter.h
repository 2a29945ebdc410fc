#pragma once
// The inspection's filter over the 32 bits of the sensor status word: a bit counts as detected
// once it has stayed set for longer than the time threshold and over more samples than the count
// threshold. A bit that drops out starts again from nothing, so a flicker is never detected.
//
// Update per bit i with the word w at tick `now` (milliseconds, wrapping as a 32-bit tick count):
//   set in w:   start 0 -> start := now; else detected when now - start > time threshold and
//               samples > count threshold; in both cases samples + 1
//   clear in w: start := 0, samples := 0
// The result is the word of the bits detected by this update. Callers pass their clock's tick.

#include <array>
#include <cstdint>
#include <mutex>

class CSensorBitFilter {
 public:
  static constexpr int kBits = 32;

  CSensorBitFilter(uint32_t timeThresholdMs, uint32_t countThreshold);

  uint32_t Update(uint32_t word, uint32_t now);

 private:
  std::mutex m_Lock;
  std::array<uint32_t, kBits> m_Start{};
  std::array<uint32_t, kBits> m_Samples{};
  std::array<uint32_t, kBits> m_TimeThreshold{};
  std::array<uint32_t, kBits> m_CountThreshold{};
};
