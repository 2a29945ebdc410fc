/*
 * Keeps the installed counter in one atomic pointer, which falls back to a static no-op object
 * instead of null.
 */
#include "virtualscan/pipeline/ScanAheadCounter.h"

#include <atomic>

namespace {
COxaScanAheadCounter g_NoCounter;
std::atomic<COxaScanAheadCounter*> g_Counter{&g_NoCounter};
}  // namespace

COxaScanAheadCounter& ScanAheadCounter() { return *g_Counter.load(std::memory_order_acquire); }

void SetScanAheadCounter(COxaScanAheadCounter* counter) {
  g_Counter.store(counter ? counter : &g_NoCounter, std::memory_order_release);
}
