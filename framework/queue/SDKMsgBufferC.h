#pragma once
// A reference-counted block of page data that several data items share instead of copying it.
// It frees itself (and its external data, through the release function) with its last reference.

#include <atomic>
#include <cstdint>

class SDKMsgBufferC {
 public:
  // Frees external data when the last reference goes.
  using ReleaseProc = void (*)(void* context, uint8_t* data);

  // A buffer of size inline bytes (not cleared); the caller holds the first reference. Null when
  // memory is short.
  static SDKMsgBufferC* Create(uint32_t size) noexcept;
  // A buffer over size bytes at data; release (may be null: the data stay the caller's) is called
  // with context and data when the last reference goes. Null when memory is short.
  static SDKMsgBufferC* CreateExternal(uint8_t* data, uint32_t size, ReleaseProc release, void* context) noexcept;

  SDKMsgBufferC(const SDKMsgBufferC&) = delete;
  SDKMsgBufferC& operator=(const SDKMsgBufferC&) = delete;

  // Both return the new count.
  int32_t AddRef() noexcept;
  int32_t Release() noexcept;
  int32_t GetRefCount() const noexcept { return m_Refs.load(std::memory_order_acquire); }

  uint8_t* GetData() noexcept { return m_External ? m_External : InlineBytes(); }
  const uint8_t* GetData() const noexcept { return m_External ? m_External : InlineBytes(); }
  uint32_t GetSize() const noexcept { return m_Size; }

  static void operator delete(void* p) noexcept { ::operator delete(p); }

 private:
  SDKMsgBufferC(uint8_t* external, uint32_t size, ReleaseProc release, void* context) noexcept
      : m_External(external), m_Size(size), m_Release(release), m_Context(context) {}
  ~SDKMsgBufferC();
  // The inline bytes follow the object in its allocation.
  uint8_t* InlineBytes() const noexcept { return reinterpret_cast<uint8_t*>(const_cast<SDKMsgBufferC*>(this) + 1); }

  std::atomic<int32_t> m_Refs{1};
  uint8_t* m_External;
  uint32_t m_Size;
  ReleaseProc m_Release;
  void* m_Context;
};
