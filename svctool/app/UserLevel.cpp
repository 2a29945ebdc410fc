/*
 * Keeps the level in one process-wide atomic, so that threads can share it without a lock.
 */
#include "svctool/app/UserLevel.h"

#include <atomic>

namespace brisko {

namespace {
std::atomic<int32_t> g_level{0};
}  // namespace

int32_t CurrentUserLevel() { return g_level.load(); }

void SetCurrentUserLevel(int32_t level) { g_level.store(level); }

}  // namespace brisko
