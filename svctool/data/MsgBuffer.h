#pragma once
// A growable byte array that is also a message (type 5): the data blocks of scans and the bytes
// under every command block travel in it. Numbers inside are big-endian, as the device keeps them.
// An access outside the array throws std::out_of_range; nothing is read or written past its end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "svctool/data/Message.h"

class CMsgBuffer : public CMessage {
 public:
  CMsgBuffer() = default;
  explicit CMsgBuffer(int size);
  // Takes the bytes over without copying them.
  explicit CMsgBuffer(std::vector<uint8_t>&& bytes) : m_Bytes(std::move(bytes)) {}
  int GetType() const override { return kMsgBuffer; }

  size_t GetSize() const { return m_Bytes.size(); }
  // New bytes are zero.
  void SetSize(size_t size) { m_Bytes.resize(size); }
  uint8_t* GetData() { return m_Bytes.data(); }
  const uint8_t* GetData() const { return m_Bytes.data(); }
  std::span<uint8_t> Bytes() { return m_Bytes; }
  std::span<const uint8_t> Bytes() const { return m_Bytes; }
  uint8_t& operator[](size_t i) { return m_Bytes.at(i); }
  uint8_t operator[](size_t i) const { return m_Bytes.at(i); }

  // Size := n, the n bytes copied in.
  void SetData(const uint8_t* bytes, size_t n);
  void SetData(std::span<const uint8_t> bytes) { SetData(bytes.data(), bytes.size()); }
  void Append(std::span<const uint8_t> bytes);
  void Append(const CMsgBuffer& other) { Append(other.Bytes()); }
  void Fill(uint8_t value);
  // Size := n, every byte `value`: each byte written once.
  void Assign(size_t n, uint8_t value) { m_Bytes.assign(n, value); }
  // Removes the first n bytes (all when n is larger).
  void RemoveFront(size_t n);
  // Hands the bytes over without copying them; the buffer is empty afterwards.
  std::vector<uint8_t> TakeBytes() {
    std::vector<uint8_t> out;
    out.swap(m_Bytes);
    return out;
  }

  // The sum of all bytes, modulo 2^32.
  uint32_t GetSum() const;

  uint8_t GetByte(size_t offset) const;
  uint16_t GetWord(size_t offset) const;
  uint32_t GetDWord(size_t offset) const;
  void SetByte(size_t offset, uint32_t value);
  void SetWord(size_t offset, uint32_t value);
  void Set3Bytes(size_t offset, uint32_t value);
  void SetDWord(size_t offset, uint32_t value);

  // Treats the bytes as whole lines of out.size() bytes (a partial last line is left out) and
  // stores each column's average, rounded to the nearest integer, in out. Without a whole line
  // every column is 0; an empty out is refused (std::invalid_argument).
  void AverageColumns(std::span<uint8_t> out) const;

 private:
  void Check(size_t offset, size_t n) const;
  uint32_t Load(size_t offset, size_t n) const;
  void Store(size_t offset, size_t n, uint32_t value);

  std::vector<uint8_t> m_Bytes;
};
