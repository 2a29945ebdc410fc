// What the tool's own windows ask of the device: its restart and whether its serial number is set.

#include <algorithm>

#include "svctool/scanner/Scanner.h"
#include "wire/ServiceDataPage.h"

namespace {

constexpr uint8_t kReselect = 0xC7;
constexpr uint8_t kInitialize = 0xFC;

}  // namespace

void CScanner::Reselect() { VendorCommand(kReselect); }

void CScanner::Initialize() { VendorCommand(kInitialize); }

int CScanner::IsSerialNumberRegistered() {
  if (m_BootMode) return 1;
  const wire::ServiceDataPage page(ReadServiceDataBank(0));
  const auto serial = std::span(page.Bytes()).subspan(wire::ServiceDataPage::kSerialOffset, kSerialNumberSize);
  for (const uint8_t unset : {uint8_t('0'), uint8_t(0x00), uint8_t(0xFF)}) {
    if (std::all_of(serial.begin(), serial.end(), [unset](uint8_t b) { return b == unset; })) return 0;
  }
  return 1;
}
