#pragma once
// The version of Windows the emulated machine reports (GetVersionEx's major and minor numbers).
// The machine says 10.0. A host that must run the code paths of an older system (a test of a
// library's Windows 2000 path) sets another version for the process.

#include <cstdint>

namespace platform::process {

struct OsVersion {
  uint32_t major = 10;
  uint32_t minor = 0;
};

OsVersion GetOsVersion();
// Until the next call; {} gives back the machine's own.
void SetOsVersion(OsVersion version);

}  // namespace platform::process
