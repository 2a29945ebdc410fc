#pragma once
// The driver and its pages through the ISIS host, as an application drives them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/isis/app/IsisHost.h"
#include "host/isisscan/ScanLoop.h"

namespace bench {

// Loads, opens and starts the driver; the problem named, or empty.
inline std::string StartHostDriver(isis::IsisHost& host) {
  if (host.Load() < 0) return "the driver does not load: " + host.LastError();
  if (host.Open() < 0 || host.LinkNextModule() < 0 || host.Send(ZIZ_DRV_SDRIVER) < 0) {
    return "the driver does not start";
  }
  return {};
}

// Starts the next page and reads it to its end into `buffer`; false with the problem named.
inline bool ReadHostPage(isis::IsisHost& host, std::vector<uint8_t>& buffer, std::string& problem) {
  const int32_t started = host.Send(ZIZ_DRV_SPAGE);
  if (started < 0) {
    problem = "page start: " + isisscan::DriverErrorText(host, started);
    return false;
  }
  for (;;) {
    const int32_t n =
        host.Send(ZIZ_DRV_DATA, static_cast<intptr_t>(buffer.size()), reinterpret_cast<intptr_t>(buffer.data()));
    if (n > 0) continue;
    if (n < 0 && IsisErrorCode(n) != ZIZ_ERR_ENDZONE) {
      problem = "page data: " + isisscan::DriverErrorText(host, n);
      return false;
    }
    break;
  }
  benchmark::DoNotOptimize(buffer.data());
  return true;
}

}  // namespace bench
