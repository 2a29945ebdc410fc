/*
 * Presents a chain of separately stored pieces as one run of bytes. Read, Write and Seek walk from
 * the cursor piece onward and count on later pieces standing at their start, which is why
 * appending and resizing rewind pieces. Extract consumes from the front and lowers m_Total at
 * once, while the bytes stay in the front piece, counted by m_FrontTaken. Operations that need
 * piece sizes to add up to m_Total call TrimFront first.
 */
#include "virtualscan/raster/ListBuffer.h"

#include <algorithm>
#include <new>

#include "virtualscan/raster/VectorBuffer.h"

namespace rst {

namespace {

// Pieces report no position, so it is worked out: 300 bytes with 120 left means 180.
uint32_t PositionOf(const COxaBufferBase& piece) { return piece.GetSize() - piece.GetRestSize(); }

}  // namespace

// With pieces of 100 and 50 bytes, a read of 120 takes 100, moves the cursor and takes 20. A read
// ending exactly at a piece's end leaves the cursor there; the next one gets 0 bytes from it and
// moves on.
uint32_t COxaListBuffer::Read(void* dst, uint32_t len) {
  if (!dst || m_Pieces.empty()) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  uint32_t got = 0;
  for (;;) {
    COxaBufferBase& piece = *m_Pieces[m_Cursor];
    const uint32_t rest = piece.GetRestSize();
    const uint32_t n = piece.Read(out + got, len - got);
    got += n;
    // A piece that gave less than it holds has failed; the bytes after it would land out of place.
    if (got == len || n < rest || m_Cursor + 1 == m_Pieces.size()) return got;
    ++m_Cursor;
  }
}

// Overwrites existing bytes and does not grow the list, so the result is short when the last piece
// is full.
uint32_t COxaListBuffer::Write(const void* src, uint32_t len) {
  if (!src || m_Pieces.empty()) return 0;
  const auto* in = static_cast<const uint8_t*>(src);
  uint32_t done = 0;
  for (;;) {
    COxaBufferBase& piece = *m_Pieces[m_Cursor];
    const uint32_t rest = piece.GetRestSize();
    const uint32_t n = piece.Write(in + done, len - done);
    done += n;
    // A piece already full is passed; one that refused room it has stops the walk.
    if (done == len || n < rest || m_Cursor + 1 == m_Pieces.size()) return done;
    ++m_Cursor;
  }
}

void COxaListBuffer::DropFront() {
  // Extracted bytes have already left m_Total: for a 100-byte piece with 30 taken, only 70 are
  // subtracted.
  m_Total -= m_Pieces.front()->GetSize() - m_FrontTaken;
  m_FrontTaken = 0;
  m_Pieces.pop_front();
  m_Cursor = 0;
}

// Works only while the cursor is on the front piece. Bytes of that piece passed by an earlier Read
// are given up too, since the position decides what is taken.
uint32_t COxaListBuffer::Extract(void* dst, uint32_t len) {
  if (!dst || m_Pieces.empty() || m_Cursor != 0) return 0;
  auto* out = static_cast<uint8_t*>(dst);
  uint32_t got = 0;
  while (!m_Pieces.empty()) {
    COxaBufferBase& piece = *m_Pieces.front();
    got += piece.Read(out + got, len - got);
    if (piece.GetRestSize() == 0) {
      DropFront();
      if (got == len) break;
      continue;
    }
    // The piece holds more: the request is met, or the piece failed to give what it holds.
    const uint32_t taken = PositionOf(piece);
    // Only the advance since the last extract is subtracted: extracts of 30 and then 20 bytes put
    // the position at 30 and then 50, lowering the total by 30 and 20.
    m_Total -= taken - std::min(taken, m_FrontTaken);
    m_FrontTaken = taken;
    break;
  }
  return got;
}

// Replaces the front piece with a memory copy of its remaining bytes, whatever storage it had.
// m_Total stays, as Extract has already lowered it.
bool COxaListBuffer::TrimFront() {
  if (m_FrontTaken == 0 || m_Pieces.empty()) return true;
  COxaBufferBase& front = *m_Pieces.front();
  const uint32_t position = PositionOf(front);
  const uint32_t keep = front.GetSize() - m_FrontTaken;
  try {
    auto trimmed = std::make_unique<COxaVectorBuffer>();
    if (!trimmed->SetSizeForFill(keep) || !front.Seek(static_cast<int32_t>(m_FrontTaken), OXA_SEEK_SET) ||
        front.Read(trimmed->GetBuffer(), keep) != keep) {
      return false;
    }
    // The position moves with the cut: 45 in the old piece with 30 taken becomes 15.
    if (position > m_FrontTaken) trimmed->Seek(static_cast<int32_t>(position - m_FrontTaken), OXA_SEEK_SET);
    m_Pieces.front() = std::move(trimmed);
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_FrontTaken = 0;
  return true;
}

bool COxaListBuffer::SetSize(uint32_t n) {
  if (n == 0) {
    Clear();
    return true;
  }
  if (!TrimFront()) return false;
  if (n < m_Total) {
    uint32_t before = 0;
    for (size_t i = 0; i < m_Pieces.size(); ++i) {
      const uint32_t size = m_Pieces[i]->GetSize();
      // Shrinking pieces of 100, 100 and 100 to 150 cuts the second to 50 and drops the third. An
      // exact fit ends on the earlier piece, so no empty piece is left behind.
      if (before + size >= n) {
        if (!m_Pieces[i]->SetSize(n - before)) return false;
        m_Pieces.erase(m_Pieces.begin() + static_cast<std::ptrdiff_t>(i) + 1, m_Pieces.end());
        break;
      }
      before += size;
    }
  } else if (n > m_Total) {
    try {
      auto zeros = std::make_unique<COxaVectorBuffer>();
      if (!zeros->SetSize(n - m_Total)) return false;
      m_Pieces.push_back(std::move(zeros));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  m_Total = n;
  for (auto& piece : m_Pieces) piece->Seek(0, OXA_SEEK_SET);
  m_Cursor = 0;
  return true;
}

void COxaListBuffer::Clear() {
  m_Pieces.clear();
  m_Total = 0;
  m_Cursor = 0;
  // A count left over here would make TrimFront cut bytes off the next front piece.
  m_FrontTaken = 0;
}

uint8_t* COxaListBuffer::GetBuffer() {
  // Without the trim the address would start at bytes already extracted, and the copy below would
  // overrun a block of m_Total bytes.
  if (m_Pieces.empty() || !TrimFront()) return nullptr;
  if (m_Pieces.size() == 1 && m_Pieces.front()->GetBufferTypeID() == VECTORBUFFER) {
    return m_Pieces.front()->GetBuffer();
  }
  try {
    auto whole = std::make_unique<COxaVectorBuffer>();
    if (!whole->SetSizeForFill(m_Total)) return nullptr;
    uint8_t* at = whole->GetBuffer();
    for (auto& piece : m_Pieces) {
      const uint32_t size = piece->GetSize();
      if (!piece->Seek(0, OXA_SEEK_SET) || piece->Read(at, size) != size) return nullptr;
      at += size;
    }
    // The pieces are released only after all were read, so a failed join still has them; until
    // then both copies exist.
    m_Pieces.clear();
    m_Pieces.push_back(std::move(whole));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  m_Cursor = 0;
  return m_Pieces.front()->GetBuffer();
}

bool COxaListBuffer::Append(std::unique_ptr<COxaBufferBase>& other) {
  if (!other) return false;
  const uint32_t size = other->GetSize();
  if (size == 0) {
    other.reset();
    return true;
  }
  // Refuses a total beyond 32 bits. On failure the caller still owns the buffer.
  if (size > UINT32_MAX - m_Total || !other->Seek(0, OXA_SEEK_SET)) return false;
  if (m_Pieces.empty()) m_Cursor = 0;
  m_Pieces.push_back(std::move(other));
  m_Total += size;
  return true;
}

std::unique_ptr<COxaBufferBase> COxaListBuffer::DetachFront() {
  if (m_Pieces.empty() || !TrimFront()) return nullptr;
  std::unique_ptr<COxaBufferBase> front = std::move(m_Pieces.front());
  m_Pieces.pop_front();
  // After the trim the piece's size is exactly what m_Total still counts for it.
  m_Total -= front->GetSize();
  m_Cursor = 0;
  return front;
}

uint32_t COxaListBuffer::GetRestSize() const {
  if (m_Pieces.empty()) return 0;
  uint32_t rest = m_Pieces[m_Cursor]->GetRestSize();
  for (size_t i = m_Cursor + 1; i < m_Pieces.size(); ++i) rest += m_Pieces[i]->GetSize();
  return rest;
}

// Stops at either end and still succeeds; moved tells the distance covered. In pieces of 100 and
// 50, an offset of 200 from the start covers 150.
bool COxaListBuffer::Seek(int32_t offset, int origin, uint32_t* moved) {
  if (m_Pieces.empty() || origin < OXA_SEEK_SET || origin > OXA_SEEK_END || !TrimFront()) return false;
  if (origin == OXA_SEEK_SET) {
    for (auto& piece : m_Pieces) piece->Seek(0, OXA_SEEK_SET);
    m_Cursor = 0;
  } else if (origin == OXA_SEEK_END) {
    m_Cursor = m_Pieces.size() - 1;
    m_Pieces[m_Cursor]->Seek(0, OXA_SEEK_END);
  }
  // Widened first, because the lowest 32-bit value has no positive counterpart in 32 bits.
  int64_t remaining = offset < 0 ? -int64_t{offset} : int64_t{offset};
  int64_t done = 0;
  if (offset > 0) {
    for (;;) {
      COxaBufferBase& piece = *m_Pieces[m_Cursor];
      const int64_t step = std::min<int64_t>(piece.GetRestSize(), remaining);
      if (step) piece.Seek(static_cast<int32_t>(step), OXA_SEEK_CUR);
      remaining -= step;
      done += step;
      if (remaining == 0 || m_Cursor + 1 == m_Pieces.size()) break;
      m_Pieces[++m_Cursor]->Seek(0, OXA_SEEK_SET);
    }
  } else if (offset < 0) {
    for (;;) {
      COxaBufferBase& piece = *m_Pieces[m_Cursor];
      const int64_t step = std::min<int64_t>(PositionOf(piece), remaining);
      if (step) piece.Seek(static_cast<int32_t>(-step), OXA_SEEK_CUR);
      remaining -= step;
      done += step;
      if (remaining == 0 || m_Cursor == 0) break;
      // Walking back enters a piece at its end, so its whole size can be stepped over: 60 back
      // from the end of 100 and 50 takes 50, then 10, stopping at 90 in the first.
      m_Pieces[--m_Cursor]->Seek(0, OXA_SEEK_END);
    }
  }
  if (moved) *moved = static_cast<uint32_t>(done);
  return true;
}

}  // namespace rst
