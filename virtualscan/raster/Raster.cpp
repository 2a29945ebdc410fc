/*
 * Forwards byte operations to the one buffer a raster owns and moves that buffer, or its bytes,
 * between rasters and storage kinds. Ownership travels through unique_ptr references: a callee
 * that accepts empties the caller's pointer, and one that refuses leaves it filled. The methods
 * that detach a buffer from another raster rely on this to put it back after a refusal. Storage is
 * created on demand, as memory when a size is set and as a list when content is appended.
 */
#include "virtualscan/raster/Raster.h"

#include "virtualscan/log/COxaLog.h"
#include "virtualscan/raster/FileBuffer.h"
#include "virtualscan/raster/ListBuffer.h"
#include "virtualscan/raster/VectorBuffer.h"

namespace rst {

std::unique_ptr<COxaBufferBase> MakeBuffer(uint32_t type) {
  switch (type) {
    case 0:
    case VECTORBUFFER: return std::make_unique<COxaVectorBuffer>();
    case LISTBUFFER: return std::make_unique<COxaListBuffer>();
    case FILEBUFFER: return std::make_unique<COxaFileBuffer>();
    default: return nullptr;
  }
}

bool COxaRaster::SetType(uint32_t type) {
  if (type == 0) return false;
  // Asking for the kind already held succeeds even on a type-fixed raster, because this test comes
  // before the fixed one.
  if (m_Buffer && m_Buffer->GetBufferTypeID() == type) return true;
  if (m_TypeFixed) return false;
  std::unique_ptr<COxaBufferBase> fresh = MakeBuffer(type);
  if (!fresh) return false;
  // Append rewinds and drains the old buffer into the new one. When it refuses, m_Buffer still
  // owns the old content and only the new buffer is dropped.
  if (m_Buffer && !fresh->Append(m_Buffer)) return false;
  m_Buffer = std::move(fresh);
  return true;
}

uint32_t COxaRaster::GetBufferTypeID() const { return m_Buffer ? m_Buffer->GetBufferTypeID() : 0; }

bool COxaRaster::Attach(std::unique_ptr<COxaBufferBase>& buffer) {
  // The kinds are compared only when both buffers exist: a type-fixed raster without a buffer
  // takes any kind, and a null argument just drops the current buffer.
  if (m_TypeFixed && m_Buffer && buffer && buffer->GetBufferTypeID() != m_Buffer->GetBufferTypeID()) return false;
  m_Buffer = std::move(buffer);
  return true;
}

bool COxaRaster::Attach(COxaRaster& other) {
  if (&other == this) return true;
  // The buffer is taken out first so that the other overload can judge it. A refusal leaves it in
  // the local pointer, from where it returns to its raster.
  std::unique_ptr<COxaBufferBase> buffer = other.Detach();
  if (Attach(buffer)) return true;
  *other.GetBufferSlot() = std::move(buffer);
  return false;
}

std::unique_ptr<COxaBufferBase> COxaRaster::Detach() { return std::move(m_Buffer); }

bool COxaRaster::Seek(int32_t offset, int origin) { return m_Buffer && m_Buffer->Seek(offset, origin); }
uint32_t COxaRaster::GetRestSize() const { return m_Buffer ? m_Buffer->GetRestSize() : 0; }
uint32_t COxaRaster::Read(void* dst, uint32_t len) { return m_Buffer ? m_Buffer->Read(dst, len) : 0; }
uint32_t COxaRaster::Write(const void* src, uint32_t len) { return m_Buffer ? m_Buffer->Write(src, len) : 0; }
uint32_t COxaRaster::Extract(void* dst, uint32_t len) { return m_Buffer ? m_Buffer->Extract(dst, len) : 0; }
uint32_t COxaRaster::GetSize() const { return m_Buffer ? m_Buffer->GetSize() : 0; }

bool COxaRaster::SetSize(uint32_t n) {
  if (!m_Buffer) m_Buffer = MakeBuffer(VECTORBUFFER);
  if (m_Buffer->SetSize(n)) return true;
  COxaLog::GetInstance()->Write("SetSize error size=%d", static_cast<int>(n));
  return false;
}

bool COxaRaster::SetSizeForFill(uint32_t n) {
  if (!m_Buffer) m_Buffer = MakeBuffer(VECTORBUFFER);
  // Size 0 takes the ordinary path, which clears the buffer and frees its block; the fill variant
  // would keep the block. Storages other than memory have no fill variant here. The cast below
  // depends on this type test.
  if (n == 0 || m_Buffer->GetBufferTypeID() != VECTORBUFFER) return SetSize(n);
  if (static_cast<COxaVectorBuffer&>(*m_Buffer).SetSizeForFill(n)) return true;
  COxaLog::GetInstance()->Write("SetSize error size=%d", static_cast<int>(n));
  return false;
}

bool COxaRaster::PutContent(std::unique_ptr<COxaBufferBase>& buffer) {
  if (!buffer) return false;
  // SetType refuses on a type-fixed raster that has no buffer, so such a raster cannot gain a list
  // this way.
  if (!m_Buffer && !SetType(LISTBUFFER)) return false;
  return m_Buffer->Append(buffer);
}

bool COxaRaster::PutContent(std::unique_ptr<COxaRaster>& other) {
  if (!other || !other->m_Buffer || other.get() == this) return false;
  // With no buffer of its own, this raster adopts the other's buffer whole and keeps its storage
  // kind instead of turning into a list.
  const bool done = m_Buffer ? m_Buffer->Append(*other->GetBufferSlot()) : Attach(*other);
  if (done) other.reset();
  return done;
}

bool COxaRaster::PutContent(COxaRaster& other) {
  if (&other == this) return false;
  std::unique_ptr<COxaBufferBase> buffer = other.Detach();
  if (PutContent(buffer)) return true;
  // The pointer is still filled only when the append left the buffer with the caller; it then goes
  // back where it came from.
  if (buffer) *other.GetBufferSlot() = std::move(buffer);
  return false;
}

bool COxaRaster::DetachFrontTo(COxaRaster& target) {
  if (!m_Buffer || target.GetSize() != 0 || &target == this) return false;
  std::unique_ptr<COxaBufferBase> piece = m_Buffer->DetachFront();
  // A memory buffer has no pieces to detach and answers null, so this returns false for it.
  return piece && target.PutContent(piece);
}

uint8_t* COxaRaster::GetBuffer() {
  if (!m_Buffer) return nullptr;
  // A file buffer has no address to give, so its content moves into memory for good; a type-fixed
  // file raster answers null instead.
  if (m_Buffer->GetBufferTypeID() == FILEBUFFER && !SetType(VECTORBUFFER)) return nullptr;
  return m_Buffer->GetBuffer();
}

}  // namespace rst
