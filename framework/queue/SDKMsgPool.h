#pragma once
// Spare memory blocks of one size for the data items: a page in flight takes its items from here
// and gives them back when they are deleted, instead of asking the allocator for every 64 KB
// item on one thread and freeing it on another. A pool keeps at most 256 blocks and about 8 MB;
// what it cannot keep goes back to the allocator. Under AddressSanitizer it keeps nothing, so that a use after
// delete is still found.

#include <cstddef>
#include <mutex>

#include "platform/Sanitizers.h"

class SDKMsgPool {
 public:
  explicit constexpr SDKMsgPool(size_t bytes) noexcept : m_Bytes(bytes), m_Keep(KeepFor(bytes)) {}
  SDKMsgPool(const SDKMsgPool&) = delete;
  SDKMsgPool& operator=(const SDKMsgPool&) = delete;

  // A block of the pool's size: a spare one, else a new one; null when memory is short.
  void* Take() noexcept;
  // Gives a block taken from this pool back.
  void Give(void* block) noexcept;
  size_t Spares() const noexcept;
  // Frees the spares and keeps no more: for when the module that holds the pool is unloaded,
  // while items may still be given back.
  void Close() noexcept;
  // Large blocks come from slabs of whole huge pages shared by the pools; how many were mapped so
  // far in this module (none in sanitizer builds, which map each block on its own).
  static size_t SlabsMapped() noexcept;

  // Closes the pool when it goes: a static beside a pool that is never destroyed.
  class Closer {
   public:
    explicit Closer(SDKMsgPool& pool) noexcept : m_Pool(pool) {}
    Closer(const Closer&) = delete;
    Closer& operator=(const Closer&) = delete;
    ~Closer() { m_Pool.Close(); }

   private:
    SDKMsgPool& m_Pool;
  };

 private:
  static constexpr size_t kKeepBytes = size_t{8} << 20;
  static constexpr size_t Keep(size_t bytes) noexcept {
    return bytes >= kKeepBytes / 4 ? 4 : kKeepBytes / bytes < 256 ? kKeepBytes / bytes : 256;
  }
  static constexpr size_t KeepFor(size_t bytes) noexcept {
#if M470_ADDRESS_SANITIZER
    return 0 * bytes;
#else
    return Keep(bytes);
#endif
  }

  struct Spare {
    Spare* next;
  };

  const size_t m_Bytes;
  size_t m_Keep;  // 0 once closed
  mutable std::mutex m_Lock;
  Spare* m_Spares = nullptr;  // the spare blocks are linked through their first bytes
  size_t m_Count = 0;
};
