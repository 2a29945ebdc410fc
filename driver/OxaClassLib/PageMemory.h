#pragma once
// Memory of whole pages: image buffers from the system's virtual memory (anonymous mappings) or
// from the heap, and reserved address space that is committed piece by piece as a stream grows.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace OxaClassLib {

// Tests make requests fail on purpose: the hook answers true to refuse a request.
enum class MemoryRequest {
  VirtualPages,  // an image buffer from virtual memory
  Heap,          // an image buffer or block from the heap
  Reserve,       // address space for a ReservedRegion
  Commit,        // pages of a ReservedRegion
};
using AllocationFailureHook = std::function<bool(MemoryRequest request, size_t bytes)>;
void SetAllocationFailureHook(AllocationFailureHook hook);  // null: no request is refused
bool AllocationRefused(MemoryRequest request, size_t bytes);

// An image buffer of `bytes` (zero-filled when it comes from virtual memory and `zeroed`: a caller
// that writes every byte itself asks for none); null on failure.
// Any buffer from here is released by FreeImageBuffer, whichever kind it is.
void* AllocateImageBuffer(size_t bytes, bool virtualMemory, bool zeroed = true);
void FreeImageBuffer(void* buffer);

// Address space reserved without access; Commit makes a range readable and writable (new pages
// read as zeros, unless the owner lets them hold old bytes), Decommit gives every page back while
// keeping the reservation.
class ReservedRegion {
 public:
  ReservedRegion() = default;
  ~ReservedRegion() { Release(); }
  ReservedRegion(const ReservedRegion&) = delete;
  ReservedRegion& operator=(const ReservedRegion&) = delete;

  // Reserves `bytes` (rounded up to whole pages, from 2 MiB on to whole huge pages); false on
  // failure. Releases an earlier region.
  bool Reserve(size_t bytes);
  // What newly committed pages hold: zeros, or (for an owner that writes before it reads) any bytes,
  // so that a region of huge pages can take pages kept in the process instead of fresh ones.
  enum class Contents { Zeros, Any };
  // Commits the pages of [0, end) that are not committed yet (in a region of huge pages, whole huge
  // pages); false beyond the region or on failure.
  bool CommitTo(size_t end, Contents contents = Contents::Zeros);
  void Decommit();
  // A region of huge pages hands its committed pages to the process's kept page memory (other page
  // buffers use them until the next CommitTo takes kept pages again) and is then committed to 0; a
  // smaller region, or one whose pages cannot move, stays committed as it is.
  void GiveBack();
  void Release();

  uint8_t* Base() const { return m_Base; }
  size_t Size() const { return m_Size; }
  size_t Committed() const { return m_Committed; }
  explicit operator bool() const { return m_Base != nullptr; }

 private:
  uint8_t* m_Base = nullptr;
  size_t m_Size = 0;
  size_t m_Committed = 0;
};

}  // namespace OxaClassLib
