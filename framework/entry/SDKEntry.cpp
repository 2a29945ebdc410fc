#include "framework/entry/SDKEntry.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "framework/SDKErrors.h"
#include "framework/driver/SDKDriverBaseC.h"
#include "framework/entry/SDKInstanceBlock.h"
#include "host/isis/runtime/Dv1.h"

namespace {

// The blocks of the open instances. A message for anything else is refused instead of being
// followed as a pointer: a stale or foreign handle must not reach freed memory.
std::mutex g_mutex;
std::unordered_set<const void*> g_open;

void Remember(const SDKInstanceBlock* block) {
  std::lock_guard lock(g_mutex);
  g_open.insert(block);
}

void Forget(const SDKInstanceBlock* block) {
  std::lock_guard lock(g_mutex);
  g_open.erase(block);
}

SDKInstanceBlock* FindOpen(void* instance) {
  std::lock_guard lock(g_mutex);
  return g_open.count(instance) ? static_cast<SDKInstanceBlock*>(instance) : nullptr;
}

void FreeInstance(SDKInstanceBlock* block) {
  Forget(block);
  delete block->driver;
  block->driver = nullptr;
  Dv1GlobalFree(block->memoryHandle);
  Dv1EndInstance();
}

// The runtime's instance and the block of an open that has not succeeded yet; given back unless
// the open is kept.
class PendingOpen {
 public:
  PendingOpen() { Dv1InitInstance(); }
  ~PendingOpen() {
    if (!m_Kept) {
      if (m_Memory) Dv1GlobalFree(m_Memory);
      Dv1EndInstance();
    }
  }
  PendingOpen(const PendingOpen&) = delete;
  PendingOpen& operator=(const PendingOpen&) = delete;

  void* Allocate() { return m_Memory = Dv1GlobalAlloc(sizeof(SDKInstanceBlock), kSDKInstanceBlockAllocFlags); }
  void Keep() noexcept { m_Kept = true; }

 private:
  void* m_Memory = nullptr;
  bool m_Kept = false;
};

int32_t Open(uint32_t message, intptr_t arg1, intptr_t arg2, SDKDriverFactory factory) {
  auto* caller = reinterpret_cast<SDKPipeLink*>(arg2);
  if (!caller) return ERR_BAD_ARGUMENT;
  SDKInstanceBlock* block = nullptr;
  {
    PendingOpen pending;
    void* memory = pending.Allocate();
    if (!memory) return ZIZ_ERR_NOMEM;
    block = static_cast<SDKInstanceBlock*>(memory);  // zero-filled by the runtime
    block->size = kSDKInstanceBlockSize;
    block->link.messageFunc = caller->messageFunc;
    block->link.reserved1 = caller->reserved1;
    block->link.instance = block;
    block->link.reserved3 = caller->reserved3;
    block->memoryHandle = memory;

    // A code thrown while the driver object is made is the open's result.
    std::unique_ptr<SDKDriverBaseC> driver(factory ? factory() : nullptr);
    if (!driver) return ZIZ_ERR_NOMEM;
    driver->SetInstanceBlock(block);
    Remember(block);
    block->driver = driver.release();
    pending.Keep();
  }
  caller->instance = block;

  const int32_t result = block->driver->HandleMessage(block, message, arg1, arg2);
  if (result < 0) {
    // The application takes a failed open as no instance: nothing may be left to close.
    caller->instance = nullptr;
    FreeInstance(block);
  }
  return result;
}

int32_t Close(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) {
  // The driver's end result is not used: the instance goes away in any case.
  block->driver->HandleMessage(block, message, arg1, arg2);
  FreeInstance(block);
  return 0;
}

int32_t Message(SDKInstanceBlock* block, uint32_t message, intptr_t arg1, intptr_t arg2) {
  SDKDriverBaseC* driver = block->driver;
  const int32_t result = driver->HandleMessage(block, message, arg1, arg2);
  // The message has its answer already: a failing release does not change it.
  if (driver->TakeReleaseAfterMessage()) IsisGuard([driver] { driver->ReleaseDeviceReference(); });
  return result;
}

}  // namespace

int32_t SDKDriverEntry(void* instance, uint32_t message, intptr_t arg1, intptr_t arg2,
                       SDKDriverFactory factory) noexcept {
  return IsisGuard([&] {
    const uint16_t id = static_cast<uint16_t>(message);
    if (id == ZIZ_DRV_NDRIVER) return Open(message, arg1, arg2, factory);
    if (!instance) return 0;
    SDKInstanceBlock* block = FindOpen(instance);
    if (!block) return static_cast<int32_t>(ERR_BAD_ARGUMENT);
    if (id == ZIZ_DRV_EDRIVER) return Close(block, message, arg1, arg2);
    return Message(block, message, arg1, arg2);
  });
}

int32_t SDKOpenInstanceCount() {
  std::lock_guard lock(g_mutex);
  return static_cast<int32_t>(g_open.size());
}
