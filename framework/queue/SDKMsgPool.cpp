#include "framework/queue/SDKMsgPool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

#include "platform/memory/PageMappings.h"

namespace {

// A page's data passes in items of 1 MiB, dozens in flight when the driver scans ahead: more than
// the pool keeps. Blocks that large come from slabs of the process's kept page mappings, so that
// those beyond the spares are touched memory again on the next page, not the heap's (which gives
// freed memory back to the system and faults it in afresh).
constexpr size_t kMappedFrom = size_t{1} << 20;
constexpr size_t kSlotHeader = 64;  // in front of a large block: the slab it lies in

// A slab is a run of whole huge pages cut into as many large blocks as fit: a block faults in with
// its huge page instead of page by page, and seven 1 MiB items share four huge pages instead of
// taking one each. Blocks are handed out the last given back first, untouched ones only when none
// is; slabs stay, as many as were once in use at the same time, until the pool is closed.
// Sanitizer builds map every block on its own, so that a use after free is still caught.
constexpr size_t kSlabBytes = 4 * platform::memory::kHugePageBytes;

struct Slab {
  uint8_t* base = nullptr;
  size_t mapped = 0;
  size_t stride = 0;  // one block with its header
  size_t slots = 0;
  size_t used = 0;
  size_t fresh = 0;           // slots from here on were never handed out
  std::vector<uint8_t*> free;  // slots given back; room for all of them is reserved
};

class Slabs {
 public:
  void* Take(size_t bytes) noexcept {
    const size_t stride = (bytes + kSlotHeader + 63) / 64 * 64;
    std::lock_guard g(m_Lock);
    for (Slab* slab : m_Open) {
      if (slab->stride == stride && slab->used < slab->slots) return Hand(*slab);
    }
    Slab* slab = NewSlab(stride);
    return slab ? Hand(*slab) : nullptr;
  }

  // A slab whose blocks are all back stays: given to the shared kept mappings, its pages could be
  // taken by another large request, and the next page would fault in a fresh slab.
  void Give(void* block) noexcept {
    uint8_t* slot = static_cast<uint8_t*>(block) - kSlotHeader;
    Slab* slab = *reinterpret_cast<Slab**>(slot);
    {
      std::lock_guard g(m_Lock);
      if (--slab->used != 0 || !m_Closed) {
        slab->free.push_back(slot);
        return;
      }
      m_Open.erase(std::find(m_Open.begin(), m_Open.end(), slab));
    }
    platform::memory::UnmapPages(slab->base, slab->mapped);
    delete slab;
  }

  // Gives the slabs with no block out back, and each other one when its last block is back: their
  // module is going.
  void Close() noexcept {
    std::vector<Slab*> gone;
    {
      std::lock_guard g(m_Lock);
      m_Closed = true;
      auto kept = std::stable_partition(m_Open.begin(), m_Open.end(), [](const Slab* s) { return s->used != 0; });
      try {
        gone.assign(kept, m_Open.end());
      } catch (const std::bad_alloc&) {
        return;
      }
      m_Open.erase(kept, m_Open.end());
    }
    for (Slab* slab : gone) {
      platform::memory::UnmapPages(slab->base, slab->mapped);
      delete slab;
    }
  }

  // Slabs mapped so far.
  size_t Mapped() noexcept {
    std::lock_guard g(m_Lock);
    return m_Mapped;
  }

 private:
  // With m_Lock held.
  void* Hand(Slab& slab) noexcept {
    uint8_t* slot = nullptr;
    if (!slab.free.empty()) {
      slot = slab.free.back();
      slab.free.pop_back();
    } else {
      slot = slab.base + slab.fresh++ * slab.stride;
    }
    ++slab.used;
    *reinterpret_cast<Slab**>(slot) = &slab;
    return slot + kSlotHeader;
  }

  // With m_Lock held: a new slab with room, listed; null when memory is short.
  Slab* NewSlab(size_t stride) noexcept {
    size_t mapped = 0;
    auto* base = static_cast<uint8_t*>(platform::memory::MapPages(std::max(kSlabBytes, stride), false, &mapped));
    if (!base) return nullptr;
    auto* slab = new (std::nothrow) Slab;
    try {
      if (!slab) throw std::bad_alloc();
      slab->base = base;
      slab->mapped = mapped;
      slab->stride = stride;
      slab->slots = mapped / stride;
      slab->free.reserve(slab->slots);
      m_Open.push_back(slab);
      ++m_Mapped;
    } catch (const std::bad_alloc&) {
      delete slab;
      platform::memory::UnmapPages(base, mapped);
      return nullptr;
    }
    return slab;
  }

  std::mutex m_Lock;
  std::vector<Slab*> m_Open;  // every slab, kept while its module is loaded
  size_t m_Mapped = 0;
  bool m_Closed = false;
};

Slabs& TheSlabs() noexcept {
  static Slabs* slabs = new Slabs();  // outlives blocks given back at exit
  return *slabs;
}

void* NewBlock(size_t bytes) noexcept {
  if (bytes < kMappedFrom) return ::operator new(bytes, std::nothrow);
#if M470_ADDRESS_SANITIZER
  size_t mapped = 0;
  auto* block = static_cast<unsigned char*>(platform::memory::MapPages(bytes + kSlotHeader, false, &mapped));
  if (!block) return nullptr;
  *reinterpret_cast<size_t*>(block) = mapped;
  return block + kSlotHeader;
#else
  return TheSlabs().Take(bytes);
#endif
}

void FreeBlock(void* block, size_t bytes) noexcept {
  if (bytes < kMappedFrom) {
    ::operator delete(block);
    return;
  }
#if M470_ADDRESS_SANITIZER
  auto* start = static_cast<unsigned char*>(block) - kSlotHeader;
  platform::memory::UnmapPages(start, *reinterpret_cast<size_t*>(start));
#else
  TheSlabs().Give(block);
#endif
}

// A spare is linked through its first bytes.
size_t BlockBytes(size_t bytes) noexcept { return bytes < sizeof(void*) ? sizeof(void*) : bytes; }

}  // namespace

void* SDKMsgPool::Take() noexcept {
  {
    std::lock_guard lk(m_Lock);
    if (Spare* spare = m_Spares) {
      m_Spares = spare->next;
      --m_Count;
      spare->~Spare();
      return spare;
    }
  }
  return NewBlock(BlockBytes(m_Bytes));
}

void SDKMsgPool::Give(void* block) noexcept {
  if (!block) return;
  {
    std::lock_guard lk(m_Lock);
    if (m_Count < m_Keep) {
      m_Spares = new (block) Spare{m_Spares};
      ++m_Count;
      return;
    }
  }
  FreeBlock(block, BlockBytes(m_Bytes));
}

size_t SDKMsgPool::Spares() const noexcept {
  std::lock_guard lk(m_Lock);
  return m_Count;
}

void SDKMsgPool::Close() noexcept {
  Spare* spares = nullptr;
  {
    std::lock_guard lk(m_Lock);
    spares = m_Spares;
    m_Spares = nullptr;
    m_Count = 0;
    m_Keep = 0;
  }
  while (spares) {
    Spare* next = spares->next;
    spares->~Spare();
    FreeBlock(spares, BlockBytes(m_Bytes));
    spares = next;
  }
#if !M470_ADDRESS_SANITIZER
  if (BlockBytes(m_Bytes) >= kMappedFrom) TheSlabs().Close();
#endif
}

size_t SDKMsgPool::SlabsMapped() noexcept {
#if M470_ADDRESS_SANITIZER
  return 0;
#else
  return TheSlabs().Mapped();
#endif
}
