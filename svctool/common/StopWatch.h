#pragma once
// A stopwatch on the steady clock: each Stop measures from the one Start, in milliseconds or
// microseconds (signed 32-bit results).

#include <cstdint>

class CStopWatch {
 public:
  CStopWatch() = default;
  // All zero; results in milliseconds.
  void Reset();
  // All zero; results in microseconds.
  void ResetMicroseconds();
  void Start();
  // 0 before Start; else the time since Start, in the watch's unit. The watch keeps running.
  int32_t Stop();
  int32_t Elapsed() const;
  int32_t ElapsedMs() const;
  int32_t ElapsedUs() const;

 private:
  int32_t Scaled(int64_t perSecond) const;

  int64_t m_Frequency = 0;
  int64_t m_Start = 0;
  int64_t m_Stop = 0;
  int32_t m_Running = 0;
  int32_t m_Microseconds = 0;
};
