#pragma once
// Large blocks of whole pages, as VirtualAlloc gives them. A page-sized buffer is taken and given
// back once per page; the last few given back are kept (in the process, for every library) for
// the next requests of about their size, since faulting in fresh pages costs far more than reusing
// touched ones.

#include <cstddef>

namespace platform::memory {

// A block of at least `bytes`, zero-filled when `zeroed` (a fresh mapping always is; a kept one
// may hold old bytes otherwise); null when memory is short. *mapped is what UnmapPages needs; a
// caller that passes no `mapped` gets exactly MappedSize(bytes) (a larger kept block is cut) and
// gives that back.
void* MapPages(size_t bytes, bool zeroed, size_t* mapped);
void UnmapPages(void* block, size_t mapped);

// Touching a page-sized block faults once per 4 KiB page, which costs far more than the bytes;
// blocks from 1.5 MiB on are laid on huge page boundaries and advised for huge pages, so that they
// fault once per 2 MiB where the system has huge pages (without them nothing changes).
inline constexpr size_t kHugePageBytes = size_t{2} << 20;
// What a mapping of `bytes` takes: whole pages, from 1.5 MiB on whole huge pages.
size_t MappedSize(size_t bytes);
// A fresh anonymous mapping of MappedSize(bytes), readable and writable, or with no access and no
// swap reserved when `reserveOnly` (the owner opens it page by page with mprotect); null when
// memory is short. Give it back with munmap and MappedSize(bytes).
void* MapFresh(size_t bytes, bool reserveOnly);
// Advises the huge page aligned part of a block of the caller's (a heap block of a page's size).
void AdviseHugePages(void* block, size_t bytes);
// For a reservation of the caller's that is committed as it fills (both arguments on huge page
// boundaries): MoveKeptPagesTo puts kept huge pages in place of [at, at + bytes) from its start, as
// far as they go, holding whatever bytes they held, and returns the bytes so placed (the rest of
// the range is left as it was). KeepPagesOf moves the pages of [block, block + bytes) to the kept
// mappings and leaves the range mapped, readable and empty (zeros on the next touch); false when
// they could not all be moved (the range then still holds every byte it did not give away: pages
// that moved read as zeros, the others as before).
size_t MoveKeptPagesTo(void* at, size_t bytes);
bool KeepPagesOf(void* block, size_t bytes);
// Gives kept blocks back to the system, the longest kept first, until at most `keep` bytes are
// kept (0: all of them, as a closed driver holds no page memory).
void TrimKeptMappings(size_t keep = 0);
// Bytes of the blocks kept now.
size_t KeptMappingBytes();

// What to ask MapPages for, for a buffer that the page path makes again and again: from 1 MiB on,
// at least a whole huge page. In a virtual machine every small page faults in at a high price (tens
// of microseconds each, hundreds per megabyte), a huge page in one fault; it costs up to twice the
// buffer's memory.
size_t HugePageRequest(size_t bytes);

}  // namespace platform::memory
