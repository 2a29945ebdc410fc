#include "platform/memory/PageMappings.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <utility>

#include "platform/Sanitizers.h"

namespace platform::memory {

namespace {

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// Page buffers come and go at the pace of the pages, each as large as the last. A fresh mapping
// costs a page fault per 4 KiB on first touch, far more than clearing a mapping kept from the last
// page, so the last few freed mappings are kept for the next requests of about their size.
// Sanitizer builds map afresh each time, so that a use after free is still caught.
#if M470_ADDRESS_SANITIZER
constexpr size_t kKeptMappings = 0;
#else
constexpr size_t kKeptMappings = 64;
#endif
constexpr size_t kKeptBytesLimit = size_t{256} << 20;

struct Piece {
  uint8_t* block;
  size_t bytes;
};
constexpr size_t kMaxPieces = 16;

class MappingCache {
 public:
  // A kept mapping of at least `bytes` and not much more, or null.
  uint8_t* Take(size_t bytes, size_t& mapped) {
    std::lock_guard g(m_Lock);
    for (Kept& k : m_Kept) {
      if (k.block && k.bytes >= bytes && k.bytes - bytes <= bytes / 4) {
        uint8_t* block = k.block;
        mapped = k.bytes;
        m_Total -= k.bytes;
        k = Kept{};
        return block;
      }
    }
    return nullptr;
  }

  // Takes kept whole huge pages, up to `bytes`, for a request no kept block fits: the largest
  // blocks first, a block's first part when less is needed (its rest stays kept). Kept memory of
  // other sizes would otherwise lie beside fresh memory. The number of pieces taken.
  size_t TakePieces(size_t bytes, std::array<Piece, kMaxPieces>& pieces) {
    std::lock_guard g(m_Lock);
    size_t count = 0, taken = 0;
    while (taken < bytes && count < pieces.size()) {
      Kept* largest = nullptr;
      for (Kept& k : m_Kept) {
        if (k.block && k.bytes % kHugePageBytes == 0 && reinterpret_cast<uintptr_t>(k.block) % kHugePageBytes == 0 &&
            (!largest || k.bytes > largest->bytes)) {
          largest = &k;
        }
      }
      if (!largest) break;
      const size_t part = std::min(largest->bytes, bytes - taken);
      pieces[count++] = Piece{largest->block, part};
      m_Total -= part;
      if (part == largest->bytes) {
        *largest = Kept{};
      } else {
        largest->block += part;
        largest->bytes -= part;
      }
      taken += part;
    }
    return count;
  }

  // False when the mapping is not kept: the caller unmaps it.
  bool Keep(uint8_t* block, size_t bytes) {
    if (kKeptMappings == 0 || bytes > kKeptBytesLimit) return false;
    uint8_t* evicted = nullptr;
    size_t evictedBytes = 0;
    {
      std::lock_guard g(m_Lock);
      Kept* slot = nullptr;
      for (Kept& k : m_Kept) {
        if (!k.block) {
          slot = &k;
          break;
        }
      }
      if (!slot) slot = &m_Kept[m_Next++ % m_Kept.size()];
      if (slot->block) {
        evicted = slot->block;
        evictedBytes = slot->bytes;
        m_Total -= slot->bytes;
        *slot = Kept{};
      }
      while (m_Total + bytes > kKeptBytesLimit && DropLargest(evicted, evictedBytes)) {
      }
      *slot = Kept{block, bytes, ++m_Age};
      m_Total += bytes;
    }
    if (evicted) munmap(evicted, evictedBytes);
    return true;
  }

  void Trim(size_t keep) {
    std::array<Kept, kKeptMappings + 1> gone{};
    {
      std::lock_guard g(m_Lock);
      for (size_t i = 0; m_Total > keep; ++i) {
        Kept* oldest = nullptr;
        for (Kept& k : m_Kept) {
          if (k.block && (!oldest || k.age < oldest->age)) oldest = &k;
        }
        if (!oldest) break;
        m_Total -= oldest->bytes;
        gone[i] = std::exchange(*oldest, Kept{});
      }
    }
    for (const Kept& k : gone) {
      if (k.block) munmap(k.block, k.bytes);
    }
  }

  size_t Total() {
    std::lock_guard g(m_Lock);
    return m_Total;
  }

 private:
  struct Kept {
    uint8_t* block = nullptr;
    size_t bytes = 0;
    uint64_t age = 0;  // when it was kept
  };

