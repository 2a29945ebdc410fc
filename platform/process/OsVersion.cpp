#include "platform/process/OsVersion.h"

#include <atomic>

namespace platform::process {

namespace {

// Major in the high half, minor in the low: one atomic word, so a reader never sees half a change.
std::atomic<uint64_t> g_Version{uint64_t{10} << 32};

}  // namespace

OsVersion GetOsVersion() {
  const uint64_t v = g_Version.load();
  return OsVersion{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
}

void SetOsVersion(OsVersion version) { g_Version.store(uint64_t{version.major} << 32 | version.minor); }

}  // namespace platform::process
