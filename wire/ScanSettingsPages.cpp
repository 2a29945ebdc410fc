/*
 * Converts the scan-mode, drop-out, window and adjust pages between raw bytes and plain structs.
 * Each decoder checks the length, and the page code where there is one, then builds its struct
 * through Get; each encoder starts from a zeroed page and fills it through Put. Both directions
 * look positions up in the same field tables, so moving a field means changing its table row and
 * not this code. Fields without a struct member are ignored on decoding and stay 0 on encoding.
 */
#include "wire/ScanSettingsPages.h"

namespace wire {

namespace {

// 20 - 6 = 14: the four header bytes, the code byte and the length byte itself are not counted.
constexpr uint8_t kFieldBytes = kScanModePageSize - 6;  // the bytes that follow the page length
// 52 - 8 = 44, the descriptor without the window page's eight-byte header.
constexpr uint16_t kDescriptorSize = kWindowPageSize - 8;

// The overloads pick the table from the id's enum type, so an id cannot be looked up in another
// page's table. A field outside the span reads as 0, which is why the decoders check the size
// first.
uint32_t Get(std::span<const uint8_t> page, ScanModeField id) { return LoadField(page, kScanModeFields, id); }
// The result of StoreField is dropped: a value too large for its field leaves the old bits, here
// the zeros of a new page. Callers therefore mask any value that can exceed its field.
void Put(std::span<uint8_t> page, ScanModeField id, uint32_t value) { StoreField(page, kScanModeFields, id, value); }
uint32_t Get(std::span<const uint8_t> page, WindowField id) { return LoadField(page, kWindowFields, id); }
void Put(std::span<uint8_t> page, WindowField id, uint32_t value) { StoreField(page, kWindowFields, id, value); }
uint32_t Get(std::span<const uint8_t> page, AdjustField id) { return LoadField(page, kAdjustFields, id); }
void Put(std::span<uint8_t> page, AdjustField id, uint32_t value) { StoreField(page, kAdjustFields, id, value); }

// The adjust page's fields of one side, in the order of AdjustSide.
struct AdjustSideFields {
  // These hold field ids, not values, so one pair of functions can serve both sides.
  AdjustField gain;
  AdjustField offset;
  std::array<AdjustField, kAdjustLeds> leds;
};
// The LED ids stand in the order of AdjustSide::leds, because the two are matched by index alone;
// swapping two entries would swap two colours on the wire.
constexpr AdjustSideFields kAdjustFront = {
    .gain = AdjustField::Feeder_Front_Gain,
    .offset = AdjustField::Feeder_Front_Offset,
    .leds = {AdjustField::Feeder_Front_LED_Red, AdjustField::Feeder_Front_LED_Green,
             AdjustField::Feeder_Front_LED_Blue, AdjustField::Feeder_Front_OppositeLED_Red,
             AdjustField::Feeder_Front_OppositeLED_Green, AdjustField::Feeder_Front_OppositeLED_Blue},
};
// The back side's fields lie 16 bytes after their front counterparts: gain at 16, offset at 18,
// LEDs from 20 to 31.
constexpr AdjustSideFields kAdjustBack = {
    .gain = AdjustField::Feeder_Back_Gain,
    .offset = AdjustField::Feeder_Back_Offset,
    .leds = {AdjustField::Feeder_Back_LED_Red, AdjustField::Feeder_Back_LED_Green,
             AdjustField::Feeder_Back_LED_Blue, AdjustField::Feeder_Back_OppositeLED_Red,
             AdjustField::Feeder_Back_OppositeLED_Green, AdjustField::Feeder_Back_OppositeLED_Blue},
};

// The casts lose nothing, since gain and offset are Byte fields and the LEDs are U16 fields. The
// caller has checked the page size.
AdjustSide DecodeAdjustSide(std::span<const uint8_t> page, const AdjustSideFields& fields) {
  AdjustSide side;
  side.gain = static_cast<uint8_t>(Get(page, fields.gain));
  side.offset = static_cast<uint8_t>(Get(page, fields.offset));
  for (size_t i = 0; i < kAdjustLeds; ++i) side.leds[i] = static_cast<uint16_t>(Get(page, fields.leds[i]));
  return side;
}

// Writes just this side's fields, so the two sides can be encoded into one page in either order.
void EncodeAdjustSide(const AdjustSide& side, std::span<uint8_t> page, const AdjustSideFields& fields) {
  Put(page, fields.gain, side.gain);
  Put(page, fields.offset, side.offset);
  for (size_t i = 0; i < kAdjustLeds; ++i) Put(page, fields.leds[i], side.leds[i]);
}

}  // namespace

std::array<uint8_t, kScanModePageSize> MakeScanModePage(uint8_t code) {
  std::array<uint8_t, kScanModePageSize> page{};
  // PageCode takes six bits, and StoreField would refuse a larger value and leave the code 0. The
  // mask turns 0xB2 into 0x32 and keeps the Renewal bit clear.
  Put(page, ScanModeField::PageCode, code & 0x3F);
  Put(page, ScanModeField::PageLength, kFieldBytes);
  return page;
}

std::optional<uint8_t> ScanModePageCode(std::span<const uint8_t> page) {
  // Without this test a page shorter than five bytes would report code 0, as if it carried one.
  if (!FieldHeld(page, FieldRow(kScanModeFields, ScanModeField::PageCode).Field())) return std::nullopt;
  return static_cast<uint8_t>(Get(page, ScanModeField::PageCode));
}

std::optional<ScanModeFields> DecodeScanMode(std::span<const uint8_t> page) {
  // An empty optional compares unequal to any code, so a missing code is refused as well. Bytes
  // beyond the twentieth are ignored.
  if (page.size() < kScanModePageSize || ScanModePageCode(page) != kScanModePageScanMode) return std::nullopt;
  return ScanModeFields{
      .scanSide = static_cast<uint8_t>(Get(page, ScanModeField::ScanSide)),
      .bothScanMode = static_cast<uint8_t>(Get(page, ScanModeField::BothScanMode)),
      .platen = Get(page, ScanModeField::Platen) != 0,
      .autoSize = Get(page, ScanModeField::AUTO_SIZE) != 0,
      .batch = Get(page, ScanModeField::BATCH) != 0,
      .multiFeed = Get(page, ScanModeField::MF) != 0,
      .maximumDocuments = static_cast<uint16_t>(Get(page, ScanModeField::MaximumNumberOfDocumentsInBatchMode)),
  };
}

std::array<uint8_t, kScanModePageSize> EncodeScanMode(const ScanModeFields& f) {
  auto page = MakeScanModePage(kScanModePageScanMode);
  Put(page, ScanModeField::ScanSide, f.scanSide);
  Put(page, ScanModeField::BothScanMode, f.bothScanMode);
  // A bool converts to 0 or 1, which fits the one-bit fields; the shift to the right bit happens
  // in StoreField.
  Put(page, ScanModeField::Platen, f.platen);
  Put(page, ScanModeField::AUTO_SIZE, f.autoSize);
  Put(page, ScanModeField::BATCH, f.batch);
  Put(page, ScanModeField::MF, f.multiFeed);
  // Stored high byte first: 258 puts 0x01 in byte 12 and 0x02 in byte 13.
  Put(page, ScanModeField::MaximumNumberOfDocumentsInBatchMode, f.maximumDocuments);
  return page;
}

std::optional<DropOutColors> DecodeDropOut(std::span<const uint8_t> page) {
  // The code must match because bytes 11 to 14 mean something else on the other scan-mode pages.
  if (page.size() < kScanModePageSize || ScanModePageCode(page) != kScanModePageDropOut) return std::nullopt;
  return DropOutColors{.frontDropOut = static_cast<uint8_t>(Get(page, ScanModeField::FrontDropOutColor)),
                       .backDropOut = static_cast<uint8_t>(Get(page, ScanModeField::BackDropOutColor)),
                       .frontEmphasis = static_cast<uint8_t>(Get(page, ScanModeField::FrontEmphasisColor)),
                       .backEmphasis = static_cast<uint8_t>(Get(page, ScanModeField::BackEmphasisColor))};
}

std::array<uint8_t, kScanModePageSize> EncodeDropOut(const DropOutColors& c) {
  auto page = MakeScanModePage(kScanModePageDropOut);
  Put(page, ScanModeField::FrontDropOutColor, c.frontDropOut);
  Put(page, ScanModeField::BackDropOutColor, c.backDropOut);
  Put(page, ScanModeField::FrontEmphasisColor, c.frontEmphasis);
  Put(page, ScanModeField::BackEmphasisColor, c.backEmphasis);
  return page;
}

std::optional<WindowDescriptor> DecodeWindow(std::span<const uint8_t> page) {
  // The window page has no page code, so its length is the one thing tested; neither the
  // descriptor length nor the values are checked.
  if (page.size() < kWindowPageSize) return std::nullopt;
  return WindowDescriptor{
      .identifier = static_cast<uint8_t>(Get(page, WindowField::WindowIdentifier)),
      .xResolution = static_cast<uint16_t>(Get(page, WindowField::XResolution)),
      .yResolution = static_cast<uint16_t>(Get(page, WindowField::YResolution)),
      .ulx = Get(page, WindowField::ULX),
      .uly = Get(page, WindowField::ULY),
      .width = Get(page, WindowField::Width),
      .length = Get(page, WindowField::Length),
      .composition = static_cast<uint8_t>(Get(page, WindowField::ImageComposition)),
      .bitsPerPixel = static_cast<uint8_t>(Get(page, WindowField::BitsPerPixel)),
      .rgbFormat = static_cast<uint8_t>(Get(page, WindowField::RGBFormat)),
  };
}

std::array<uint8_t, kWindowPageSize> EncodeWindow(const WindowDescriptor& w) {
  std::array<uint8_t, kWindowPageSize> page{};
  Put(page, WindowField::DescriptorLength, kDescriptorSize);
  Put(page, WindowField::WindowIdentifier, w.identifier);
  Put(page, WindowField::XResolution, w.xResolution);
  Put(page, WindowField::YResolution, w.yResolution);
  Put(page, WindowField::ULX, w.ulx);
  Put(page, WindowField::ULY, w.uly);
  Put(page, WindowField::Width, w.width);
  Put(page, WindowField::Length, w.length);
  Put(page, WindowField::ImageComposition, w.composition);
  Put(page, WindowField::BitsPerPixel, w.bitsPerPixel);
  // The field holds three bits, and a larger value would be refused whole. Masked, 5 is stored as
  // 0x50 in byte 37 and 9 is stored as 1.
  Put(page, WindowField::RGBFormat, w.rgbFormat & 0x07);
  return page;
}

std::optional<AdjustFields> DecodeAdjust(std::span<const uint8_t> page) {
  if (page.size() < kAdjustPageSize) return std::nullopt;
  return AdjustFields{.front = DecodeAdjustSide(page, kAdjustFront), .back = DecodeAdjustSide(page, kAdjustBack)};
}

std::array<uint8_t, kAdjustPageSize> EncodeAdjust(const AdjustFields& fields) {
  std::array<uint8_t, kAdjustPageSize> page{};
  // The sides fill separate halves, bytes 0 to 15 and 16 to 31. Bytes 1, 3, 17 and 19 belong to no
  // feeder field and stay 0.
  EncodeAdjustSide(fields.front, page, kAdjustFront);
  EncodeAdjustSide(fields.back, page, kAdjustBack);
  return page;
}

}  // namespace wire
