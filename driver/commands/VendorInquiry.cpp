// The vendor INQUIRY page into the process-wide device record, and the transfer sizes derived from
// the scan settings: bytes per line, lines per READ, the widest window, cropping of lines.
#include "driver/commands/VendorInquiry.h"

#include <cstring>
#include <mutex>

#include "driver/commands/CommandCore.h"
#include "driver/commands/SenseTable.h"
#include "driver/core/BrskDriverC.h"
#include "driver/core/TraceLog.h"
#include "driver/core/WindowMargin.h"
#include "framework/tags/SDKTagBaseC.h"
#include "framework/SDKErrors.h"

namespace {

constexpr const char kUnit[] = "BrskInquiry";

enum : uint32_t {
  kTagBitsPerSample = 258,
  kTagSamplesPerPixel = 277,
  kTagAutoSize = 1403,
  kTagOxaDeskew = 4176,
};
constexpr const char kTagFilterTextEnhanced[] = "FilterTextEnhanced";

// What the simulated connection reports in place of a page.
constexpr uint16_t kSimulatedBaseResolution = 600;
// At the simulated base resolution this is 8400 / 600 = 14 inches.
constexpr uint32_t kSimulatedWindowLength = 8400;
constexpr uint32_t kSimulatedMemoryBytes = 134217728;
constexpr uint8_t kCommonPageLength = 30;

// A device record with its valid flag; filled without a lock of the command's own, so copies in and
// out go under this one.
struct DeviceRecord {
  std::mutex lock;
  VendorInquiryInfo info;
  bool valid = false;

  // Returns false and leaves out untouched while nothing is stored; otherwise the caller gets a
  // whole copy that a later Put cannot change.
  bool Get(VendorInquiryInfo* out) {
    std::lock_guard guard(lock);
    if (valid) *out = info;
    return valid;
  }
  // The data and its flag change under one lock, so a reader cannot see the flag set over
  // half-written fields.
  void Put(const VendorInquiryInfo& in) {
    std::lock_guard guard(lock);
    info = in;
    valid = true;
  }
};

// The local static is created once per process, on first use. The model's page and the common page
// have separate records, so an answer in one form is not handed out for the other.
DeviceRecord& ModelRecord() {
  static DeviceRecord record;
  return record;
}
DeviceRecord& CommonRecord() {
  static DeviceRecord record;
  return record;
}

// The page fields both forms share.
template <class Block>
void CopyCommonFields(const Block& page, VendorInquiryInfo& info) {
  // Works for any block that names its fields this way, and narrows each value to the width the
  // record holds. The window width is left to the callers, because one reads it from the page and
  // the other uses a constant.
  info.BasicXResolution = static_cast<uint16_t>(page.Get(Block::Basic_X_Resolution));
  info.BasicYResolution = static_cast<uint16_t>(page.Get(Block::Basic_Y_Resolution));
  info.ResStepX = static_cast<uint8_t>(page.Get(Block::ResStepX));
  info.ResStepY = static_cast<uint8_t>(page.Get(Block::ResStepY));
  info.MaximumXResolution = static_cast<uint16_t>(page.Get(Block::Maximum_X_Resolution));
  info.MaximumYResolution = static_cast<uint16_t>(page.Get(Block::Maximum_Y_Resolution));
  info.MinimumXResolution = static_cast<uint16_t>(page.Get(Block::Minimum_X_Resolution));
  info.MinimumYResolution = static_cast<uint16_t>(page.Get(Block::Minimum_Y_Resolution));
  info.StandardResolution = static_cast<uint16_t>(page.Get(Block::StandardResolution));
  info.WindowLength = page.Get(Block::WindowLength);
  info.Function = static_cast<uint8_t>(page.Get(Block::Function));
}

// The XResolution tag holds a rational: its whole dots per inch.
int32_t XResolutionDpi(OxaDriverC& driver) {
  const SDKTagBaseC* const tag = driver.FindTagByName("XResolution");
  // A missing tag gives 0 and a fraction of a dot is dropped.
  return tag ? static_cast<int32_t>(static_cast<long>(tag->GetRat(0))) : 0;
}

// The base resolution is a divisor in later size calculations, so zero in either direction is an
// error. The caller passes its own line so that the trace points there and not here.
void RequireBaseResolution(const VendorInquiryInfo& info, int line) {
  if (info.BasicXResolution == 0 || info.BasicYResolution == 0) TraceAndThrow(kUnit, line, kErrNoBaseResolution);
}

}  // namespace

void ForgetVendorInquiry() {
  // Each record is cleared under its own lock, one after the other, so the pair does not change as
  // one step. The next GetVendorInquiry then asks the device again.
  for (DeviceRecord* record : {&ModelRecord(), &CommonRecord()}) {
    std::lock_guard guard(record->lock);
    record->info = {};
    record->valid = false;
  }
}

