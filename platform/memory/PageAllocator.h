#pragma once
// A standard allocator for buffers of a page's size: from 1 MiB on they come from the process's
// kept page mappings (on huge page boundaries from 1.5 MiB), so that a buffer made again for each
// page or each batch reuses memory already faulted in instead of fresh heap; smaller ones come from
// the heap.
//
// Elements made without a value are left as they are: resize() does not clear what it adds. It is
// meant for bytes the owner writes before it reads them (assign(n, 0) still clears).

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/memory/PageMappings.h"

namespace platform::memory {

inline constexpr size_t kPageAllocatorMappedFrom = size_t{1} << 20;

template <class T>
struct PageAllocator {
  using value_type = T;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / 2 / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes < kPageAllocatorMappedFrom) return static_cast<T*>(::operator new(bytes));
    void* block = MapPages(bytes, false, nullptr);
    if (!block) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kPageAllocatorMappedFrom) {
      ::operator delete(block);
    } else {
      UnmapPages(block, MappedSize(bytes));
    }
  }

  template <class U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace platform::memory
