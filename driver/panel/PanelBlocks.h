#pragma once
// The command blocks of the operator panel: READ(10) and SEND(10) of the 8-byte panel page (data
// type 0x84, wire/PanelPage.h) in the forms the model and the common class use, and the vendor
// key-lock commands 0xE2 (lock) and 0xE3 (unlock) with their 2-byte key masks.
//
// The model's page: byte 0 bit 7 StartKey, bit 6 StopKey; byte 1 bit 2 MF, bit 1 CountOnly, bit 0
// NewFile; byte 2 bit 0 StartLED; bytes 4-7 PanelCounter. The common page reads and writes byte 1
// as the AE, border and NP bits and bytes 2 and 3 as brightness and AE intensity.

#include <cstdint>

#include "framework/cmd/SDKCmdC.h"
#include "wire/PanelPage.h"

inline constexpr uint8_t kOpLockKey = 0xE2;
inline constexpr uint8_t kOpUnlockKey = 0xE3;
inline constexpr uint32_t kKeyMaskBytes = 2;

// READ(10) of the panel page; the control byte whole ("ReadCDB" of the model's read and the
// button read) or split ("ReadCDB" of the operation-panel read).
template <uint8_t Opcode>
struct PanelCDBLayout {
  static constexpr const char* kName = Opcode == 0x28 ? "ReadCDB" : "SendCDB";
  enum Id : uint32_t {
    OperationCode, bitfield1, LUN, DataTypeCode, reserved_3, TransferIdentification, TransferLength, bitfield9,
    VenderUnique, Flag, Link, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", Opcode), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdByte("DataTypeCode", Opcode == 0x28 ? wire::kDataTypePanel : 0), SDKCmdReserved("reserved_3", 1),
      SDKCmdWord("TransferIdentification"), SDKCmd3Byte("TransferLength", wire::PanelPage::kSize), SDKCmdHolder(),
      SDKCmdBits("VenderUnique", 0xC0), SDKCmdBits("Flag", 0x02), SDKCmdBits("Link", 0x01),
  };
};
using ReadPanelCDB = SDKCmdBlockT<PanelCDBLayout<0x28>>;
using SendPanelCDB = SDKCmdBlockT<PanelCDBLayout<0x2A>>;

// The model's page as read ("ReadCDBData" of GetReadPanel, "ReadPanelData" of the button read,
// "ReadData" of the operation-panel read) and as written ("SendData").
template <int Kind>
struct ModelPanelDataLayout {
  static constexpr const char* kName = Kind == 0 ? "ReadCDBData" : Kind == 1 ? "ReadPanelData"
                                                                 : Kind == 2 ? "ReadData" : "SendData";
  enum Id : uint32_t {
    bitfield0, StartKey, StopKey, bitfield1, MFKey, CountOnlyKey, NewFileKey, bitfield2, StartLED, reserved_2595,
    PanelCounter, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdHolder(), SDKCmdBits("StartKey", 0x80), SDKCmdBits("StopKey", 0x40),
      SDKCmdHolder(), SDKCmdBits("MFKey", 0x04), SDKCmdBits("CountOnlyKey", 0x02), SDKCmdBits("NewFileKey", 0x01),
      SDKCmdHolder(), SDKCmdBits("StartLED", 0x01), SDKCmdReserved("reserved_2595", 1), SDKCmdDword("PanelCounter"),
  };
};
using ModelPanelReadData = SDKCmdBlockT<ModelPanelDataLayout<0>>;
using ButtonPanelData = SDKCmdBlockT<ModelPanelDataLayout<1>>;
using OperationPanelReadData = SDKCmdBlockT<ModelPanelDataLayout<2>>;
using OperationPanelSendData = SDKCmdBlockT<ModelPanelDataLayout<3>>;

// The common class's page as read.
struct CommonPanelReadDataLayout {
  static constexpr const char* kName = "ReadCDBData";
  enum Id : uint32_t {
    bitfield0, StartKey, StopKey, bitfield1, AE, BorderMargin, BorderErase, BorderFraming, BorderNone, NPAuto,
    NPPositive, NPNegative, Brightness, AEIntensity, NumberOfPages, bitfield5, Rotation, reserved_1734, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdHolder(), SDKCmdBits("StartKey", 0x80), SDKCmdBits("StopKey", 0x40),
      SDKCmdHolder(), SDKCmdBits("AE", 0x80), SDKCmdBits("BorderMargin", 0x40), SDKCmdBits("BorderErase", 0x20),
      SDKCmdBits("BorderFraming", 0x10), SDKCmdBits("BorderNone", 0x08), SDKCmdBits("NPAuto", 0x04),
      SDKCmdBits("NPPositive", 0x02), SDKCmdBits("NPNegative", 0x01),
      SDKCmdByte("Brightness"), SDKCmdByte("AEIntensity"), SDKCmdByte("NumberOfPages"),
      SDKCmdHolder(), SDKCmdBits("Rotation", 0x01), SDKCmdReserved("reserved_1734", 2),
  };
};
using CommonPanelReadData = SDKCmdBlockT<CommonPanelReadDataLayout>;

