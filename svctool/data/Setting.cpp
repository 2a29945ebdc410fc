/*
 * Converts the device's limits from its base resolution to the current one and derives the window
 * size and line length from them. ApplyDeviceInfo has to supply the base values before
 * SetResolution, GetMaxWidth or GetMaxLength can work; until then Scale throws.
 */
#include "svctool/data/Setting.h"

#include <cstring>
#include <span>

#include "wire/VendorInquiryPage.h"

namespace {

constexpr size_t kDeviceInfoSize = 30;
constexpr size_t kOptionByteOffset = 29;

}  // namespace

CSetting::CSetting() : tagSETTING{} {}

CSetting::CSetting(const CSetting* other) : tagSETTING{} {
  if (other) static_cast<tagSETTING&>(*this) = *other;
}

bool CSetting::HasLimits() const {
  return baseXResolution != 0 && baseYResolution != 0 && xResolution != 0 && yResolution != 0;
}

int32_t CSetting::Scale(int32_t value, uint16_t resolution, uint16_t base) {
  if (base == 0) throw CSettingError("The scanner's base resolution is not known.");
  if (resolution == 0) throw CSettingError("The resolution is 0.");
  // Multiplies in 64 bits before dividing, so no precision is lost early: 10200 units at base 1200
  // give 300 x 10200 / 1200 = 2550 pixels.
  return static_cast<int32_t>(int64_t{resolution} * value / base);
}

int32_t CSetting::GetMaxWidth() const { return Scale(maxWidth, xResolution, baseXResolution); }

int32_t CSetting::GetMaxLength() const { return Scale(maxLength, yResolution, baseYResolution); }

int32_t CSetting::GetBytesPerLine(int32_t pixels) const {
  const int32_t sides = duplex ? 2 : 1;
  // Rounds the bits of one sample plane up to a multiple of 16. With 2550 pixels, 1 bit, one side
  // and one sample, 2565 & ~15 = 2560 bits, or 320 bytes.
  return samplesPerPixel * ((sides * bitsPerSample * pixels + 15) & ~15) / 8;
}

void CSetting::SetWidth(int32_t pixels) {
  width = pixels;
  // Uses the sample format and duplex flag held now; changing them later leaves this value stale
  // until the width is set again.
  bytesPerLine = GetBytesPerLine(pixels);
}

void CSetting::SetResolution(uint16_t x, uint16_t y) {
  if (x == 0 || y == 0) throw CSettingError("The resolution is 0.");
  // Both sizes are computed before any field is stored, because Scale may throw and the setting
  // must then stay unchanged.
  const int32_t newWidth = Scale(maxWidth, x, baseXResolution);
  const int32_t newLength = Scale(maxLength, y, baseYResolution);
  xResolution = x;
  yResolution = y;
  SetWidth(newWidth);
  SetLength(newLength);
}

void CSetting::ApplyDeviceInfo(const uint8_t* page, size_t size) {
  if (page == nullptr || size < kDeviceInfoSize) throw CSettingError("The device information page is too short.");
  using wire::InquiryExField;
  const std::span<const uint8_t> bytes(page, size);
  baseXResolution = static_cast<uint16_t>(wire::LoadField(bytes, wire::kInquiryExFields, InquiryExField::Basic_X_Resolution));
  baseYResolution = static_cast<uint16_t>(wire::LoadField(bytes, wire::kInquiryExFields, InquiryExField::Basic_Y_Resolution));
  maxWidth = static_cast<int32_t>(wire::LoadField(bytes, wire::kInquiryExFields, InquiryExField::WindowWidth));
  maxLength = static_cast<int32_t>(wire::LoadField(bytes, wire::kInquiryExFields, InquiryExField::WindowLength));
  // The last byte read, offset 29, is why at least 30 bytes are required above.
  optionByte = bytes[kOptionByteOffset];
}
