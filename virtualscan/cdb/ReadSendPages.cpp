/*
 * Builds READ(10) blocks from a blank template plus a table of fixed answer sizes, and fills a new
 * SEND page with the identity table.
 */
#include "virtualscan/cdb/ReadSendPages.h"

#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

namespace {

// Types the device answers with a page of fixed size; every other type keeps a transfer length of 0.
struct FixedReadRow {
  uint32_t dataType;
  uint32_t length;
};

constexpr FixedReadRow kFixedReads[] = {
    {.dataType = COxaReadCDB::SizeResult, .length = COxaReadData::kSizePageSize},
    {.dataType = wire::kDataTypePanel, .length = wire::PanelPage::kSize},
    {.dataType = wire::kDataTypeServiceData, .length = wire::ServiceDataPage::kSize},
    {.dataType = COxaReadCDB::IsPaperInFeeder, .length = COxaReadData::kPaperInFeederPageSize},
};

static_assert(COxaReadCDB::Panel == wire::kDataTypePanel && COxaReadCDB::ServiceData == wire::kDataTypeServiceData);

}  // namespace

bool COxaReadCDB::SetTransferDataType(uint32_t dataType, uint32_t qualifier) {
  static constexpr uint8_t kRead10[] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (!Copy(kRead10, sizeof kRead10)) return false;
  // Follows the copy, which clears any earlier length. The qualifier plays no part: SizeResult
  // gets 16 even for the 40-byte slant page, whose length has to be set afterwards. Image matches
  // no row and stays at 0.
  for (const FixedReadRow& row : kFixedReads) {
    if (row.dataType == dataType && !SetTransferLength(row.length)) return false;
  }
  return SetDataContent(TransferCdbField::TransferDataType, dataType) &&
         SetDataContent(TransferCdbField::DataTypeQualifier, qualifier);
}

COxaSendData::COxaSendData() {
  SetSize(kTableSize);
  for (uint32_t i = 0; i < kTableSize; ++i) *At(i) = static_cast<uint8_t>(i);
}
