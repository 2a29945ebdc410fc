#include "driver/OxaClassLib/PageMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "platform/memory/PageMappings.h"

namespace OxaClassLib {

namespace {

std::mutex g_hookLock;
AllocationFailureHook g_hook;

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// Every image buffer starts with this header, so that it can be released without knowing its kind
// or size; the caller's bytes follow it, 64-byte aligned.
struct BufferHeader {
  size_t mappedBytes;  // 0 for a heap block
  uint64_t magic;
};
constexpr size_t kHeaderBytes = 64;
constexpr uint64_t kMagic = 0x4F58414255463031ull;
static_assert(sizeof(BufferHeader) <= kHeaderBytes);

}  // namespace

void SetAllocationFailureHook(AllocationFailureHook hook) {
  std::lock_guard g(g_hookLock);
  g_hook = std::move(hook);
}

bool AllocationRefused(MemoryRequest request, size_t bytes) {
  AllocationFailureHook hook;
  {
    std::lock_guard g(g_hookLock);
    if (!g_hook) return false;
    hook = g_hook;
  }
  return hook(request, bytes);
}

void* AllocateImageBuffer(size_t bytes, bool virtualMemory, bool zeroed) {
  if (bytes > SIZE_MAX - kHeaderBytes - PageSize()) return nullptr;
  uint8_t* block = nullptr;
  size_t mapped = 0;
  if (virtualMemory) {
    if (AllocationRefused(MemoryRequest::VirtualPages, bytes)) return nullptr;
    block = static_cast<uint8_t*>(
        platform::memory::MapPages(platform::memory::HugePageRequest(bytes + kHeaderBytes), zeroed, &mapped));
    if (!block) return nullptr;
  } else {
    if (AllocationRefused(MemoryRequest::Heap, bytes)) return nullptr;
    block = static_cast<uint8_t*>(std::aligned_alloc(kHeaderBytes, RoundUp(bytes + kHeaderBytes, kHeaderBytes)));
    if (!block) return nullptr;
  }
  auto* header = reinterpret_cast<BufferHeader*>(block);
  header->mappedBytes = mapped;
  header->magic = kMagic;
  return block + kHeaderBytes;
}

void FreeImageBuffer(void* buffer) {
  if (!buffer) return;
  uint8_t* block = static_cast<uint8_t*>(buffer) - kHeaderBytes;
  auto* header = reinterpret_cast<BufferHeader*>(block);
  if (header->magic != kMagic) std::abort();  // not one of ours: never guess how to free it
  header->magic = 0;
  if (header->mappedBytes) {
    platform::memory::UnmapPages(block, header->mappedBytes);
  } else {
    std::free(block);
  }
}

bool ReservedRegion::Reserve(size_t bytes) {
  Release();
  if (bytes == 0) bytes = 1;
  if (AllocationRefused(MemoryRequest::Reserve, bytes)) return false;
  void* p = platform::memory::MapFresh(bytes, true);
  if (!p) return false;
  m_Base = static_cast<uint8_t*>(p);
  m_Size = platform::memory::MappedSize(bytes);
  m_Committed = 0;
  return true;
}

bool ReservedRegion::CommitTo(size_t end, Contents contents) {
  if (!m_Base || end > m_Size) return false;
  if (end <= m_Committed) return true;
  // A region of huge pages opens whole huge pages, so that each faults in once.
  const bool huge = m_Size >= platform::memory::kHugePageBytes;
  const size_t unit = huge ? platform::memory::kHugePageBytes : PageSize();
  const size_t to = std::min(RoundUp(end, unit), m_Size);
  if (AllocationRefused(MemoryRequest::Commit, to - m_Committed)) return false;
  // Kept pages first: touched already, and not left beside the region while it takes fresh ones.
  if (huge && contents == Contents::Any) {
    m_Committed += platform::memory::MoveKeptPagesTo(m_Base + m_Committed, to - m_Committed);
  }
  if (m_Committed < to && mprotect(m_Base + m_Committed, to - m_Committed, PROT_READ | PROT_WRITE) != 0) return false;
  m_Committed = to;
  return true;
}

void ReservedRegion::Decommit() {
  if (!m_Base || m_Committed == 0) return;
  // Fresh zero pages on the next commit, and the memory goes back to the system now.
  madvise(m_Base, m_Committed, MADV_DONTNEED);
  mprotect(m_Base, m_Committed, PROT_NONE);
  m_Committed = 0;
}

void ReservedRegion::GiveBack() {
  if (!m_Base || m_Committed == 0 || m_Size < platform::memory::kHugePageBytes) return;
  if (!platform::memory::KeepPagesOf(m_Base, m_Committed)) return;
  mprotect(m_Base, m_Committed, PROT_NONE);
  m_Committed = 0;
}

void ReservedRegion::Release() {
  if (m_Base) munmap(m_Base, m_Size);
  m_Base = nullptr;
  m_Size = 0;
  m_Committed = 0;
}

}  // namespace OxaClassLib
