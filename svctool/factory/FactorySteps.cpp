/*
 * Does the scanner work behind two factory steps: storing a serial number and timing a batch scan.
 * The serial is turned into a fixed 16-byte field and patched into a service data page that is
 * read first and written back whole. The speed run sets the scanner up, reads and drops image data
 * until the tray is empty, and returns page count, elapsed time and speed, the count and speed
 * also as text. That speed text can then be checked against the limits.
 */
#include "svctool/factory/FactorySteps.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/time/Clock.h"
#include "svctool/scanner/Scanner.h"
#include "wire/ServiceDataPage.h"

namespace brisko {

namespace {

constexpr uint16_t kSpeedResolution = 200;
constexpr uint16_t kSpeedBits = 8;
constexpr uint16_t kSpeedSamples = 1;
constexpr uint8_t kSpeedFilter = 3;
// Each READ asks this much; the block is read into one buffer and dropped.
constexpr size_t kSpeedBlockBytes = size_t{1} << 20;
// The device's answer when the tray has no further sheet for the batch.
constexpr uint8_t kNoPaperKey = 0x05;
constexpr uint8_t kNoPaperAsc = 0x3A;
constexpr uint8_t kNoPaperAscq = 0x00;

std::string Formatted(const char* format, auto value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, value);
  // snprintf returns the length it wanted, which can exceed the buffer, so the length is capped at
  // the 63 characters really stored.
  return n > 0 ? std::string(text, std::min<size_t>(static_cast<size_t>(n), sizeof text - 1)) : std::string();
}

// Duplex 8-bit gray at 200 dpi over the device's whole window, as a batch that the scanner stops.
void PrepareSpeedScan(CScanner& scanner) {
  scanner.batchFlag = 0;
  scanner.WriteAdjustData(static_cast<const CSetting*>(nullptr));
  scanner.AdjustLampAnapro();
  scanner.sideCode = 0;
  scanner.duplex = 1;
  scanner.SetResolution(kSpeedResolution, kSpeedResolution);
  scanner.bitsPerSample = kSpeedBits;
  scanner.samplesPerPixel = kSpeedSamples;
  scanner.SetWidth(scanner.GetMaxWidth());
  scanner.SetLength(scanner.GetMaxLength());
  // Computed from scanner.width, so it has to follow SetWidth.
  scanner.bytesPerLine = scanner.GetBytesPerLine(scanner.width);
  scanner.filterMode = kSpeedFilter;
  scanner.windowVendorFlag = 0;
  scanner.stopFlag = 1;
  scanner.batchFlag = 1;
  scanner.DefineScanMode();
  scanner.DefineFilterScanMode();
  scanner.DefineAddScanMode(true);
  scanner.SetWindow(0, nullptr);
  scanner.SetWindow(1, nullptr);
}

}  // namespace

std::array<uint8_t, 16> FactorySerialField(std::string_view text) {
  // Starts zeroed, so a shorter text is padded with zero bytes; a longer one is cut.
  std::array<uint8_t, 16> field{};
  const size_t n = std::min(text.size(), kFactorySerialCharacters);
  std::copy_n(text.begin(), n, field.begin());
  return field;
}

void WriteFactorySerial(CScanner& scanner, std::string_view text) {
  // The page is written back whole, so it is read first to keep the bytes outside the serial.
  std::array<uint8_t, 128> page = scanner.ReadServiceDataBank(wire::ServiceDataPage::kBankCounters);
  const std::array<uint8_t, 16> field = FactorySerialField(text);
  static_assert(wire::ServiceDataPage::kSerialSize == field.size());
  std::copy(field.begin(), field.end(), page.begin() + wire::ServiceDataPage::kSerialOffset);
  scanner.WriteServiceDataBank(wire::ServiceDataPage::kBankCounters, page);
}

SpeedMeasurement MeasureSpeed(CScanner& scanner) {
  SpeedMeasurement result;
  try {
    PrepareSpeedScan(scanner);
    scanner.Scan(scanner.duplex != 0, static_cast<uint32_t>(scanner.sideCode));
    platform::Clock& clock = platform::GetClock();
    const uint64_t start = clock.HighResCounter();
    std::vector<uint8_t> block(kSpeedBlockBytes);
    try {
      // Has no exit of its own: only an exception from the scanner ends it, and the no-paper
      // answer is the normal end.
      for (;;) {
        do {
          block.resize(kSpeedBlockBytes);
          scanner.ReadImage(block);
        } while (!scanner.IsEndOfPage());
        ++result.pages;
      }
    } catch (const CCmdError& error) {
      if (!error.IsSense(kNoPaperKey, kNoPaperAsc, kNoPaperAscq)) throw;
    }
    const uint64_t ticks = clock.HighResCounter() - start;
    const uint64_t frequency = std::max<uint64_t>(clock.HighResFrequency(), 1);
    // Whole seconds and remainder are converted apart so that the multiplication does not overflow
    // on large tick counts. At 10,000,000 ticks a second, 25,000,000 ticks give 2,000,000 +
    // 500,000 us.
    result.elapsedUs = static_cast<int64_t>(ticks / frequency * 1'000'000 + ticks % frequency * 1'000'000 / frequency);
  } catch (const CCmdError&) {
    throw;
  } catch (...) {
    // Callers thus get a CCmdError whatever was thrown.
    throw CCmdError("Unknown Error");
  }
  // No page, or no time between the first and the last: no speed to speak of.
  double speed = 0.0;
  if (result.pages > 0 && result.elapsedUs > 0) {
    // Pages per minute: 2 pages in 2,500,000 us are 1.25 s each, so 48.
    speed = 60.0 / ((static_cast<double>(result.elapsedUs) / 1'000'000.0) / result.pages);
  }
  result.speed = Formatted("%f", speed);
  result.count = Formatted("%d", result.pages);
  return result;
}

bool SpeedWithinLimits(const std::string& speed) {
  const char* begin = speed.c_str();
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  // Rejects text without a leading number, out-of-range values, infinity and NaN.
  if (end == begin || errno == ERANGE || !std::isfinite(value)) return false;
  while (*end == ' ') ++end;
  if (*end != '\0') return false;
  return value >= kSpeedLowest && value <= kSpeedHighest;
}

}  // namespace brisko
