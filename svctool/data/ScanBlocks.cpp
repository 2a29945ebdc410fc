/*
 * Turns the fields of a scan setting into fixed-size byte blocks, and reads one of them, the
 * adjust data, back into a setting. Each builder starts from a zeroed array and fills in known
 * offsets, so bytes it does not name go out as 0. The builders leave the setting unchanged and
 * depend on no earlier call; ApplyAdjustData is the one function that writes to it.
 */
#include "svctool/data/ScanBlocks.h"

#include <algorithm>
#include <cstring>

#include "wire/Bytes.h"

namespace brisko {

namespace {

constexpr uint8_t kScanModePageLength = 0x0E;
constexpr uint8_t kImprinterPageLength = 0x54;
// Counts the bytes from the window id at byte 8 to the end: 52 - 8 = 44.
constexpr uint8_t kWindowDescriptorLength = 44;
constexpr uint8_t kCompositionGray = 2;
constexpr uint8_t kCompositionColour = 5;
constexpr uint8_t kWindowVendorBit = 0x08;
constexpr uint8_t kAutoSizeBit = 0x20;
constexpr uint8_t kFlatbedBit = 0x10;
constexpr uint8_t kEmbossFilter = 64;
constexpr uint8_t kImprintingOn = 0x20;
constexpr uint8_t kImprintPage = 3;
constexpr size_t kImprintTextOffset = 6;
// The 64 characters fill bytes 6 to 69 at most, so the text cannot run into the length at byte 72.
constexpr size_t kImprintTextMax = sizeof(tagSETTING::imprintText);

template <size_t N>
std::array<uint8_t, N> PageHeader(uint8_t code) {
  // The braces zero the page, which the callers rely on when they OR bits in or skip a field.
  std::array<uint8_t, N> page{};
  page[4] = code;
  // The length leaves out the 6 bytes up to and including itself: 20 - 6 = 14.
  page[5] = kScanModePageLength;
  return page;
}

// value x 1200 / resolution, as the window counts.
uint32_t ToWindowUnits(int32_t value, uint16_t resolution) {
  if (resolution == 0) throw CSettingError("The resolution is 0.");
  // The product is formed in 64 bits so that a large value cannot overflow, and the division drops
  // the fraction. A width of 2550 at 300 gives 2550 x 1200 / 300 = 10200.
  return static_cast<uint32_t>(int64_t{value} * kWindowUnit / resolution);
}

}  // namespace

std::array<uint8_t, kWindowDataSize> MakeWindowData(const CSetting& s, uint8_t windowId) {
  std::array<uint8_t, kWindowDataSize> w{};
  w[7] = kWindowDescriptorLength;
  w[8] = windowId;
  wire::StoreBE16(&w[10], s.xResolution);
  wire::StoreBE16(&w[12], s.yResolution);
  wire::StoreBE32(&w[14], ToWindowUnits(s.originX, s.xResolution));
  wire::StoreBE32(&w[18], ToWindowUnits(s.originY, s.yResolution));
  wire::StoreBE32(&w[22], ToWindowUnits(s.width, s.xResolution));
  wire::StoreBE32(&w[26], ToWindowUnits(s.length, s.yResolution));
  // Any sample count other than 1 is sent as colour.
  w[33] = s.samplesPerPixel == 1 ? kCompositionGray : kCompositionColour;
  w[34] = static_cast<uint8_t>(s.bitsPerSample);
  w[37] = s.sourceType;
  w[50] = s.windowVendorFlag ? kWindowVendorBit : 0;
  return w;
}

std::array<uint8_t, kScanModePageSize> MakeScanModePage(const CSetting& s) {
  auto page = PageHeader<kScanModePageSize>(kPageScanMode);
  page[6] = s.duplex ? 2 : 0;
  page[7] = 0x01;
  // Three independent flags share byte 10, hence the OR: auto size with the flatbed gives 0x20 |
  // 0x10 = 0x30.
  if (s.autoSize) page[10] |= kAutoSizeBit;
  if (s.batchFlag) page[10] |= kScanModeBatchBit;
  if (s.sourceType == kSourceFlatbed) page[10] |= kFlatbedBit;
  return page;
}

std::array<uint8_t, kScanModePageSize> MakeFilterScanModePage(const CSetting& s) {
  auto page = PageHeader<kScanModePageSize>(kPageFilter);
  page[7] = s.filterMode;
  page[11] = s.dropoutFront;
  page[12] = s.dropoutBack;
  page[13] = s.emphasisFront;
  page[14] = s.emphasisBack;
  // A third-colour flag replaces the emphasis value here only; bytes 13 and 14 still carry the
  // setting's own emphasis.
  page[17] = s.thirdColourFront ? kEmbossFilter : s.emphasisFront;
  page[18] = s.thirdColourBack ? kEmbossFilter : s.emphasisBack;
  return page;
}

std::array<uint8_t, kScanModePageSize> MakeAddScanModePage(const CSetting& s, bool leaveImprinterClear) {
  auto page = PageHeader<kScanModePageSize>(kPageAdditional);
  if (!leaveImprinterClear && s.imprinterFlag) page[6] = 1;
  return page;
}

std::array<uint8_t, kImprinterPageSize> MakeImprinterScanModePage(const CSetting& s) {
  auto page = PageHeader<kImprinterPageSize>(kPageImprinter);
  // Replaces the 14 that PageHeader wrote; this page is longer, 90 - 6 = 84.
  page[5] = kImprinterPageLength;
  // The text's characters only: no terminator, and never past its field.
  const size_t n = strnlen(s.imprintText, kImprintTextMax);
  std::memcpy(&page[kImprintTextOffset], s.imprintText, n);
  wire::StoreBE16(&page[72], s.imprintLength);
  if (s.imprintingOn) page[74] = kImprintingOn;
  if (s.imprintPageFlag) page[86] = kImprintPage;
  return page;
}

std::array<uint8_t, kAdjustDataSize> MakeAdjustData(const CSetting& s) {
  // The back side repeats the front's layout 20 bytes further on: gains at 0 and 20, offsets at 4
  // and 24, LED levels at 8 and 28. ApplyAdjustData reads the same offsets, so a change here must
  // be made there too.
  std::array<uint8_t, kAdjustDataSize> b{};
  const tagADJGROUP& g = s.gain[kGroupCurrent];
  const tagADJGROUP& o = s.offset[kGroupCurrent];
  // The current entry has index 1 in the LED table but 0 in the gain and offset tables, so the two
  // enums must not be mixed.
  const tagLEDRECORD& front = s.led[kLedCurrent].front;
  const tagLEDRECORD& back = s.led[kLedCurrent].back;
  b[0] = g.FrontPara1, b[1] = g.FrontPara2, b[2] = g.FrontPara3, b[3] = g.FrontAndFBRed;
  b[4] = o.FrontPara1, b[5] = o.FrontPara2, b[6] = o.FrontPara3;
  wire::StoreBE16(&b[8], front.Red);
  wire::StoreBE16(&b[10], front.Green);
  wire::StoreBE16(&b[12], front.Blue);
  b[20] = g.BackPara1, b[21] = g.BackPara2, b[22] = g.BackPara3, b[23] = g.BackAndFBBlueGrayEven;
  b[24] = o.BackPara1, b[25] = o.BackPara2, b[26] = o.BackPara3;
  wire::StoreBE16(&b[28], back.Red);
  wire::StoreBE16(&b[30], back.Green);
  wire::StoreBE16(&b[32], back.Blue);
  return b;
}

void ApplyAdjustData(CSetting& s, std::span<const uint8_t, kAdjustDataSize> b) {
  // Writes through references into the current groups. Fields the block does not carry, such as
  // FBGreenGrayOdd, YG and the Opposite levels, keep their values.
  tagADJGROUP& g = s.setGain();
  tagADJGROUP& o = s.setOffset();
  g.FrontPara1 = b[0], g.FrontPara2 = b[1], g.FrontPara3 = b[2], g.FrontAndFBRed = b[3];
  o.FrontPara1 = b[4], o.FrontPara2 = b[5], o.FrontPara3 = b[6];
  s.setLEDFront().Red = wire::LoadBE16(&b[8]);
  s.setLEDFront().Green = wire::LoadBE16(&b[10]);
  s.setLEDFront().Blue = wire::LoadBE16(&b[12]);
  g.BackPara1 = b[20], g.BackPara2 = b[21], g.BackPara3 = b[22], g.BackAndFBBlueGrayEven = b[23];
  o.BackPara1 = b[24], o.BackPara2 = b[25], o.BackPara3 = b[26];
  s.setLEDBack().Red = wire::LoadBE16(&b[28]);
  s.setLEDBack().Green = wire::LoadBE16(&b[30]);
  s.setLEDBack().Blue = wire::LoadBE16(&b[32]);
}

std::array<uint8_t, kScanModePageSize> WithoutBatchBit(std::span<const uint8_t, kScanModePageSize> page) {
  std::array<uint8_t, kScanModePageSize> out{};
  std::copy(page.begin(), page.end(), out.begin());
  // The complement is computed as an int, so the cast brings it back to the byte mask 0xBF; 0x70
  // becomes 0x30 and the caller's page stays as it was.
  out[10] &= static_cast<uint8_t>(~kScanModeBatchBit);
  return out;
}

}  // namespace brisko
