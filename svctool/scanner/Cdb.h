#pragma once
// Command blocks and the data blocks that go with them: bytes made from a constant template and
// patched in place. Every number in them is big-endian.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

class CCDB {
 public:
  CCDB() = default;
  // The block sized to `length` with the template copied in (zeros past the template).
  CCDB(std::span<const uint8_t> templ, size_t length);
  CCDB(std::initializer_list<uint8_t> bytes);
  explicit CCDB(size_t length) : m_Bytes(length, 0) {}
  virtual ~CCDB() = default;

  size_t GetSize() const { return m_Bytes.size(); }
  void SetSize(size_t size) { m_Bytes.resize(size, 0); }
  uint8_t* GetData() { return m_Bytes.data(); }
  const uint8_t* GetData() const { return m_Bytes.data(); }
  std::span<uint8_t> Bytes() { return m_Bytes; }
  std::span<const uint8_t> Bytes() const { return m_Bytes; }

  // Writes past the end are refused (std::out_of_range): a template too short for its command is a
  // programming error.
  void SetByte(size_t offset, uint32_t value);
  void SetWord(size_t offset, uint32_t value);    // low 16 bits
  void Set3Bytes(size_t offset, uint32_t value);  // low 24 bits
  void SetDWord(size_t offset, uint32_t value);
  uint8_t GetByte(size_t offset) const;
  uint16_t GetWord(size_t offset) const;
  uint32_t GetDWord(size_t offset) const;
  void Fill(uint8_t value);

 private:
  void Check(size_t offset, size_t width) const;
  std::vector<uint8_t> m_Bytes;
};

// They differ from their base only by what they are.
class CCDB_Read : public CCDB {
 public:
  using CCDB::CCDB;
};
class CCDB_SetWindow : public CCDB {
 public:
  using CCDB::CCDB;
};
class CPageData : public CCDB {
 public:
  using CCDB::CCDB;
};
