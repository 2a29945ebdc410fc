#pragma once
// The memory retry rule that every large allocation of the driver follows: a page may wait for
// memory that other pages in flight give back, so a failed allocation is tried again after a pause
// instead of failing the page at once. The pauses run on the process clock (platform::GetClock()).

#include <cstdint>

#include "driver/OxaClassLib/ClassLibTrace.h"
#include "platform/time/Clock.h"

namespace OxaClassLib {

// Installed physical memory in bytes (0 when the system does not tell).
uint64_t GetTotalPhysicalMemory();

// Tries for a machine of `megabytes` of physical memory: 12 below 128 MB, then one try fewer per
// 320 MB above 128 MB, never fewer than 3 (signed arithmetic: large machines get 3, not 12).
int MemoryRetryCount(uint64_t megabytes);
// Tries for this machine.
int MemoryRetryCount();

inline constexpr int64_t kMemoryRetryPauseMs = 5000;

// Runs attempt() up to `tries` times. ZIZ_ERR_NOMEM thrown by an attempt is followed by the pause
// and `debugLine` on the debugger output; any other code passes at once. When the tries are used
// up, ZIZ_ERR_NOMEM is thrown.
template <class Attempt>
decltype(auto) RetryOnNoMemory(int tries, const char* debugLine, Attempt&& attempt) {
  for (int i = 0; i < tries; ++i) {
    try {
      return attempt();
    } catch (int32_t code) {
      if (code != ZIZ_ERR_NOMEM) throw;
    }
    platform::GetClock().SleepMs(kMemoryRetryPauseMs);
    DebugOutput(debugLine);
  }
  IsisThrow(ZIZ_ERR_NOMEM);
}

}  // namespace OxaClassLib
