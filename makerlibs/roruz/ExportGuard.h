#pragma once
// The one guard of the library's exports: a Failure or an exception becomes the export's result
// and the calling thread's last error (IpGetLastError); success sets it to 0.

#include <cstdint>
#include <functional>

namespace roruz {

int32_t GuardExport(const std::function<void()>& work);

}  // namespace roruz
