/*
 * Describes, byte by byte, the command blocks and data pages for reading and sending image data,
 * gamma tables, service data, the paper sensor and the colour mode. Each layout pairs an
 * enumeration of field ids with a table of field specifications, and SDKCmdBlockT turns the pair
 * into a block whose fields are set and read by id. The executors fill in what varies, such as an
 * image's length or a gamma channel's identification, while operation codes, data types and fixed
 * lengths are preset in the tables. The assertions near the end tie block sizes to the lengths the
 * commands announce. A lookup for gamma channels and a value that expires after a second complete
 * the set.
 */
#pragma once
// READ(10) and SEND(10) of the data types the driver itself handles: page image data, gamma tables,
// the service-data page (wire/ServiceDataPage.h), the paper sensor and the colour-mode result of a
// page. The data type code in byte 2 selects the data; bytes 4-5 and 9 vary by type.

#include <cstdint>
#include <span>

#include "framework/cmd/SDKCmdC.h"

inline constexpr uint8_t kDataTypeImage = 0x00;
inline constexpr uint8_t kDataTypeGamma = 0x03;
inline constexpr uint8_t kDataTypePaperCheck = 0x8B;
inline constexpr uint8_t kDataTypeService = 0x8C;
inline constexpr uint8_t kDataTypeColorMode = 0xA0;

// Both sizes are preset as transfer lengths in the command blocks below and also size the buffers
// in the executors, so block and buffer change together.
inline constexpr uint32_t kGammaTableSize = 256;
inline constexpr uint32_t kServicePageSize = 128;


struct ReadImageCDBLayout {
  static constexpr const char* kName = "ReadCDB";
  // An id is the position of its field in kFields, so both lists must keep the same order and
  // number of entries.
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_3, DataTypeQualifier, TransferLength, Control, kFieldCount
  };
  // LUN is a bit field inside the holder byte before it and adds no byte: 1 + 1 + 1 + 1 + 2 + 3 +
  // 1 = 10. TransferLength has no preset and must be set for each read; its three bytes hold at
  // most 16,777,215.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x28), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("DataTypeCode", kDataTypeImage), SDKCmdReserved("reserved_3", 1), SDKCmdWord("DataTypeQualifier"),
      SDKCmd3Byte("TransferLength"), SDKCmdByte("Control"),
  };
};
using ReadImageCDB = SDKCmdBlockT<ReadImageCDBLayout>;

// The length is preset to one whole table of 256 bytes, which leaves the channel's identification
// in bytes 4-5 to be set.
struct ReadGammaCDBLayout {
  static constexpr const char* kName = "ReadGammaCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_3, TransferIdentification, TransferLength, Control,
    kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x28), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("DataTypeCode", kDataTypeGamma), SDKCmdReserved("reserved_3", 1),
      SDKCmdWord("TransferIdentification"), SDKCmd3Byte("TransferLength", kGammaTableSize), SDKCmdByte("Control"),
  };
};
using ReadGammaCDB = SDKCmdBlockT<ReadGammaCDBLayout>;

// Unlike the read block, byte 1 is plain reserved space without a LUN field. The identification
// still lies in bytes 4-5 and the length in bytes 6-8.
struct SendGammaCDBLayout {
  static constexpr const char* kName = "SendGammaCDB";
  enum Id : uint32_t {
    OperationCode, reserved_1309, DataTypeCode, reserved_3, TransferIdentification, TransferLength, reserved_1314,
    kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x2A), SDKCmdReserved("reserved_1309", 1),
      SDKCmdByte("DataTypeCode", kDataTypeGamma), SDKCmdReserved("reserved_3", 1),
      SDKCmdWord("TransferIdentification"), SDKCmd3Byte("TransferLength", kGammaTableSize),
      SDKCmdReserved("reserved_1314", 1),
  };
};
using SendGammaCDB = SDKCmdBlockT<SendGammaCDBLayout>;

// Service data: byte 4 bits 3-0 the data type, byte 5 the resolution (both 0: the counters bank).
template <uint8_t Opcode>
struct ServiceCDBLayout {
  // Reading (0x28) and sending (0x2A) share one layout; just the operation code and this name,
  // which the trace prints, depend on the parameter.
  static constexpr const char* kName = Opcode == 0x28 ? "ReadCDB" : "SendServiceCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_3, bitfield4, DataType, Resolution, TransferLength, Control,
    kFieldCount
  };
  // The second holder is byte 4 and DataType its low four bits, so the ten fields again make ten
  // bytes.
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", Opcode), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("DataTypeCode", kDataTypeService), SDKCmdReserved("reserved_3", 1), SDKCmdHolder(),
      SDKCmdBits("DataType", 0x0F), SDKCmdByte("Resolution"), SDKCmd3Byte("TransferLength", kServicePageSize),
      SDKCmdByte("Control"),
  };
};
using ReadServiceCDB = SDKCmdBlockT<ServiceCDBLayout<0x28>>;
using SendServiceCDB = SDKCmdBlockT<ServiceCDBLayout<0x2A>>;

// Four dwords at 0, 4, 8 and 12, then 48 reserved bytes, put VendorUnique at 64. The executors
// also address the raw page by offset (64, 68 and 72), so moving a field here means changing those
// constants too.
struct ReadServiceDataLayout {
  static constexpr const char* kName = "ReadServiceData";
  enum Id : uint32_t {
    FrontBackOffset, PaperSupply, FrontLightOnTime, BackLightOnTime, reserved_1361, VendorUnique, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdDword("FrontBackOffset"),   SDKCmdDword("PaperSupply"),         SDKCmdDword("FrontLightOnTime"),
      SDKCmdDword("BackLightOnTime"),   SDKCmdReserved("reserved_1361", 48), SDKCmdString("VendorUnique", 64),
  };
};
using ReadServiceData = SDKCmdBlockT<ReadServiceDataLayout>;

