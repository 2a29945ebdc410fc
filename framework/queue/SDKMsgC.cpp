#include "framework/queue/SDKMsgC.h"

#include <cstring>

#include "framework/SDKErrors.h"
#include "framework/queue/SDKMsgBufferC.h"
#include "platform/time/Clock.h"

SDKMsgErrorC::SDKMsgErrorC(int32_t code, int32_t flag) : SDKMsgC(Class::kError), m_code(code), m_flag(flag) {
  if (code == ZIZ_ERR_NOPAGE) m_tick = platform::GetClock().TickCount();
}

std::unique_ptr<SDKMsgC> SDKMsgErrorC::Clone() const {
  return std::unique_ptr<SDKMsgC>(new (std::nothrow) SDKMsgErrorC(m_code, m_flag));
}

SDKMsgDataBaseC::~SDKMsgDataBaseC() {
  if (m_buffer) m_buffer->Release();
}

void SDKMsgDataBaseC::SetSize(uint32_t size) {
  const uint32_t available = m_buffer ? m_buffer->GetSize() - m_offset : m_capacity;
  if (size > available) IsisThrow(ERR_BAD_ARGUMENT);
  m_size = size;
}

uint8_t* SDKMsgDataBaseC::GetData() { return m_buffer ? m_buffer->GetData() + m_offset : m_inline; }

const uint8_t* SDKMsgDataBaseC::GetData() const {
  return m_buffer ? static_cast<const SDKMsgBufferC*>(m_buffer)->GetData() + m_offset : m_inline;
}

void SDKMsgDataBaseC::AttachBuffer(SDKMsgBufferC* buffer, uint32_t offset, uint32_t size) {
  if (!buffer || offset > buffer->GetSize() || size > buffer->GetSize() - offset) {
    IsisThrow(ERR_BAD_ARGUMENT);
  }
  buffer->AddRef();
  if (m_buffer) m_buffer->Release();
  m_buffer = buffer;
  m_offset = offset;
  m_size = size;
}

void SDKMsgDataBaseC::CopyContentFrom(const SDKMsgDataBaseC& other) noexcept {
  if (other.m_buffer) other.m_buffer->AddRef();
  if (m_buffer) m_buffer->Release();
  m_buffer = other.m_buffer;
  m_offset = other.m_offset;
  m_size = other.m_size;
  m_kind = other.m_kind;
  std::memcpy(m_inline, other.m_inline, m_capacity < other.m_capacity ? m_capacity : other.m_capacity);
}

std::unique_ptr<SDKMsgDataVarC> SDKMsgDataVarC::Create(uint32_t capacity, int32_t kind) noexcept {
  void* memory = ::operator new(sizeof(SDKMsgDataVarC) + capacity, std::nothrow);
  if (!memory) return nullptr;
  return std::unique_ptr<SDKMsgDataVarC>(new (memory) SDKMsgDataVarC(capacity, kind));
}

// The bytes follow the object in its allocation.
SDKMsgDataVarC::SDKMsgDataVarC(uint32_t capacity, int32_t kind) noexcept
    : SDKMsgDataBaseC(reinterpret_cast<uint8_t*>(this + 1), capacity, kind) {}

std::unique_ptr<SDKMsgC> SDKMsgDataVarC::Clone() const {
  std::unique_ptr<SDKMsgDataVarC> copy = Create(GetCapacity(), GetKind());
  if (copy) copy->CopyContentFrom(*this);
  return copy;
}
