/*
 * Derives the number of allocation tries from the installed memory.
 */
#include "driver/OxaClassLib/MemoryRetry.h"

#include <sys/sysinfo.h>

#include <algorithm>

namespace OxaClassLib {

uint64_t GetTotalPhysicalMemory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return 0;
  // totalram counts units of mem_unit bytes.
  return static_cast<uint64_t>(info.totalram) * std::max<uint64_t>(info.mem_unit, 1);
}

int MemoryRetryCount(uint64_t megabytes) {
  if (megabytes < 128) return 12;
  // Bounded so that the product stays far inside 64 bits.
  const int64_t fewer = static_cast<int64_t>(std::min<uint64_t>(megabytes - 128, uint64_t{1} << 40)) * 6 / 1920;
  // 2048 MB gives 12 - 6 = 6 tries; from 3008 MB on it is 3. Unknown memory, 0, gets 12.
  return static_cast<int>(std::clamp<int64_t>(12 - fewer, 3, 12));
}

int MemoryRetryCount() { return MemoryRetryCount(GetTotalPhysicalMemory() >> 20); }

}  // namespace OxaClassLib
