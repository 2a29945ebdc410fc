#pragma once
// Seconds since 1970 by a clock's wall time: the time stamp a record or a file keeps, taken from
// the process clock like every other time, so that a test's virtual time stamps it too.

#include <ctime>

namespace platform {

class Clock;

std::time_t WallSeconds(Clock& clock);

}  // namespace platform
