#pragma once
// For an application that scans: the page stages allocate and free page-sized working memory on
// every side. By default the heap gives freed memory back to the system and serves large blocks
// from fresh mappings, so each side faults the same memory in afresh, at a cost far above the work
// done in it. An application calls this once at its start to keep what it freed for the next side.
// A library never does: the heap's rules are the application's.

#include <malloc.h>

namespace platform::memory {

inline void KeepFreedHeapMemory() {
  constexpr int kKeptHeapBytes = 256 << 20;
  constexpr int kHeapBlocksUpTo = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kKeptHeapBytes);
  mallopt(M_MMAP_THRESHOLD, kHeapBlocksUpTo);
}

}  // namespace platform::memory
