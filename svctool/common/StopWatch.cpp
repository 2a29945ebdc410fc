/*
 * Measures time as the difference of two steady-clock readings, taken by Start and Stop. The unit
 * is chosen by the reset used and survives Start. The Elapsed methods report up to the last Stop,
 * not up to the moment of the call.
 */
#include "svctool/common/StopWatch.h"

#include <chrono>
#include <limits>

namespace {

using Clock = std::chrono::steady_clock;

int64_t Now() { return Clock::now().time_since_epoch().count(); }

constexpr int64_t kTicksPerSecond = Clock::period::den / Clock::period::num;

}  // namespace

void CStopWatch::Reset() { *this = CStopWatch(); }

void CStopWatch::ResetMicroseconds() {
  *this = CStopWatch();
  m_Microseconds = 1;
}

void CStopWatch::Start() {
  m_Frequency = kTicksPerSecond;
  m_Start = Now();
  m_Running = 1;
}

int32_t CStopWatch::Stop() {
  if (!m_Running) return 0;
  m_Stop = Now();
  return Elapsed();
}

int32_t CStopWatch::Elapsed() const { return m_Microseconds ? ElapsedUs() : ElapsedMs(); }

int32_t CStopWatch::ElapsedMs() const { return Scaled(1000); }

int32_t CStopWatch::ElapsedUs() const { return Scaled(1000000); }

int32_t CStopWatch::Scaled(int64_t perSecond) const {
  if (!m_Running || m_Frequency <= 0) return 0;
  // Ticks are nanoseconds here: whole seconds and the rest apart keep the product in 64 bits.
  const int64_t ticks = m_Stop - m_Start;
  // For milliseconds, 2,345,678,901 ticks give 2 * 1000 + 345 = 2345. A plain product with
  // 1,000,000 would overflow after about two and a half hours.
  const int64_t value = ticks / m_Frequency * perSecond + ticks % m_Frequency * perSecond / m_Frequency;
  // Microseconds reach this ceiling after about 35 minutes, milliseconds after about 24 days.
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
