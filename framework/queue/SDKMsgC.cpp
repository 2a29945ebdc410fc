/*
 * Implements the queue items that need more than a plain member copy. Data items keep their bytes
 * inline or in a counted buffer, which is used whenever one is attached. A clone shares that
 * buffer through one more reference but gets its own copy of the inline bytes.
 */
#include "framework/queue/SDKMsgC.h"

#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgBufferC.h"
#include "platform/time/Clock.h"

SDKMsgErrorC::SDKMsgErrorC(int32_t code, int32_t flag) : SDKMsgC(Class::kError), m_Code(code), m_Flag(flag) {
  if (code == ZIZ_ERR_NOPAGE) m_Tick = platform::GetClock().TickCount();
}

std::unique_ptr<SDKMsgC> SDKMsgErrorC::Clone() const {
  return std::unique_ptr<SDKMsgC>(new (std::nothrow) SDKMsgErrorC(m_Code, m_Flag));
}

SDKMsgDataBaseC::~SDKMsgDataBaseC() {
  if (m_Buffer) m_Buffer->Release();
}

void SDKMsgDataBaseC::SetSize(uint32_t size) {
  // AttachBuffer keeps the offset within the buffer, so this cannot wrap: a 100-byte buffer at
  // offset 40 leaves 60.
  const uint32_t available = m_Buffer ? m_Buffer->GetSize() - m_Offset : m_Capacity;
  if (size > available) IsisThrow(ERR_BAD_ARGUMENT);
  m_Size = size;
}

uint8_t* SDKMsgDataBaseC::GetData() { return m_Buffer ? m_Buffer->GetData() + m_Offset : m_Inline; }

const uint8_t* SDKMsgDataBaseC::GetData() const {
  return m_Buffer ? static_cast<const SDKMsgBufferC*>(m_Buffer)->GetData() + m_Offset : m_Inline;
}

void SDKMsgDataBaseC::AttachBuffer(SDKMsgBufferC* buffer, uint32_t offset, uint32_t size) {
  // The size is compared with what remains after the offset because a 32-bit sum could wrap: 16 +
  // 0xFFFFFFF8 gives 8 and would pass.
  if (!buffer || offset > buffer->GetSize() || size > buffer->GetSize() - offset) {
    IsisThrow(ERR_BAD_ARGUMENT);
  }
  // The new reference comes first: if the same buffer is attached again, releasing it first could
  // delete it.
  buffer->AddRef();
  if (m_Buffer) m_Buffer->Release();
  m_Buffer = buffer;
  m_Offset = offset;
  m_Size = size;
}

void SDKMsgDataBaseC::CopyContentFrom(const SDKMsgDataBaseC& other) noexcept {
  if (other.m_Buffer) other.m_Buffer->AddRef();
  if (m_Buffer) m_Buffer->Release();
  m_Buffer = other.m_Buffer;
  m_Offset = other.m_Offset;
  m_Size = other.m_Size;
  m_Kind = other.m_Kind;
  std::memcpy(m_Inline, other.m_Inline, m_Capacity < other.m_Capacity ? m_Capacity : other.m_Capacity);
}

std::unique_ptr<SDKMsgDataVarC> SDKMsgDataVarC::Create(uint32_t capacity, int32_t kind) noexcept {
  // The extra 63 bytes cover the longest skip to a line boundary, so the full capacity fits behind
  // it.
  void* memory = ::operator new(sizeof(SDKMsgDataVarC) + kSDKDataAlignment - 1 + capacity, std::nothrow);
  if (!memory) return nullptr;
  return std::unique_ptr<SDKMsgDataVarC>(new (memory) SDKMsgDataVarC(capacity, kind));
}

// The bytes follow the object in its allocation, from the next line boundary.
SDKMsgDataVarC::SDKMsgDataVarC(uint32_t capacity, int32_t kind) noexcept
    : SDKMsgDataBaseC(SDKAlignData(reinterpret_cast<uint8_t*>(this + 1)), capacity, kind) {}

std::unique_ptr<SDKMsgC> SDKMsgDataVarC::Clone() const {
  std::unique_ptr<SDKMsgDataVarC> copy = Create(GetCapacity(), GetKind());
  if (copy) copy->CopyContentFrom(*this);
  return copy;
}