// Answers from the stored copy unless force is set or nothing is stored. The lock is not held
// during the command, so two threads that both find no record each send one, and the later Put
// stays.
VendorInquiryInfo OxaDriverC::GetVendorInquiry(bool force) {
  DeviceRecord& record = CommonRecord();
  VendorInquiryInfo info;
  if (!force && record.Get(&info)) return info;
  VendorInquiryCDB cdb;
  // This form sets its own length; the model's form below keeps the default of the command block.
  cdb.Set(VendorInquiryCDB::AllocationLength, kCommonPageLength);
  CommonInquiryData page;
  WriteTraceLog("Inquiry");
  ExecRead(&cdb, static_cast<SDKCmdC*>(&page), page.GetLength());
  info = {};
  CopyCommonFields(page, info);
  info.WindowWidth = page.Get(CommonInquiryData::WindowWidth);
  info.InstalledOption = static_cast<uint8_t>(page.Get(CommonInquiryData::InstalledOption));
  // Stands before Put so that a page without a base resolution is not stored, and later calls
  // cannot divide by it.
  RequireBaseResolution(info, __LINE__);
  record.Put(info);
  return info;
}

VendorInquiryInfo BrskDriverC::GetVendorInquiry(bool force) {
  DeviceRecord& record = ModelRecord();
  VendorInquiryInfo info;
  if (!force && record.Get(&info)) return info;
  VendorInquiryCDB cdb;
  VendorInquiryData page;
  WriteTraceLog("Inquiry");
  ExecRead(&cdb, static_cast<SDKCmdC*>(&page), page.GetLength());
  // The values are written into the page itself, ahead of the copy, so that a simulated device
  // goes through the same conversion and check as a real one.
  if (StiDevice().IsSimulated()) {
    page.Set(VendorInquiryData::Basic_X_Resolution, kSimulatedBaseResolution);
    page.Set(VendorInquiryData::Basic_Y_Resolution, kSimulatedBaseResolution);
    page.Set(VendorInquiryData::WindowLength, kSimulatedWindowLength);
    page.Set(VendorInquiryData::SDRAMSize, kSimulatedMemoryBytes);
    page.Set(VendorInquiryData::Imprinter, 0);
  }
  // A page without a base resolution leaves the record as it was.
  info = {};
  CopyCommonFields(page, info);
  // The width comes from the model's constant, not from the page.
  info.WindowWidth = kM470WindowWidth;
  // Any nonzero value counts as present, so the record holds just 0 or 1 for these three.
  info.Imprinter = page.Get(VendorInquiryData::Imprinter) != 0 ? 1 : 0;
  info.Imprinter2 = page.Get(VendorInquiryData::Imprinter2) != 0 ? 1 : 0;
  info.USS = page.Get(VendorInquiryData::USS) != 0 ? 1 : 0;
  RequireBaseResolution(info, __LINE__);
  info.SDRAMSize = page.Get(VendorInquiryData::SDRAMSize);
  record.Put(info);
  return info;
}

// The widest window in pixels at the given resolution, where 0 means the XResolution tag. A width
// of 5100 at base 600 gives 300 x 5100 / 600 = 2550 at 300 dpi, with any fraction cut; the product
// is 64-bit.
int32_t OxaDriverC::GetMaxWidthPixels(int32_t resolution) {
  if (resolution == 0) resolution = XResolutionDpi(*this);
  const VendorInquiryInfo info = GetVendorInquiry(false);
  RequireBaseResolution(info, __LINE__);
  return static_cast<int32_t>(static_cast<int64_t>(resolution) * info.WindowWidth / info.BasicXResolution);
}

int32_t OxaDriverC::GetLineBytes(int32_t resolution, bool unrotated, bool check, int32_t samplesPerPixel,
                                 int32_t bitsPerSample) {
  if (resolution == 0) resolution = XResolutionDpi(*this);
  const int32_t side = pM->m_ReadingBackSide ? 1 : 0;
  int32_t width;
  // With automatic size the answer can change for the same page once its size is noticed, so a
  // line length taken before the notice should not be reused after it.
  if (GetLongValueOr(kTagAutoSize, 0, 0) != 0 && !pM->m_PageState[side].Size.IsValid()) {
    // No size noticed yet: the widest window stands in while the page size is detected.
    width = GetMaxWidthPixels(resolution);
  } else {
    PageScanRect page;
    // The scan rectangle is widened by the window margin first, and the line is measured on the
    // resulting width.
    GetScanRect(&page, resolution, unrotated);
    PlusArea area{};
    ImageTerritoryPLUS_Margin(area, page, WindowMarginMm(*this), side, resolution, 0);
    width = area[kImageWidthPLUS];
  }
  return GetSyncFromWidth(width, check, samplesPerPixel, bitsPerSample);
}

