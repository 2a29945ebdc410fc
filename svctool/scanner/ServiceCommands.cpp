// The service dialogs' device commands: the settings bank of the service data, the firmware's
// module list, the registration pairs and the imprinter.

#include <cstring>

#include "svctool/common/ToolLog.h"
#include "svctool/scanner/CommandSet.h"
#include "svctool/scanner/Scanner.h"
#include "wire/Bytes.h"
#include "wire/ServiceDataPage.h"

using namespace brisko;

namespace {

constexpr uint8_t kSubResistRead = 0x47;
constexpr uint8_t kSubResistWrite = 0x48;
// Index that selects the imprinter's pair in the two resist commands; index 0 selects the pair
// GetResistData reads.
constexpr uint32_t kImprinterPair = 1;
constexpr uint32_t kResistSize = 4;
constexpr uint8_t kSubDischarge = 0xCC;
constexpr uint8_t kSubModule = 0xCF;
// The name's 16 bytes followed by the version's 8.
constexpr uint32_t kModuleSize = 24;
constexpr size_t kModuleNameSize = 16;
constexpr size_t kModuleVersionSize = 8;
constexpr uint8_t kSubImprinterStatus = 0xD6;
constexpr uint32_t kImprinterStatusSize = 10;

// A text field of a device answer: up to its first zero byte, never past its end.
std::string FieldText(const uint8_t* field, size_t size) {
  // A text that fills its field has no zero byte, so the field size is the limit; a zero at offset
  // 5 gives five characters.
  const void* zero = std::memchr(field, 0, size);
  return std::string(reinterpret_cast<const char*>(field),
                     zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : size);
}

}  // namespace

uint32_t CScanner::GetSleepModeTime() {
  return wire::ServiceDataPage(ReadServiceDataBank(wire::ServiceDataPage::kBankSettings)).Get(wire::ServiceField::SleepTime);
}

// Reads the whole bank, changes one field and writes the bank back, so the other fields keep their
// values. A change made to the bank between the read and the write would be lost.
void CScanner::SetSleepModeTime(uint32_t value) {
  wire::ServiceDataPage page(ReadServiceDataBank(wire::ServiceDataPage::kBankSettings));
  page.Set(wire::ServiceField::SleepTime, value);
  WriteServiceDataBank(wire::ServiceDataPage::kBankSettings, page.Bytes());
}

uint32_t CScanner::GetMaxDocumentLength() {
  return wire::ServiceDataPage(ReadServiceDataBank(wire::ServiceDataPage::kBankSettings))
      .Get(wire::ServiceField::MaxDocumentLength);
}

// Rewrites the same bank as SetSleepModeTime, so the two must not overlap.
void CScanner::SetMaxDocumentLength(uint32_t value) {
  wire::ServiceDataPage page(ReadServiceDataBank(wire::ServiceDataPage::kBankSettings));
  page.Set(wire::ServiceField::MaxDocumentLength, value);
  WriteServiceDataBank(wire::ServiceDataPage::kBankSettings, page.Bytes());
}

// Turns a failed command into 0, the same answer as for an empty entry; name and version then keep
// their old contents. Use ReadModuleVersion where the two cases must be told apart.
int CScanner::GetModuleVersion(uint32_t index, std::string& name, std::string& version) {
  try {
    return ReadModuleVersion(index, name, version);
  } catch (const CCmdError&) {
    return 0;
  }
}

int CScanner::ReadModuleVersion(uint32_t index, std::string& name, std::string& version) {
  uint8_t answer[kModuleSize] = {};
  VendorRead(kSubModule, index, answer, kModuleSize);
  uint32_t sum = 0;
  for (const uint8_t b : answer) sum += b;
  // The sum is zero only when all 24 bytes are zero, which means there is no module at this index.
  if (sum == 0) return 0;
  name = FieldText(answer, kModuleNameSize);
  version = FieldText(answer + kModuleNameSize, kModuleVersionSize);
  return 1;
}

std::array<uint16_t, 2> CScanner::GetResistData() {
  uint8_t data[kResistSize] = {};
  VendorRead(kSubResistRead, 0, data, kResistSize);
  // High byte first: the bytes 01 2C 00 0A give 300 and 10.
  return {wire::LoadBE16(data), wire::LoadBE16(data + 2)};
}

void CScanner::SetResistData(uint16_t first, uint16_t second) {
  uint8_t data[kResistSize] = {};
  wire::StoreBE16(data, first);
  wire::StoreBE16(data + 2, second);
  WriteToolLog("Set Resist Data = %d - %d\n", second, first);
  VendorWrite(kSubResistWrite, 0, data, kResistSize);
}

std::array<int16_t, 2> CScanner::GetImprinterResistData() {
  uint8_t data[kResistSize] = {};
  VendorRead(kSubResistRead, kImprinterPair, data, kResistSize);
  // The imprinter's values are signed: FF FE reads as -2, where GetResistData would give 65534.
  return {static_cast<int16_t>(wire::LoadBE16(data)), static_cast<int16_t>(wire::LoadBE16(data + 2))};
}

void CScanner::SetImprinterResistData(int16_t first, int16_t second) {
  uint8_t data[kResistSize] = {};
  // The cast keeps the bit pattern, so -2 goes out as FF FE and reads back as -2.
  wire::StoreBE16(data, static_cast<uint16_t>(first));
  wire::StoreBE16(data + 2, static_cast<uint16_t>(second));
  WriteToolLog("Set Imprinter Resist Data = %d - %d\n", second, first);
  VendorWrite(kSubResistWrite, kImprinterPair, data, kResistSize);
}

CScanner::ImprinterStatus CScanner::GetImprinterStatus() {
  uint8_t data[kImprinterStatusSize] = {};
  VendorRead(kSubImprinterStatus, 0, data, kImprinterStatusSize);
  ImprinterStatus status;
  status.status = data[0];
  // Both bits are inverted: a clear bit sets the flag to true, so an all-zero answer reports head
  // and power as true.
  status.head = (data[3] & 0x20) == 0;
  status.power = (data[2] & 0x80) == 0;
  return status;
}

void CScanner::ImprinterDischarge(uint8_t mode) {
  // The top bit is never sent: 0x81 goes out as 0x01.
  const uint8_t data = mode & 0x7F;
  VendorWrite(kSubDischarge, 0, &data, 1);
}
