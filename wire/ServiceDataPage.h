#pragma once
// The service-data page: 128 bytes in two banks, READ(10) and SEND(10) of data type 0x8C with the
// bank number in byte 5 of the command block. Every number is a 32-bit big-endian value; bytes no
// field names keep what the device sent (read-modify-write).
//
// Bank 0, the counters. The driver's view names bytes 0-15 and treats 64-127 as a vendor area it
// sends back as read, reporting two signed values at 68 and 72 when their magnitude is at most
// 2000; the service tool's view names the counters inside that area. They are the same bytes:
//   0   FrontBackOffset: signed distance in micrometres between the front and back reading lines
//       (a factory value: the device keeps it whatever a SEND carries there)
//   4   PaperSupply: total count of pages fed ("Total Count")
//   8   FrontLightOnTime, 12 BackLightOnTime
//   28  a second copy of the total count
//   32, 36, 40  jam counts P01, P02, P03
//   68  total count at the last roller replacement (the driver's first vendor value)
//   72  time of the last roller replacement (the driver's second vendor value)
//   76  total count at the last pad replacement, 80 its time
//   84  the third replacement count, 88 a further counter cleared with the others
//   108 serial number, 16 bytes of text, not terminated when all 16 are used
// Bank 1, the settings:
//   12  sleep time (10000 = sleep mode on, 0 = off)
//   16  maximum document length in micrometres (355600 normal, 1000000 long documents)

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace wire {

inline constexpr uint8_t kDataTypeServiceData = 0x8C;

enum class ServiceField : uint8_t {
  FrontBackOffset,
  PaperSupply,
  FrontLightOnTime,
  BackLightOnTime,
  TotalCountCopy,
  JamCountP01,
  JamCountP02,
  JamCountP03,
  RollerBaseCount,
  RollerResetTime,
  PadBaseCount,
  PadResetTime,
  ThirdReplacementCount,
  FurtherCounter,
  SleepTime,
  MaxDocumentLength,
};

struct ServiceFieldSpec {
  ServiceField field;
  const char* name;
  uint8_t bank;
  uint8_t offset;
  bool isSigned;
};

inline constexpr ServiceFieldSpec kServiceFields[] = {
    {ServiceField::FrontBackOffset, "FrontBackOffset", 0, 0, true},
    {ServiceField::PaperSupply, "PaperSupply", 0, 4, false},
    {ServiceField::FrontLightOnTime, "FrontLightOnTime", 0, 8, false},
    {ServiceField::BackLightOnTime, "BackLightOnTime", 0, 12, false},
    {ServiceField::TotalCountCopy, "TotalCountCopy", 0, 28, false},
    {ServiceField::JamCountP01, "JamCountP01", 0, 32, false},
    {ServiceField::JamCountP02, "JamCountP02", 0, 36, false},
    {ServiceField::JamCountP03, "JamCountP03", 0, 40, false},
    {ServiceField::RollerBaseCount, "RollerBaseCount", 0, 68, true},
    {ServiceField::RollerResetTime, "RollerResetTime", 0, 72, true},
    {ServiceField::PadBaseCount, "PadBaseCount", 0, 76, false},
    {ServiceField::PadResetTime, "PadResetTime", 0, 80, false},
    {ServiceField::ThirdReplacementCount, "ThirdReplacementCount", 0, 84, false},
    {ServiceField::FurtherCounter, "FurtherCounter", 0, 88, false},
    {ServiceField::SleepTime, "SleepTime", 1, 12, false},
    {ServiceField::MaxDocumentLength, "MaxDocumentLength", 1, 16, false},
};

const ServiceFieldSpec& GetServiceFieldSpec(ServiceField field);

// The parts whose replacement the page records.
enum class ReplacedPart : uint8_t { Roller, Pad };

class ServiceDataPage {
 public:
  static constexpr size_t kSize = 128;
  static constexpr uint8_t kBankCounters = 0;
  static constexpr uint8_t kBankSettings = 1;
  static constexpr size_t kVendorOffset = 64;
  static constexpr size_t kReadOnlyBytes = 4;  // bank 0 bytes the device never takes from a SEND
  static constexpr size_t kSerialOffset = 108;
  static constexpr size_t kSerialSize = 16;
  static constexpr uint32_t kSleepModeOn = 10000;
  static constexpr uint32_t kNormalDocumentLength = 355600;
  static constexpr uint32_t kLongDocumentLength = 1000000;
  // The driver passes the two vendor values on only within this magnitude.
  static constexpr int32_t kVendorValueLimit = 2000;

  ServiceDataPage() = default;
  // A page read from the device; missing bytes read as 0, extra bytes are ignored.
  explicit ServiceDataPage(std::span<const uint8_t> bytes);

  std::array<uint8_t, kSize>& Bytes() { return m_Bytes; }
  const std::array<uint8_t, kSize>& Bytes() const { return m_Bytes; }

  // The field's 32 bits; the field's bank is the caller's business (the page does not know which
  // bank it came from).
  uint32_t Get(ServiceField field) const;
  int32_t GetSigned(ServiceField field) const { return static_cast<int32_t>(Get(field)); }
  void Set(ServiceField field, uint32_t value);

  std::span<uint8_t> VendorArea() { return std::span(m_Bytes).subspan(kVendorOffset); }
  std::span<const uint8_t> VendorArea() const { return std::span(m_Bytes).subspan(kVendorOffset); }

  // The serial number as text: up to the first zero byte, at most 16 characters.
  std::string SerialNumber() const;
  // Copies at most 16 bytes of the text; shorter texts are followed by zero bytes.
  void SetSerialNumber(std::string_view serial);

  // The sheets fed since a part was replaced: the total less the part's base count (RollerBaseCount
  // or PadBaseCount), or 0 when the base is above the total, which a reset or replaced device's
  // counters give.
  uint32_t CountSinceBase(ServiceField base) const;

  // A part replaced at `time` (seconds since 1970, low 32 bits): its base count becomes the total
  // and its reset time `time`. Every reset records both, whoever makes it: the messenger tells a
  // new replacement by its time.
  void RecordReplacement(ReplacedPart part, uint32_t time);

  // One of the driver's two vendor values (0: bytes 68-71, 1: bytes 72-75) as the driver reports
  // it: 0 when its magnitude exceeds the limit.
  int32_t PlausibleVendorValue(int index) const;

 private:
  std::array<uint8_t, kSize> m_Bytes{};
};

}  // namespace wire
