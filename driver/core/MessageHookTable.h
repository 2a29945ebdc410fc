#pragma once
// The maker's message pre-hooks: 39 messages that the driver answers or prepares before the
// framework's dispatcher sees them.
//
//   HandleMessageTable()  the rows, in search order: message id, name, pre-hook
//   HookCacheC            512 entries {16-bit id, driver, pre-hook or none} at id & 0x1FF; an
//                         entry serves one driver, another driver with the same id takes it over
//   HookLock()            the process-wide lock around the lookup and the pre-hook (re-entrant on
//                         one thread, as a critical section is)
//   PageSizeJustSet()     process-wide: set by PageSize in TWAIN-bridge mode, cleared by most hooks
//                         and by every message without a hook
//
// A pre-hook returns true to pass the message on to the framework dispatcher, false when it has
// answered in *result (which starts at 0). A code it throws becomes the result (HookErrorResult).
// Cache and table are only touched under HookLock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>

class OxaDriverC;
struct SDKInstanceBlock;

// Messages of the table that the ISIS interface does not name.
enum : uint32_t {
  ZIZ_DRV_SWAP_WINDOWS = 304,  // argument 1 and argument 2: the two windows
  DRV_MSG_1548 = 1548,
  DRV_MSG_1549 = 1549,
  DRV_MSG_1605 = 1605,
  DRV_MSG_1608 = 1608,
  DRV_MSG_1609 = 1609,
};

struct MessageHookCall {
  OxaDriverC& driver;
  SDKInstanceBlock* block;
  uint32_t message;
  intptr_t* arg1;
  intptr_t* arg2;
  int32_t* result;

  uint16_t Id() const { return static_cast<uint16_t>(message); }
  uint16_t TagNumber() const { return static_cast<uint16_t>(*arg1); }
  uint16_t High() const { return static_cast<uint16_t>(static_cast<uintptr_t>(*arg1) >> 16); }
};

using MessageHook = bool (*)(MessageHookCall& call);

struct MessageHookRow {
  uint32_t message;
  const char* name;
  MessageHook hook;
};

std::span<const MessageHookRow> HandleMessageTable();

// The row's pre-hook for a message id (low 16 bits compared), or null.
MessageHook FindMessageHook(uint16_t id);

class HookCacheC {
 public:
  static constexpr uint32_t kEntries = 512;
  struct Lookup {
    MessageHook hook;
    bool hit;  // the entry held this id for this driver
  };
  // The pre-hook of the message for the driver; a miss searches the table and fills the entry.
  Lookup Find(uint16_t id, const void* driver);

 private:
  struct Entry {
    uint16_t id = 0;
    const void* driver = nullptr;
    MessageHook hook = nullptr;
  };
  Entry m_Entries[kEntries];
};

HookCacheC& HookCache();
std::recursive_mutex& HookLock();
std::atomic<bool>& PageSizeJustSet();