// Turns a width in pixels into bytes per line; a sample or bit count of 0 or less is taken from
// the tags, with 1 as the default.
int32_t OxaDriverC::GetSyncFromWidth(int32_t width, bool check, int32_t samplesPerPixel, int32_t bitsPerSample) {
  if (samplesPerPixel <= 0) samplesPerPixel = GetLongValueOr(kTagSamplesPerPixel, 0, 1);
  if (bitsPerSample <= 0) bitsPerSample = GetLongValueOr(kTagBitsPerSample, 0, 1);
  int32_t result;
  const SDKTagBaseC* textEnhanced = FindTagByName(kTagFilterTextEnhanced);
  // Text enhancement counts one byte per pixel whatever the samples, unless the caller sets check.
  if (!check && textEnhanced && textEnhanced->GetLong(0) != 0) {
    result = width;
  } else if (!IsBitonalScannedInGray() && samplesPerPixel == 1 && bitsPerSample == 1) {
    result = (width + 7) / 8;
  } else {
    // One byte per sample, so 2550 pixels with three samples take 7650; the bit count does not
    // enter.
    result = static_cast<int32_t>(static_cast<int64_t>(width) * samplesPerPixel);
  }
  WriteTraceLogF("GetSyncFromWidth return %d", result);
  // Callers can rely on a result of at least 1.
  if (result <= 0) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
  return result;
}

// Finds how many whole lines one READ may carry within maxBytes, given the line length from
// GetLineBytes, the sides in a line and the transfer granularity.
TransferSize OxaDriverC::ReadTransferByteCalc(uint32_t maxBytes, int32_t resolution, bool unrotated, bool check,
                                              int32_t samplesPerPixel, int32_t bitsPerSample) {
  WriteTraceLogF("ReadTransferByteCalc(%d, %d)", static_cast<int32_t>(maxBytes), resolution);
  if (samplesPerPixel <= 0) samplesPerPixel = GetLongValueOr(kTagSamplesPerPixel, 0, 1);
  if (bitsPerSample <= 0) bitsPerSample = GetLongValueOr(kTagBitsPerSample, 0, 1);
  // The tag itself may hold 0 or less, and the count is a divisor below.
  if (samplesPerPixel <= 0) samplesPerPixel = 1;
  // One line carries both sides only where the device does not send them one after the other.
  const uint32_t sides = pM->m_Spine.m_bDuplex && GetDuplexReadMode() != 4 ? 2 : 1;
  const int32_t lineBytes = GetLineBytes(resolution, unrotated, check, samplesPerPixel, bitsPerSample);
  // A line of 7650 bytes with three samples is 2550 per sample; with two sides it becomes 2550 x 2
  // x 3 = 15300.
  const uint32_t panLineByte =
      lineBytes > 0 ? static_cast<uint32_t>(lineBytes / samplesPerPixel) * sides * samplesPerPixel : 0;
  WriteTraceLogF("ReadTransferByteCalc: PANLineByte = %d", static_cast<int32_t>(panLineByte));
  if (panLineByte == 0) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
  uint32_t lines = maxBytes / panLineByte;
  // Gives an even count below the quotient: 9 lines become 8, 8 become 6 and 3 become 2, while 1
  // and 2 stay.
  if (lines > 2) lines = (lines - 1) / 2 * 2;
  uint64_t bytes = static_cast<uint64_t>(lines) * panLineByte;
  const uint32_t granularity = pM->m_TransferGranularity == 0 ? 1 : pM->m_TransferGranularity;
  // Drops whole lines until the bytes are a multiple of the granularity: 6 lines of 7650 with
  // granularity 8 go from 45900 over 38250 to 30600, which is 4 lines. The count may end up odd.
  while (lines > 0 && bytes % granularity != 0) {
    --lines;
    bytes -= panLineByte;
  }
  // Reached when not even one line fits in maxBytes, or when no line count meets the granularity.
  if (bytes == 0) TraceAndThrow(kUnit, __LINE__, ZIZ_ERR_SOFTWARE);
  // The narrowing loses nothing, since the bytes do not exceed the 32-bit maxBytes.
  return {.Lines = lines, .PANLineByte = panLineByte, .Bytes = static_cast<uint32_t>(bytes)};
}

// Copies a rectangle out of the source and packs its lines without gaps. Offsets and widths are in
// bytes, and a null target means in place. A separate target must have room for width x lines
// bytes, which is not checked here.
bool OxaDriverC::CropLines(uint32_t stride, uint32_t lineCount, uint32_t xOffset, uint32_t firstLine, uint32_t width,
                           uint32_t lines, uint8_t* source, uint8_t* target) {
  // Sums are formed in 64 bits so that a large offset cannot wrap round and pass. On false nothing
  // has been written.
  if (!source || static_cast<uint64_t>(xOffset) + width > stride) return false;
  if (static_cast<uint64_t>(firstLine) + lines > lineCount) return false;
  if (!target) target = source;
  // Packing never moves a line forward, so one pass works in place.
  for (uint32_t i = 0; i < lines; ++i) {
    std::memmove(target + static_cast<size_t>(i) * width,
                 source + static_cast<size_t>(firstLine + i) * stride + xOffset, width);
  }
  return true;
}
