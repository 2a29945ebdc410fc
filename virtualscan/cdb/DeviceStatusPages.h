#pragma once
// Commands the virtual scanner sends the device for itself:
//   GET MEMORY (0x3B)          3B 00 AA AA AA AA LL LL LL 00: device memory from address A, length L
//   GET SCANNER STATUS (0xC5)  C5 00 00 00 08 00: an 8-byte status page, byte 0 bit 2 batch running

#include "virtualscan/cdb/CdbData.h"

enum class GetMemoryField : uint8_t { TransferLength, Address };

inline constexpr std::array<CdbFieldRow<GetMemoryField>, 2> kGetMemoryFields = {{
    {.id = GetMemoryField::TransferLength, .name = "TransferLength", .kind = CdbKind::U24, .offset = 6},
    {.id = GetMemoryField::Address, .name = "Address", .kind = CdbKind::U32, .offset = 2},
}};

class COxaGetMemoryCDB : public COxaCdbPage<GetMemoryField, kGetMemoryFields> {
 public:
  COxaGetMemoryCDB() : COxaCdbPage({0x3B, 0, 0, 0, 0, 0, 0, 0, 0, 0}) {}

  bool SetAddress(uint32_t address) { return SetDataContent(GetMemoryField::Address, address); }
  bool SetTransferLength(uint32_t length) { return SetDataContent(GetMemoryField::TransferLength, length); }
};

enum class GetScannerStatusField : uint8_t { AllocationLength };

inline constexpr std::array<CdbFieldRow<GetScannerStatusField>, 1> kGetScannerStatusFields = {{
    {.id = GetScannerStatusField::AllocationLength, .name = "AllocationLength", .kind = CdbKind::Byte, .offset = 4},
}};

class COxaGetScannerStatusCDB : public COxaCdbPage<GetScannerStatusField, kGetScannerStatusFields> {
 public:
  static constexpr uint8_t kStatusSize = 8;
  COxaGetScannerStatusCDB() : COxaCdbPage({0xC5, 0x00, 0x00, 0x00, kStatusSize, 0x00}) {}

  // Whether the status page the device returned says a batch is running; false for a short page.
  static bool IsBatchRunning(const COxaCdbData& status) {
    return status.GetSize() >= 1 && (status.Data()[0] & kBatchRunningBit) != 0;
  }

 private:
  static constexpr uint8_t kBatchRunningBit = 0x04;
};
