/*
 * Reads and edits one 128-byte service-data page in place. Get and Set find a field's offset in
 * kServiceFields and convert big-endian values directly in m_Bytes, so bytes not written keep
 * their content. The replacement and vendor-value methods build on these two and make sense only
 * on a bank 0 page, which is not checked here.
 */
#include "wire/ServiceDataPage.h"

#include <algorithm>
#include <cstdlib>

#include "wire/Bytes.h"

namespace wire {

const ServiceFieldSpec& GetServiceFieldSpec(ServiceField field) {
  // The table is in enum order (checked by the tests).
  return kServiceFields[static_cast<size_t>(field)];
}

ServiceDataPage::ServiceDataPage(std::span<const uint8_t> bytes) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), kSize), m_Bytes.begin());
}

uint32_t ServiceDataPage::Get(ServiceField field) const {
  return LoadBE32(&m_Bytes[GetServiceFieldSpec(field).offset]);
}

void ServiceDataPage::Set(ServiceField field, uint32_t value) {
  StoreBE32(&m_Bytes[GetServiceFieldSpec(field).offset], value);
}

std::string ServiceDataPage::SerialNumber() const {
  const auto* begin = reinterpret_cast<const char*>(&m_Bytes[kSerialOffset]);
  // Without a zero byte the search ends after 16 characters, so a full-width serial needs no
  // terminator.
  const auto* end = std::find(begin, begin + kSerialSize, '\0');
  return std::string(begin, end);
}

void ServiceDataPage::SetSerialNumber(std::string_view serial) {
  const size_t n = std::min(serial.size(), kSerialSize);
  // Clearing first keeps the tail of a longer, earlier serial from showing behind a shorter one.
  std::fill_n(&m_Bytes[kSerialOffset], kSerialSize, uint8_t{0});
  std::copy_n(serial.begin(), n, &m_Bytes[kSerialOffset]);
}

uint32_t ServiceDataPage::CountSinceBase(ServiceField base) const {
  const uint32_t total = Get(ServiceField::PaperSupply);
  const uint32_t since = Get(base);
  return since <= total ? total - since : 0;
}

void ServiceDataPage::RecordReplacement(ReplacedPart part, uint32_t time) {
  const bool roller = part == ReplacedPart::Roller;
  // With the base equal to the total, CountSinceBase restarts at 0 for this part.
  Set(roller ? ServiceField::RollerBaseCount : ServiceField::PadBaseCount, Get(ServiceField::PaperSupply));
  Set(roller ? ServiceField::RollerResetTime : ServiceField::PadResetTime, time);
}

int32_t ServiceDataPage::PlausibleVendorValue(int index) const {
  // Any index other than 0 selects the second value.
  const int32_t value = GetSigned(index == 0 ? ServiceField::RollerBaseCount : ServiceField::RollerResetTime);
  // Compare in 64 bits: the magnitude of INT32_MIN does not fit 32.
  return std::llabs(int64_t{value}) > kVendorValueLimit ? 0 : value;
}

}  // namespace wire
