/*
 * Places the header and its inline bytes in one allocation, or a header alone over a caller's
 * data. Either starts with one reference, and the drop to zero destroys the object, which first
 * hands external data to its release function.
 */
#include "framework/queue/SDKMsgBufferC.h"

#include <new>

SDKMsgBufferC* SDKMsgBufferC::Create(uint32_t size) noexcept {
  void* memory = ::operator new(sizeof(SDKMsgBufferC) + size, std::nothrow);
  if (!memory) return nullptr;
  return new (memory) SDKMsgBufferC(nullptr, size, nullptr, nullptr);
}

SDKMsgBufferC* SDKMsgBufferC::CreateExternal(uint8_t* data, uint32_t size, ReleaseProc release, void* context) noexcept {
  void* memory = ::operator new(sizeof(SDKMsgBufferC), std::nothrow);
  if (!memory) return nullptr;
  return new (memory) SDKMsgBufferC(data, size, release, context);
}

SDKMsgBufferC::~SDKMsgBufferC() {
  if (m_External && m_Release) m_Release(m_Context, m_External);
}

int32_t SDKMsgBufferC::AddRef() noexcept { return m_Refs.fetch_add(1, std::memory_order_relaxed) + 1; }

int32_t SDKMsgBufferC::Release() noexcept {
  // Release order publishes this holder's writes; acquire order lets the last holder see them
  // before it deletes.
  const int32_t left = m_Refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}