// The common class's page as written by the panel-setting send.
struct PanelSettingDataLayout {
  static constexpr const char* kName = "SendCDBData";
  enum Id : uint32_t {
    bitfield0, StartKey, StopKey, bitfield1, AE, BorderMargin, BorderErase, BorderFraming, BorderNone, NPAuto,
    NPPositive, NPNegative, Brightness, AEIntensity, PanelCounter, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdHolder(), SDKCmdBits("StartKey", 0x80), SDKCmdBits("StopKey", 0x40),
      SDKCmdHolder(), SDKCmdBits("AE", 0x80), SDKCmdBits("BorderMargin", 0x40), SDKCmdBits("BorderErase", 0x20),
      SDKCmdBits("BorderFraming", 0x10), SDKCmdBits("BorderNone", 0x08), SDKCmdBits("NPAuto", 0x04),
      SDKCmdBits("NPPositive", 0x02), SDKCmdBits("NPNegative", 0x01),
      SDKCmdByte("Brightness"), SDKCmdByte("AEIntensity"), SDKCmdDword("PanelCounter"),
  };
};
using PanelSettingData = SDKCmdBlockT<PanelSettingDataLayout>;

// The key-lock commands: 10 bytes, allocation length 2.
template <uint8_t Opcode>
struct KeyLockCDBLayout {
  static constexpr const char* kName = Opcode == kOpLockKey ? "LockKeyCDB" : "UnlockKeyCDB";
  enum Id : uint32_t { OperationCode, bitfield1, LUN, reserved_2, AllocationLength, reserved_9, kFieldCount };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdByte("OperationCode", Opcode), SDKCmdHolder(), SDKCmdBits("LUN", 0xE0),
      SDKCmdReserved(Opcode == kOpLockKey ? "reserved_1796" : "reserved_1862", 4),
      SDKCmd3Byte("AllocationLength", kKeyMaskBytes),
      SDKCmdReserved(Opcode == kOpLockKey ? "reserved_1798" : "reserved_1864", 1),
  };
};
using LockKeyCDB = SDKCmdBlockT<KeyLockCDBLayout<kOpLockKey>>;
using UnlockKeyCDB = SDKCmdBlockT<KeyLockCDBLayout<kOpUnlockKey>>;

template <uint8_t Opcode>
struct KeyLockDataLayout {
  static constexpr const char* kName = Opcode == kOpLockKey ? "LockKeyCDBData" : "UnlockKeyCDBData";
  enum Id : uint32_t {
    bitfield0, StartKey, StopKey, bitfield1, AEKey, Rotation, MinusKey, PlusKey, BorderKey, LightenKey, DarkenKey,
    NPKey, kFieldCount
  };
  static constexpr SDKCmdFieldSpec kFields[] = {
      SDKCmdHolder(), SDKCmdBits("StartKey", 0x80), SDKCmdBits("StopKey", 0x40),
      SDKCmdHolder(), SDKCmdBits("AEKey", 0x80), SDKCmdBits("Rotation", 0x40), SDKCmdBits("MinusKey", 0x20),
      SDKCmdBits("PlusKey", 0x10), SDKCmdBits("BorderKey", 0x08), SDKCmdBits("LightenKey", 0x04),
      SDKCmdBits("DarkenKey", 0x02), SDKCmdBits("NPKey", 0x01),
  };
};
using LockKeyData = SDKCmdBlockT<KeyLockDataLayout<kOpLockKey>>;
using UnlockKeyData = SDKCmdBlockT<KeyLockDataLayout<kOpUnlockKey>>;

static_assert(ReadPanelCDB::kLength == 10 && SendPanelCDB::kLength == 10);
static_assert(ModelPanelReadData::kLength == 8 && CommonPanelReadData::kLength == 8 && PanelSettingData::kLength == 8);
static_assert(LockKeyCDB::kLength == 10 && UnlockKeyCDB::kLength == 10 && LockKeyData::kLength == 2);
