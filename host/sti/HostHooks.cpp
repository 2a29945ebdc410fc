// The host's side of libsti: its own back end and its clock.

#include <memory>
#include <mutex>

#include "host/sti/Backend.h"
#include "host/sti/Sti.h"
#include "platform/time/Clock.h"

namespace {
std::mutex g_clockLock;
std::unique_ptr<platform::ScopedClock> g_clock;
}  // namespace

STI_EXPORT void StiHostSetAccess(m470sim::Access* access) { sti::SetHostAccess(access); }

STI_EXPORT void StiHostSetClock(platform::Clock* clock) {
  std::lock_guard g(g_clockLock);
  g_clock.reset();
  if (clock) g_clock = std::make_unique<platform::ScopedClock>(*clock);
}

STI_EXPORT int32_t StiHostBackendKind(void) {
  try {
    return sti::ChooseBackendKind();
  } catch (...) {
    return STI_BACKEND_IN_PROCESS;
  }
}
