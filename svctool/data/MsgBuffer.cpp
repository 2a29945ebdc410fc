/*
 * Keeps a byte vector and reads or writes big-endian numbers of one to four bytes in it. The
 * numeric getters and setters go through Load and Store, which call Check before touching a byte,
 * so a refused access leaves the buffer unchanged.
 */
#include "svctool/data/MsgBuffer.h"

#include <numeric>
#include <stdexcept>
#include <string>

CMsgBuffer::CMsgBuffer(int size) {
  if (size < 0) throw std::invalid_argument("negative buffer size");
  m_Bytes.resize(static_cast<size_t>(size));
}

void CMsgBuffer::SetData(const uint8_t* bytes, size_t n) {
  if (n != 0 && bytes == nullptr) throw std::invalid_argument("no bytes to copy");
  m_Bytes.assign(bytes, bytes + n);
}

void CMsgBuffer::Append(std::span<const uint8_t> bytes) { m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end()); }

void CMsgBuffer::Fill(uint8_t value) { std::fill(m_Bytes.begin(), m_Bytes.end(), value); }

void CMsgBuffer::RemoveFront(size_t n) {
  // Clamping n keeps the end iterator inside the vector; 10 from a 4-byte buffer erases 4.
  m_Bytes.erase(m_Bytes.begin(), m_Bytes.begin() + static_cast<std::ptrdiff_t>(std::min(n, m_Bytes.size())));
}

uint32_t CMsgBuffer::GetSum() const {
  return std::accumulate(m_Bytes.begin(), m_Bytes.end(), uint32_t{0});
}

void CMsgBuffer::Check(size_t offset, size_t n) const {
  // Compares n with the room left instead of adding offset + n, which could wrap around for huge
  // values and pass.
  if (offset > m_Bytes.size() || n > m_Bytes.size() - offset) {
    throw std::out_of_range("offset " + std::to_string(offset) + " + " + std::to_string(n) +
                            " past a buffer of " + std::to_string(m_Bytes.size()) + " bytes");
  }
}

uint32_t CMsgBuffer::Load(size_t offset, size_t n) const {
  Check(offset, n);
  uint32_t v = 0;
  // Each step shifts the earlier bytes up, so the first is the most significant: 0x12, 0x34 give
  // 0x1234.
  for (size_t i = 0; i < n; ++i) v = (v << 8) | m_Bytes[offset + i];
  return v;
}

void CMsgBuffer::Store(size_t offset, size_t n, uint32_t value) {
  Check(offset, n);
  // Runs from the last byte to the first, taking the low byte each time. Bits above n bytes are
  // dropped: 0x12345 stored as a word becomes 0x23, 0x45.
  for (size_t i = n; i-- > 0;) {
    m_Bytes[offset + i] = static_cast<uint8_t>(value);
    value >>= 8;
  }
}

uint8_t CMsgBuffer::GetByte(size_t offset) const { return static_cast<uint8_t>(Load(offset, 1)); }
uint16_t CMsgBuffer::GetWord(size_t offset) const { return static_cast<uint16_t>(Load(offset, 2)); }
uint32_t CMsgBuffer::GetDWord(size_t offset) const { return Load(offset, 4); }
void CMsgBuffer::SetByte(size_t offset, uint32_t value) { Store(offset, 1, value); }
void CMsgBuffer::SetWord(size_t offset, uint32_t value) { Store(offset, 2, value); }
void CMsgBuffer::Set3Bytes(size_t offset, uint32_t value) { Store(offset, 3, value); }
void CMsgBuffer::SetDWord(size_t offset, uint32_t value) { Store(offset, 4, value); }

void CMsgBuffer::AverageColumns(std::span<uint8_t> out) const {
  const size_t width = out.size();
  if (width == 0) throw std::invalid_argument("AverageColumns needs at least one column");
  const size_t lines = m_Bytes.size() / width;
  if (lines == 0) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    return;
  }
  std::vector<uint32_t> sums(width, 0);
  for (size_t line = 0; line < lines; ++line) {
    const uint8_t* row = m_Bytes.data() + line * width;
    for (size_t i = 0; i < width; ++i) sums[i] += row[i];
  }
  // Adding half the line count rounds the integer division. For width 2 and bytes 1, 2, 4, 5, 9
  // there are 2 lines; the sums 5 and 7 give 3 and 4, and the 9 is ignored.
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>((sums[i] + lines / 2) / lines);
}
