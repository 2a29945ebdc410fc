// The runtime's allocator: two families of zero-filled blocks, each freeing only its own.

#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "host/isis/IsisErrorBoundary.h"
#include "host/isis/runtime/Dv1.h"
#include "host/isis/runtime/Internal.h"

namespace {

enum class Family { Global, Local };

constexpr size_t kMaxBlock = size_t{1} << 30;

std::mutex g_mutex;
// Records the family of each live block. Free looks a pointer up here first, so one that is not
// listed never reaches std::free.
std::unordered_map<void*, Family> g_blocks;
int32_t g_failNext = 0;

void* Allocate(size_t size, Family family) {
  std::lock_guard lock(g_mutex);
  // The countdown comes before the size check, so a request over kMaxBlock uses up one pending
  // failure too.
  if (g_failNext > 0) {
    --g_failNext;
    return nullptr;
  }
  if (size > kMaxBlock) return nullptr;
  // A size of 0 becomes one byte, so the caller still gets a distinct address to free. The
  // unique_ptr releases the block if emplace throws.
  std::unique_ptr<void, decltype(&std::free)> block(std::calloc(size ? size : 1, 1), &std::free);
  if (!block) return nullptr;
  g_blocks.emplace(block.get(), family);
  return block.release();
}

int32_t Free(void* block, Family family) {
  if (!block) return 0;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_blocks.find(block);
    if (it == g_blocks.end() || it->second != family) return DV1_ERR_BAD_ARGUMENT;
    // The entry must go before std::free: once freed, the address can be handed to another thread,
    // whose emplace would meet the stale entry.
    g_blocks.erase(it);
  }
  std::free(block);
  return 0;
}

}  // namespace

DV1_EXPORT void* Dv1GlobalAlloc(size_t size, uint32_t /*flags*/) {
  return IsisGuardOr<void*>(nullptr, [&] { return Allocate(size, Family::Global); });
}
DV1_EXPORT void* Dv1LocalAlloc(size_t size, uint32_t /*flags*/) {
  return IsisGuardOr<void*>(nullptr, [&] { return Allocate(size, Family::Local); });
}
DV1_EXPORT int32_t Dv1GlobalFree(void* block) { return Free(block, Family::Global); }
DV1_EXPORT int32_t Dv1LocalFree(void* block) { return Free(block, Family::Local); }

DV1_EXPORT void Dv1HostFailAllocations(int32_t count) {
  std::lock_guard lock(g_mutex);
  g_failNext = count > 0 ? count : 0;
}

DV1_EXPORT int32_t Dv1HostLiveAllocations(void) {
  std::lock_guard lock(g_mutex);
  return static_cast<int32_t>(g_blocks.size());
}

namespace dv1 {
// Live blocks stay registered, so their holders can still free them after a reset.
void ResetMemory() {
  std::lock_guard lock(g_mutex);
  g_failNext = 0;
}
}  // namespace dv1
