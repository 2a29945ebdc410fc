/*
 * Obtains, grows, hands over and frees the block behind an image's pixels. Allocate goes to
 * GetBlock when the capacity is too small; GetBlock picks heap or mapping by size and retries with
 * pauses, so a request can hold up its thread for a long time. Capacity and kind are kept with the
 * data pointer because FreeBlock needs both to undo the allocation. The owner pointer in front of
 * the data is written by GetBlock, rewritten by TakeFrom and read by OwnerOf.
 */
#include "svctool/image/ImageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

uint64_t PhysicalMiB() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // A failed query gives 0, which TriesFor answers with its highest count, 12.
  if (pages <= 0 || pageSize <= 0) return 0;
  return (static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20;
}

// Memory freed by the tool's other threads (a finished page) may make a failed request good.
constexpr auto kRetryPause = std::chrono::milliseconds(5000);

}  // namespace

CImageMemory::~CImageMemory() { Release(); }

int CImageMemory::TriesFor(uint64_t physicalMiB) {
  if (physicalMiB < 128) return 12;
  // One try fewer for each 320 MiB above 128: 2048 MiB gives 1920 * 6 / 1920 = 6, so 6 tries. From
  // 3008 MiB on the result stays at 3.
  const uint64_t less = (physicalMiB - 128) * 6 / 1920;
  return less >= 9 ? 3 : static_cast<int>(12 - less);
}

// Mapping and unmapping both take their length from here, so they agree as long as capacity and
// kind are those of the allocation. With an 8-byte prefix, 1048576 bytes become 1048584 and round
// up to 17 steps, 1114112 bytes.
size_t CImageMemory::BlockBytes(uint32_t capacity, int32_t kind) {
  const size_t bytes = static_cast<size_t>(capacity) + kPrefix;
  if (kind != kMapped) return bytes;
  return (bytes + kMappedStep - 1) / kMappedStep * kMappedStep;
}

size_t CImageMemory::GetBlockSize() const { return m_Kind == kEmpty ? 0 : BlockBytes(m_Capacity, m_Kind); }

bool CImageMemory::GetBlock(uint32_t count, uint8_t** data, int32_t* kind) const {
  const int32_t want = count > kHeapLimit ? kMapped : kHeap;
  const size_t bytes = BlockBytes(count, want);
  const int tries = TriesFor(PhysicalMiB());
  for (int attempt = 0; attempt < tries; ++attempt) {
    void* block = nullptr;
    if (want == kMapped) {
      block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block == MAP_FAILED) block = nullptr;
    } else {
      block = std::malloc(bytes);
    }
    if (block) {
      auto* self = const_cast<CImageMemory*>(this);
      std::memcpy(block, &self, kPrefix);
      *data = static_cast<uint8_t*>(block) + kPrefix;
      *kind = want;
      return true;
    }
    // No pause follows the last try: 12 tries wait at most 11 times 5 seconds, 3 tries twice.
    if (attempt + 1 < tries) std::this_thread::sleep_for(kRetryPause);
  }
  return false;
}

void CImageMemory::FreeBlock(uint8_t* data, uint32_t capacity, int32_t kind) {
  if (!data) return;
  uint8_t* block = data - kPrefix;
  if (kind == kMapped) {
    munmap(block, BlockBytes(capacity, kind));
  } else {
    std::free(block);
  }
}

// Added bytes are not cleared: a reused or heap block may hold old contents, so a caller that
// needs a set value has to fill them.
bool CImageMemory::Allocate(uint32_t count) {
  if (count == 0) {
    Release();
    return m_Size == 0;
  }
  if (m_Capacity < count) {
    uint8_t* data = nullptr;
    int32_t kind = kEmpty;
    // The new block is obtained while the old one still exists; that is what lets a failure leave
    // the old contents in place.
    if (!GetBlock(count, &data, &kind)) return false;
    if (m_Data && m_Size) std::memcpy(data, m_Data, m_Size);
    // Must run before the members change, since it needs the old block's capacity and kind.
    FreeBlock(m_Data, m_Capacity, m_Kind);
    m_Data = data;
    m_Capacity = count;
    m_Kind = kind;
  }
  m_Size = count;
  return true;
}

void CImageMemory::Release() {
  FreeBlock(m_Data, m_Capacity, m_Kind);
  m_Data = nullptr;
  m_Size = 0;
  m_Capacity = 0;
  m_Kind = kEmpty;
}

void CImageMemory::Fill(uint8_t value) {
  if (m_Data) std::memset(m_Data, value, m_Size);
}

void CImageMemory::Invert() {
  // Whole words where the block allows; the tail bytewise.
  uint8_t* p = m_Data;
  uint32_t n = m_Size;
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    word = ~word;
    std::memcpy(p, &word, 8);
  }
  for (; n > 0; --n, ++p) *p = static_cast<uint8_t>(~*p);
}

void CImageMemory::TakeFrom(CImageMemory& other) {
  if (&other == this) return;
  Release();
  m_Data = other.m_Data;
  m_Size = other.m_Size;
  m_Capacity = other.m_Capacity;
  m_Kind = other.m_Kind;
  other.m_Data = nullptr;
  other.m_Size = other.m_Capacity = 0;
  other.m_Kind = kEmpty;
  // The block still names its former owner; without this OwnerOf would return a record that no
  // longer holds it.
  if (m_Data) {
    CImageMemory* self = this;
    std::memcpy(m_Data - kPrefix, &self, kPrefix);
  }
}

// Reads the bytes just in front of `data`, so it must be the start of the block's data, not an
// address further inside.
CImageMemory* CImageMemory::OwnerOf(const uint8_t* data) {
  if (!data) return nullptr;
  CImageMemory* owner = nullptr;
  std::memcpy(&owner, data - kPrefix, kPrefix);
  return owner;
}
