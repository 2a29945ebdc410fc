#pragma once
// An address record: a start address and its bytes. It is either one data line of an S-record file
// (S1, S2 or S3), kept as text until first used, or a plain block of bytes (a flash image, a
// read-back buffer). As a message (type 6) a block can travel through a queue to a worker.
//
// A parsed line is split at once into address, count, checksum and data text; the data text becomes
// bytes, and the record is checked (hexadecimal digits, count byte, checksum), on the first
// ConvertData. A record that fails the check throws a CCmdError on every ConvertData, never only the
// first time, and holds no bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "svctool/data/Message.h"
#include "svctool/data/MsgBuffer.h"

class CAddressData : public CMessage {
 public:
  // An empty record: address 0, no bytes, nothing to convert.
  CAddressData() = default;
  // A block of `length` bytes at `address`, copied from `data`, or 0xFF (erased flash) without data.
  CAddressData(uint32_t address, const uint8_t* data, size_t length);
  // A block with the other record's address and bytes.
  CAddressData(const CAddressData& other);
  CAddressData& operator=(const CAddressData&) = delete;
  ~CAddressData() override = default;

  int GetType() const override { return kMsgAddressData; }
  // Turns the data text of a parsed line into bytes and checks the record; done once. Throws
  // CCmdError (naming the line when it is known) when the record is malformed, now or before.
  virtual void ConvertData();

  // Fills the record from one text line, line ends removed. True for an S1, S2 or S3 line; any
  // other line leaves an empty record (address 0, no bytes, nothing to convert). Never throws.
  bool Parse(std::string_view line);
  // The same as the block constructor, on this record.
  void SetData(uint32_t address, const uint8_t* data, size_t length);

  uint32_t GetAddress() const { return m_Address; }
  // Bytes held: 0 for a parsed line until it is converted.
  size_t GetLength() const { return m_Data.GetSize(); }
  uint8_t* GetData() { return m_Data.GetData(); }
  const uint8_t* GetData() const { return m_Data.GetData(); }
  // (count + checksum + the four address bytes) modulo 256, for a parsed line.
  uint8_t GetCheckByte() const { return m_CheckByte; }
  // Data characters of the parsed line; 0 for a block or an unparsed line.
  int32_t GetTextLength() const { return m_TextLength; }
  bool IsConverted() const { return m_Converted; }

  // The line of its file the record came from (1 = first), for error texts; 0 when not known.
  void SetLineNumber(uint32_t line) { m_LineNumber = line; }
  uint32_t GetLineNumber() const { return m_LineNumber; }

 protected:
  // The bytes of the data text into `out`; false at a character that is not an upper-case
  // hexadecimal digit. The text has an even length.
  virtual bool DecodeText(std::string_view text, uint8_t* out) const;

 private:
  [[noreturn]] void Fail(const char* reason);
  void Clear();

  uint32_t m_Address = 0;
  uint8_t m_CheckByte = 0;
  uint8_t m_CountByte = 0;
  uint8_t m_AddressBytes = 0;
  CMsgBuffer m_Data;
  std::string m_DataText;
  bool m_Converted = false;
  // A parsed line not yet converted: also one without data characters, whose count and checksum
  // still need checking.
  bool m_Pending = false;
  const char* m_Fault = nullptr;
  int32_t m_TextLength = 0;
  uint32_t m_LineNumber = 0;
};

// The record of a file's line: converts each character pair by table lookup.
class CAddressDataEx : public CAddressData {
 public:
  using CAddressData::CAddressData;
  // Data bytes of the parsed line: text length / 2.
  int32_t GetByteCount() const { return GetTextLength() / 2; }

 protected:
  bool DecodeText(std::string_view text, uint8_t* out) const override;
};

// Checks a line that Parse does not take: a header, count or end record (S0, S5-S9), which
// carries nothing to the device, must still be well formed (hexadecimal digits, count byte,
// checksum). The reason the line is malformed ("is no S-record", ...), or null.
const char* CheckOtherRecordLine(std::string_view line);

// Length of the address range two records have in common (0 when they only touch).
size_t GetOverlap(const CAddressData& a, const CAddressData& b);
// Copies the source's bytes of the range both have in common into the destination. Neither is
// converted here: the caller converts first.
void CopyOverlap(CAddressData& destination, const CAddressData& source);
// True when both records' bytes agree over the shorter of their lengths (also when that is 0).
bool IsSameData(const CAddressData& a, const CAddressData& b);