// Has the same offsets as the page read, which lets the vendor area be copied straight across. The
// first dword is reserved here, so the front-back offset cannot be sent.
struct SendServiceDataLayout {
  static constexpr const char* kName = "SendServiceData";
  enum Id : uint32_t {
    reserved_1428, PaperSupply, FrontLightOnTime, BackLightOnTime, reserved_1432, VendorUnique, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdReserved("reserved_1428", 4), SDKCmdDword("PaperSupply"),         SDKCmdDword("FrontLightOnTime"),
      SDKCmdDword("BackLightOnTime"),     SDKCmdReserved("reserved_1432", 48), SDKCmdString("VendorUnique", 64),
  };
};
using SendServiceData = SDKCmdBlockT<SendServiceDataLayout>;

struct ReadPaperCheckCDBLayout {
  static constexpr const char* kName = "ReadCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_3, DataTypeQualifier, TransferLength, Control, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x28), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("DataTypeCode", kDataTypePaperCheck), SDKCmdReserved("reserved_3", 1),
      SDKCmdWord("DataTypeQualifier"), SDKCmd3Byte("TransferLength", 1), SDKCmdByte("Control"),
  };
};
using ReadPaperCheckCDB = SDKCmdBlockT<ReadPaperCheckCDBLayout>;

struct PaperCheckDataLayout {
  static constexpr const char* kName = "ReadCDBData";
  enum Id : uint32_t { bitfield0, DocDetected, kFieldCount };
  // The answer is bit 0 of the single byte; the other bits have no field.
  static constexpr SDKCmdFieldSpec kFields[] = {SDKCmdHolder(), SDKCmdBits("DocDetected", 0x01)};
};
using PaperCheckData = SDKCmdBlockT<PaperCheckDataLayout>;

struct ReadColorModeCDBLayout {
  static constexpr const char* kName = "ReadColorModeCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_3, DataTypeQualifier, TransferLength, Control, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", 0x28), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("DataTypeCode", kDataTypeColorMode), SDKCmdReserved("reserved_3", 1),
      SDKCmdWord("DataTypeQualifier"), SDKCmd3Byte("TransferLength", 8), SDKCmdByte("Control"),
  };
};
using ReadColorModeCDB = SDKCmdBlockT<ReadColorModeCDBLayout>;

// Four bytes per side: the front result is byte 0 with its line count in bytes 1-2, the back
// result byte 4 with its count in bytes 5-6.
struct ReadColorModeCDBDataLayout {
  static constexpr const char* kName = "ReadColorModeCDBData";
  enum Id : uint32_t {
    ResultFront, ColorLinesFront, ReservedFront, ResultBack, ColorLinesBack, ReservedBack, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("ResultFront"), SDKCmdWord("ColorLinesFront"), SDKCmdByte("ReservedFront"),
      SDKCmdByte("ResultBack"),  SDKCmdWord("ColorLinesBack"),  SDKCmdByte("ReservedBack"),
  };
};
using ReadColorModeCDBData = SDKCmdBlockT<ReadColorModeCDBDataLayout>;

// A field added or left out would shift everything after it; these checks stop that at compile
// time. Ten is also the length GetCdbLength gives for operation codes 0x28 and 0x2A.
static_assert(ReadImageCDB::kLength == 10 && ReadGammaCDB::kLength == 10 && SendGammaCDB::kLength == 10);
static_assert(ReadServiceCDB::kLength == 10 && SendServiceCDB::kLength == 10);
static_assert(ReadServiceData::kLength == kServicePageSize && SendServiceData::kLength == kServicePageSize);
static_assert(ReadPaperCheckCDB::kLength == 10 && PaperCheckData::kLength == 1);
static_assert(ReadColorModeCDB::kLength == 10 && ReadColorModeCDBData::kLength == 8);

// The eight gamma channels: the gamma tag and the channel's identification in the command block
// (bit 15 always, bit 14 the back side, bit 12 red, 11 green, 10 blue, 9 gray).
struct GammaChannelRow {
  const char* Tag;
  // The key for FindGammaChannel, and the number under which the driver then looks up the tag
  // holding the table.
  uint32_t Number;
  uint16_t TransferIdentification;
};
std::span<const GammaChannelRow> GammaChannels();
// Returns null for a number that is no gamma channel; otherwise the row lies in a static table and
// stays valid.
const GammaChannelRow* FindGammaChannel(uint32_t tagNumber);

// A value that counts for a second after it was set.
class TimedValueC {
 public:
  static constexpr uint32_t kTimeoutMs = 1000;

  // Setting again restarts the second, even with the same value.
  void Set(int32_t value);
  // Setting from nothing: no value.
  void SetNone() { m_Valid = false; }
  // Valid while set and younger than the time-out; the first test after that forgets the value.
  bool IsValid();
  // Does not look at the age: after the time-out or SetNone it still returns the last number, so a
  // caller that cares must ask IsValid first.
  int32_t Get() const { return m_Value; }

 private:
  int32_t m_Value = 0;
  uint32_t m_Tick = 0;
  bool m_Valid = false;
};
