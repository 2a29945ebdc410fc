// The direct test scan into an image record: one 12-bit page at 200 dpi read on the caller's
// thread, with the imprinter set up to print its text or not.

#include <algorithm>
#include <cstring>

#include "svctool/image/Image.h"
#include "svctool/scan/ImprintText.h"
#include "svctool/scanner/Scanner.h"

namespace {

constexpr uint16_t kTestScanResolution = 200;
constexpr uint16_t kTestScanBits = 12;
constexpr uint8_t kTestScanFilter = 6;

}  // namespace

void CScanner::ScanImage(CImage& image, bool imprint, const char* text) {
  try {
    if (text != nullptr) {
      const size_t n = std::min(std::strlen(text), sizeof(imprintText) - 1);
      std::memset(imprintText, 0, sizeof(imprintText));
      std::memcpy(imprintText, text, n);
    }
    sideCode = 0;
    duplex = sourceType == kSourceFeeder ? 1 : 0;
    SetResolution(kTestScanResolution, kTestScanResolution);
    bitsPerSample = kTestScanBits;
    SetWidth(GetMaxWidth());
    SetLength(GetMaxLength());
    filterMode = kTestScanFilter;
    windowVendorFlag = 0;
    imprinterFlag = 1;
    imprintingOn = imprint ? 1 : 0;
    const size_t printed = imprint ? brisko::CountImprintCharacters(imprintText) : 0;
    imprintLength = static_cast<uint16_t>(std::min<size_t>(4 * printed, UINT16_MAX));
    imprintPageFlag = 1;

    DefineScanMode();
    DefineFilterScanMode();
    DefineAddScanMode();
    DefineImprinterScanMode();
    SetWindow(0, nullptr);
    SetWindow(1, nullptr);
    Scan(duplex != 0, static_cast<uint32_t>(sideCode));
    CMessageQueue page;
    ReadPageToQueue(page);

    // The image holds the lines the device sent, at most the set length; a partial last line is
    // not part of it.
    const uint32_t sides = duplex != 0 ? 2 : 1;
    const uint32_t samples = samplesPerPixel != 0 ? samplesPerPixel : 1;
    const auto lineBytes = static_cast<uint32_t>(GetBytesPerLine(width));
    if (lineBytes == 0 || lineBytes % samples != 0) throw 0;
    const size_t whole = page.GetDataSize() / lineBytes;
    const auto lines = static_cast<uint32_t>(std::min<size_t>(whole, static_cast<size_t>(std::max(length, 0))));
    if (lines == 0 ||
        !image.Create(sides * static_cast<uint32_t>(width), lineBytes / samples, lines, bitsPerSample, samples, 1)) {
      throw 0;
    }
    image.SetResolution(xResolution, yResolution);
    if (!page.PopDataTo(std::span(image.Memory().GetData(), size_t{lineBytes} * lines))) throw 0;
  } catch (int) {
    imprintPageFlag = 0;
    imprinterFlag = 0;
    throw;
  }
}
