#pragma once
// Large blocks of whole pages, as VirtualAlloc gives them. A page-sized buffer is taken and given
// back once per page; the last few given back are kept (in the process, for every library) for
// the next requests of about their size, since faulting in fresh pages costs far more than reusing
// touched ones.

#include <cstddef>

namespace platform::memory {

// A block of at least `bytes`, zero-filled when `zeroed` (a fresh mapping always is; a kept one
// may hold old bytes otherwise); null when memory is short. *mapped is what UnmapPages needs.
void* MapPages(size_t bytes, bool zeroed, size_t* mapped);
void UnmapPages(void* block, size_t mapped);
// Gives kept blocks back to the system, the longest kept first, until at most `keep` bytes are
// kept (0: all of them, as a closed driver holds no page memory).
void TrimKeptMappings(size_t keep = 0);
// Bytes of the blocks kept now.
size_t KeptMappingBytes();

}  // namespace platform::memory
