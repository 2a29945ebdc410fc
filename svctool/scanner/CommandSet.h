#pragma once
// The command blocks the tool sends, as constant templates (fields marked "n" in the comments are
// patched in place), and the vendor diagnostic sub-commands with their data lengths.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "svctool/scanner/Cdb.h"

namespace brisko {

enum class Transfer : uint8_t { None, In, Out };

struct CommandTemplate {
  const char* name;
  uint8_t length;  // 6 or 10
  std::array<uint8_t, 10> bytes;
  Transfer transfer;
  uint32_t dataLength;  // 0: patched per use
};

// clang-format off
inline constexpr CommandTemplate kTestUnitReady   {"TEST UNIT READY",     6, {0x00, 0, 0, 0, 0x00, 0}, Transfer::None, 0};
inline constexpr CommandTemplate kRequestSense    {"REQUEST SENSE",       6, {0x03, 0, 0, 0, 0x0E, 0}, Transfer::In, 14};
inline constexpr CommandTemplate kInquiry         {"INQUIRY",             6, {0x12, 0, 0, 0, 0x00, 0}, Transfer::In, 0};  // 4 = n
inline constexpr CommandTemplate kInquiryF0       {"INQUIRY page F0",     6, {0x12, 0x01, 0xF0, 0, 0x1E, 0}, Transfer::In, 30};
inline constexpr CommandTemplate kModeSelect      {"MODE SELECT(6)",      6, {0x15, 0x10, 0, 0, 0x0C, 0}, Transfer::Out, 12};
inline constexpr CommandTemplate kReserveUnit     {"RESERVE UNIT",        6, {0x16, 0, 0, 0, 0, 0}, Transfer::None, 0};
inline constexpr CommandTemplate kReleaseUnit     {"RELEASE UNIT",        6, {0x17, 0, 0, 0, 0, 0}, Transfer::None, 0};
inline constexpr CommandTemplate kScan            {"SCAN",                6, {0x1B, 0, 0, 0, 0x00, 0}, Transfer::Out, 0};  // 4 = n
inline constexpr CommandTemplate kReceiveDiagnostic{"RECEIVE DIAGNOSTIC", 6, {0x1C, 0, 0, 0, 0x08, 0}, Transfer::In, 8};
inline constexpr CommandTemplate kSetWindow       {"SET WINDOW",         10, {0x24, 0, 0, 0, 0, 0, 0, 0, 0x34, 0}, Transfer::Out, 52};
inline constexpr CommandTemplate kReadScanMode    {"read scan-mode page", 6, {0xD5, 0x10, 0x32, 0, 0x14, 0}, Transfer::In, 20};
inline constexpr CommandTemplate kDefineScanMode  {"DEFINE SCAN MODE",    6, {0xD6, 0x10, 0, 0, 0x14, 0}, Transfer::Out, 20};
inline constexpr CommandTemplate kDefineImprinterScanMode{"DEFINE SCAN MODE (imprinter)", 6, {0xD6, 0x10, 0, 0, 0x14, 0}, Transfer::Out, 90};  // 4 = 90
inline constexpr CommandTemplate kRead10          {"READ(10)",           10, {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::In, 0};   // 2 = type, 5 = qualifier, 6-8 = length
inline constexpr CommandTemplate kSend10          {"SEND(10)",           10, {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::Out, 0};  // as READ(10)
inline constexpr CommandTemplate kFlashErase      {"flash erase",        10, {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::None, 0};  // 2-5 = address
inline constexpr CommandTemplate kFlashWrite      {"flash write",        10, {0x2D, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::Out, 0};   // 2-5 address, 6-8 length
inline constexpr CommandTemplate kFlashRead       {"flash read",         10, {0x2E, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::In, 0};
inline constexpr CommandTemplate kObjectPosition  {"OBJECT POSITION",    10, {0x31, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::None, 0};  // 1 = type & 7
inline constexpr CommandTemplate kMemoryRead      {"device memory read", 10, {0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::In, 0};   // as flash write
inline constexpr CommandTemplate kMemoryWrite     {"device memory write",10, {0x3C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::Out, 0};
inline constexpr CommandTemplate kReadAdjustData  {"read adjust data",   10, {0xE0, 0, 0, 0, 0, 0x03, 0, 0, 0x28, 0}, Transfer::In, 40};
inline constexpr CommandTemplate kWriteAdjustData {"write adjust data",  10, {0xE1, 0, 0, 0, 0, 0x03, 0, 0, 0x28, 0}, Transfer::Out, 40};
inline constexpr CommandTemplate kVendor          {"vendor diagnostic",  10, {0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0}, Transfer::None, 0};  // 2 sub, 3-5 parameter, 6-8 length
// clang-format on

// READ(10) and SEND(10) data types.
enum : uint8_t {
  kReadTypeImage = 0x00,
  kReadTypeSizeInfo = 0x80,
  kReadTypePanel = 0x84,
  kReadTypeServiceData = 0x8C,
  kReadTypeDFDStatus = 0x99,
};

inline constexpr uint32_t kFlashPieceMax = 1024;
inline constexpr uint32_t kMeasurementUnitsPage = 0x03;

// A vendor diagnostic sub-command: its data direction and length, and the parameter it goes with
// where the sub-code alone does not tell.
struct VendorCommandSpec {
  const char* name;
  uint8_t sub;
  uint32_t parameter;
  Transfer transfer;
  uint32_t length;
};

// clang-format off
inline constexpr VendorCommandSpec kVendorCommands[] = {
    {"DumpAnapro",              0x10, 0,    Transfer::In,   32},
    {"ReadLightAdjMode",        0x1E, 0,    Transfer::In,   176},
    {"WriteLightAdjMode",       0x1F, 0,    Transfer::Out,  176},
    {"ReadDFDData",             0x20, 0,    Transfer::In,   64},
    {"WriteDFDData",            0x21, 0,    Transfer::Out,  64},
    {"ReadAnalogData",          0x29, 0,    Transfer::In,   128},
    {"GetResistData",           0x47, 0,    Transfer::In,   4},
    {"GetImprinterResistData",  0x47, 1,    Transfer::In,   4},
    {"SetResistData",           0x48, 0,    Transfer::Out,  4},
    {"SetImprinterResistData",  0x48, 1,    Transfer::Out,  4},
    {"GetFeedSensorValue",      0x4D, 0,    Transfer::In,   2},
    {"SetFeedSensorValue",      0x4E, 0,    Transfer::Out,  2},
    {"DriveMainMotor",          0x50, 0,    Transfer::Out,  3},
    {"ReadSensorStatus",        0x52, 0,    Transfer::In,   4},
    {"SetLEDControl",           0x53, 0,    Transfer::Out,  5},
    {"ReadADValues",            0x55, 0,    Transfer::In,   16},
    {"DrivePickMotor",          0x5E, 0,    Transfer::Out,  3},
    {"DriveMotorEx",            0x5E, 0,    Transfer::Out,  8},
    {"SetSwitchBits",           0x5F, 0,    Transfer::Out,  1},
    {"DriveFlatbedMotor",       0x5F, 0,    Transfer::Out,  3},
    {"Boot",                    0x65, 0,    Transfer::None, 0},
    {"ChangeBootMode",          0x66, 0,    Transfer::None, 0},
    {"SetDFDCalByte",           0x80, 0x51, Transfer::Out,  1},
    {"GetDFDCalByte",           0x80, 0x50, Transfer::In,   1},
    {"DeviceDump",              0x80, 0xFF, Transfer::In,   1024},
    {"RegistrationSelfAdjust",  0xAF, 0,    Transfer::None, 0},
    {"ReadVendorValue",         0xB0, 0,    Transfer::In,   6},
    {"WriteVendorValue",        0xB1, 0,    Transfer::Out,  6},
    {"SetChecksumRange",        0xB2, 0,    Transfer::Out,  12},
    {"GetChecksum",             0xB3, 0,    Transfer::In,   12},
    {"Reselect",                0xC7, 0,    Transfer::None, 0},
    {"SetDFDAdjustMode",        0xC9, 0,    Transfer::Out,  1},
    {"ImprinterDischarge",      0xCC, 0,    Transfer::Out,  1},
    {"GetModuleVersion",        0xCF, 0,    Transfer::In,   24},
    {"GetImprinterStatus",      0xD6, 0,    Transfer::In,   10},
    {"Initialize",              0xFC, 0,    Transfer::None, 0},
};
// clang-format on

// The vendor command by name (nothing when there is none of that name).
const VendorCommandSpec* FindVendorCommand(const char* name);

// A command block from its template (the template's length and bytes).
template <class Block = CCDB>
Block MakeCdb(const CommandTemplate& command) {
  return Block(std::span(command.bytes).first(command.length), command.length);
}
// The vendor diagnostic block: FF 00 sub, u24 parameter, u24 length.
CCDB MakeVendorCdb(uint8_t sub, uint32_t parameter, uint32_t length);
// An address block (device memory, flash): u32 address at byte 2, u24 length at byte 6.
CCDB AddressCdb(const CommandTemplate& command, uint32_t address, uint32_t length);

}  // namespace brisko
