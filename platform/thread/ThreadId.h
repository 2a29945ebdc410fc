#pragma once
// The system's id of the calling thread, as GetCurrentThreadId answers it: non-zero, unique among
// running threads of the process.

#include "platform/WinTypes.h"

namespace platform {

DWORD CurrentThreadId();

}  // namespace platform
