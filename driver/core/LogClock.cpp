#include "driver/core/LogClock.h"

#include <mutex>
#include <type_traits>

#include "platform/time/Clock.h"

namespace {

constexpr int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

struct LogClockState {
  std::mutex lock;
  platform::Clock* source = nullptr;  // the clock the start was read from
  uint64_t startCounter = 0;
  std::tm startTime{};
  int startMs = 0;
};

// Never destroyed: a line may still be written while static objects are destroyed.
static_assert(std::is_trivially_destructible_v<LogClockState>);
constinit LogClockState g_state;

LogClockState& State() { return g_state; }

void StartLocked(LogClockState& state) {
  platform::Clock& clock = platform::GetClock();
  state.source = &clock;
  clock.LocalTime(&state.startTime, &state.startMs);
  state.startCounter = clock.HighResCounter();
}

// Counter ticks to milliseconds without overflowing 64 bits on a long-running process.
int64_t ElapsedLocked(LogClockState& state) {
  platform::Clock& clock = platform::GetClock();
  const uint64_t now = clock.HighResCounter();
  // A different clock (a test installed or removed one) or a counter behind the start: the
  // start no longer describes this clock, so begin again rather than answer nonsense.
  if (&clock != state.source || now < state.startCounter) {
    StartLocked(state);
    return 0;
  }
  const uint64_t frequency = clock.HighResFrequency();
  if (frequency == 0) return 0;
  const uint64_t ticks = now - state.startCounter;
  return static_cast<int64_t>(ticks / frequency * 1000 + ticks % frequency * 1000 / frequency);
}

// The clock starts when the library is loaded.
[[maybe_unused]] const bool g_started = [] {
  LogClockStart();
  return true;
}();

}  // namespace

void LogClockStart() {
  LogClockState& state = State();
  std::lock_guard guard(state.lock);
  StartLocked(state);
}

int64_t LogClockElapsedMs() {
  LogClockState& state = State();
  std::lock_guard guard(state.lock);
  return ElapsedLocked(state);
}

void LogClockLocalTime(std::tm* out, int* milliseconds) {
  LogClockState& state = State();
  std::lock_guard guard(state.lock);
  const int64_t elapsed = ElapsedLocked(state);
  const std::tm& start = state.startTime;
  const int64_t startOfDay =
      ((static_cast<int64_t>(start.tm_hour) * 60 + start.tm_min) * 60 + start.tm_sec) * 1000 + state.startMs;
  int64_t now = (startOfDay + elapsed % kMsPerDay) % kMsPerDay;
  if (out) {
    *out = start;
    out->tm_hour = static_cast<int>(now / 3'600'000);
    now %= 3'600'000;
    out->tm_min = static_cast<int>(now / 60'000);
    now %= 60'000;
    out->tm_sec = static_cast<int>(now / 1000);
  }
  if (milliseconds) *milliseconds = static_cast<int>(now % 1000);
}