  // Unmaps the largest kept mapping, one already being evicted first; false when none is left.
  bool DropLargest(uint8_t*& evicted, size_t& evictedBytes) {
    if (evicted) {
      munmap(evicted, evictedBytes);
      evicted = nullptr;
      evictedBytes = 0;
      return true;
    }
    Kept* largest = nullptr;
    for (Kept& k : m_Kept) {
      if (k.block && (!largest || k.bytes > largest->bytes)) largest = &k;
    }
    if (!largest) return false;
    munmap(largest->block, largest->bytes);
    m_Total -= largest->bytes;
    *largest = Kept{};
    return true;
  }

  std::mutex m_Lock;
  std::array<Kept, kKeptMappings + 1> m_Kept{};  // one spare: a zero-sized array would not do
  size_t m_Next = 0;
  size_t m_Total = 0;
  uint64_t m_Age = 0;
};

MappingCache& Mappings() {
  static MappingCache* cache = new MappingCache();  // outlives buffers freed at exit
  return *cache;
}

}  // namespace

size_t MappedSize(size_t bytes) {
  // A block of three quarters of a huge page or more takes a whole one: a quarter more memory at
  // most, for one fault in place of hundreds.
  const size_t unit = bytes >= kHugePageBytes / 4 * 3 ? kHugePageBytes : PageSize();
  return (bytes + unit - 1) / unit * unit;
}

void* MapFresh(size_t bytes, bool reserveOnly) {
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  const size_t size = MappedSize(bytes);
  const int protection = reserveOnly ? PROT_NONE : PROT_READ | PROT_WRITE;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (reserveOnly ? MAP_NORESERVE : 0);
  if (size < kHugePageBytes) {
    void* p = mmap(nullptr, size, protection, flags, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  // One huge page over, then cut to the boundary.
  void* raw = mmap(nullptr, size + kHugePageBytes, protection, flags, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(raw);
  auto* aligned =
      reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(start) + kHugePageBytes - 1) & ~(kHugePageBytes - 1));
  if (aligned != start) munmap(start, static_cast<size_t>(aligned - start));
  const size_t after = static_cast<size_t>(start + size + kHugePageBytes - (aligned + size));
  if (after != 0) munmap(aligned + size, after);
  // Advice only: without huge pages the block works in small pages.
  madvise(aligned, size, MADV_HUGEPAGE);
  return aligned;
}

void AdviseHugePages(void* block, size_t bytes) {
  const auto from = (reinterpret_cast<uintptr_t>(block) + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const auto to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHugePageBytes - 1);
  if (!block || to <= from) return;
  madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

namespace {

// Moves a kept piece's pages to `to` in a fresh mapping of ours, huge page by huge page where the
// piece spans mappings. A step that cannot move gives its pages back and leaves fresh pages (zeros)
// in their place; false when not even those could be had (the place may then lie unmapped).
bool MovePiece(const Piece& piece, uint8_t* to, bool zeroed) {
  const int moveFlags = MREMAP_MAYMOVE | MREMAP_FIXED;
  if (mremap(piece.block, piece.bytes, piece.bytes, moveFlags, to) != MAP_FAILED) {
    if (zeroed) std::memset(to, 0, piece.bytes);
    return true;
  }
  bool whole = true;
  for (size_t at = 0; at < piece.bytes; at += kHugePageBytes) {
    if (mremap(piece.block + at, kHugePageBytes, kHugePageBytes, moveFlags, to + at) != MAP_FAILED) {
      if (zeroed) std::memset(to + at, 0, kHugePageBytes);
      continue;
    }
    // A failed move may have unmapped the place it was to go to.
    munmap(piece.block + at, kHugePageBytes);
    const int flags = MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED;
    if (mmap(to + at, kHugePageBytes, PROT_READ | PROT_WRITE, flags, -1, 0) == MAP_FAILED) {
      whole = false;
      continue;
    }
    madvise(to + at, kHugePageBytes, MADV_HUGEPAGE);
  }
  return whole;
}

// A block of `needed` (whole huge pages) made of kept pieces as far as they go, the rest fresh;
// null when nothing of that kind is kept.
uint8_t* JoinKeptPieces(size_t needed, bool zeroed) {
  if (needed % kHugePageBytes != 0 || Mappings().Total() == 0) return nullptr;
  std::array<Piece, kMaxPieces> pieces{};
  const size_t count = Mappings().TakePieces(needed, pieces);
  if (count == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(MapFresh(needed, false));
  if (!block) {
    for (size_t i = 0; i < count; ++i) UnmapPages(pieces[i].block, pieces[i].bytes);
    return nullptr;
  }
  size_t at = 0;
  bool whole = true;
  for (size_t i = 0; i < count; ++i) {
    whole = MovePiece(pieces[i], block + at, zeroed) && whole;
    at += pieces[i].bytes;
  }
  if (!whole) {
    munmap(block, needed);
    return nullptr;
  }
  return block;
}

bool HugeAligned(const void* at, size_t bytes) {
  return reinterpret_cast<uintptr_t>(at) % kHugePageBytes == 0 && bytes % kHugePageBytes == 0;
}

}  // namespace

size_t MoveKeptPagesTo(void* at, size_t bytes) {
  if (!at || bytes == 0 || !HugeAligned(at, bytes) || Mappings().Total() == 0) return 0;
  auto* to = static_cast<uint8_t*>(at);
  std::array<Piece, kMaxPieces> pieces{};
  const size_t count = Mappings().TakePieces(bytes, pieces);
  size_t placed = 0;
  bool failed = false;
  for (size_t i = 0; i < count; ++i) {
    const Piece& piece = pieces[i];
    if (failed) {
      UnmapPages(piece.block, piece.bytes);
    } else if (MovePiece(piece, to + placed, false)) {
      placed += piece.bytes;
    } else {
      // Its place may lie unmapped: it is reserved again, so that the range stays the caller's and
      // holds one run of placed pages from its start.
      failed = true;
      mmap(to + placed, piece.bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
    }
  }
  return placed;
}

bool KeepPagesOf(void* block, size_t bytes) {
  if (!block || bytes == 0 || !HugeAligned(block, bytes) || kKeptMappings == 0) return false;
  auto* from = static_cast<uint8_t*>(block);
  auto* spot = static_cast<uint8_t*>(MapFresh(bytes, true));
  if (!spot) return false;
  // The pages move, the range stays mapped: no other mapping can take its place meanwhile. A range
  // of several mappings (pages placed from kept pieces) moves one huge page at a time.
  const int flags = MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP;
  size_t moved = 0;
  if (mremap(from, bytes, bytes, flags, spot) != MAP_FAILED) {
    moved = bytes;
  } else {
    while (moved < bytes &&
           mremap(from + moved, kHugePageBytes, kHugePageBytes, flags, spot + moved) != MAP_FAILED) {
      moved += kHugePageBytes;
    }
  }
  if (moved < bytes) munmap(spot + moved, bytes - moved);
  if (moved > 0) UnmapPages(spot, moved);
  return moved == bytes;
}

void* MapPages(size_t bytes, bool zeroed, size_t* mapped) {
  if (bytes == 0 || bytes > SIZE_MAX / 2) return nullptr;
  const size_t needed = MappedSize(bytes);
  size_t kept = 0;
  if (uint8_t* block = Mappings().Take(needed, kept)) {
    if (zeroed) std::memset(block, 0, needed);
    // Kept blocks are whole mapped sizes, so the cut falls on a page boundary (on a huge page one
    // from 1.5 MiB on, since a block is taken only within a quarter of the request).
    if (!mapped && kept > needed) munmap(block + needed, kept - needed);
    if (mapped) *mapped = kept;
    return block;
  }
  if (uint8_t* block = JoinKeptPieces(needed, zeroed)) {
    if (mapped) *mapped = needed;
    return block;
  }
  void* p = MapFresh(needed, false);
  if (!p) return nullptr;
  if (mapped) *mapped = needed;
  return p;
}

void UnmapPages(void* block, size_t mapped) {
  if (!block) return;
  if (!Mappings().Keep(static_cast<uint8_t*>(block), mapped)) munmap(block, mapped);
}

void TrimKeptMappings(size_t keep) { Mappings().Trim(keep); }

size_t KeptMappingBytes() { return Mappings().Total(); }

size_t HugePageRequest(size_t bytes) {
  constexpr size_t kFrom = size_t{1} << 20;
  constexpr size_t kWhole = kHugePageBytes / 4 * 3;  // MappedSize makes it one huge page
  return bytes >= kFrom && bytes < kWhole ? kWhole : bytes;
}

}  // namespace platform::memory
