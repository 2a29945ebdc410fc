/*
 * Turns the clock's local time back into seconds with mktime, dropping the milliseconds.
 */
#include "platform/time/WallSeconds.h"

#include "platform/time/Clock.h"

namespace platform {

std::time_t WallSeconds(Clock& clock) {
  std::tm local{};
  int milliseconds = 0;
  clock.LocalTime(&local, &milliseconds);
  return std::mktime(&local);
}

}  // namespace platform
