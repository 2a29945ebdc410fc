/*
 * Works out replacement counts, clears counters and checks the serial number on a service-data
 * page held in memory, and builds or reads panel pages. The CServiceData methods change only the
 * object's own page, so the caller has to send it to the device for a change to take effect. The
 * free functions at the end keep no state and work from their arguments alone.
 */
#include "svctool/data/ServiceData.h"

#include <algorithm>
#include <array>

#include "platform/time/Clock.h"
#include "platform/time/WallSeconds.h"

namespace {

using wire::ServiceField;

// The counters a clear zeroes (bytes 4, 28, 32, 36, 40, 68, 72, 76, 80, 84 and 88 of bank 0).
constexpr ServiceField kClearedCounters[] = {
    ServiceField::PaperSupply,    ServiceField::TotalCountCopy, ServiceField::JamCountP01,
    ServiceField::JamCountP02,    ServiceField::JamCountP03,    ServiceField::RollerBaseCount,
    ServiceField::RollerResetTime, ServiceField::PadBaseCount,  ServiceField::PadResetTime,
    ServiceField::ThirdReplacementCount, ServiceField::FurtherCounter,
};

bool AllBytes(std::span<const uint8_t> bytes, uint8_t value) {
  return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Seconds since 1970 by the process clock, low 32 bits: the time a reset records.
uint32_t ReplacementTime() {
  // The cast to 32 bits wraps modulo 2^32 instead of saturating.
  return static_cast<uint32_t>(static_cast<int64_t>(platform::WallSeconds(platform::GetClock())));
}

}  // namespace

int64_t CServiceData::GetRollerCount() const {
  // Widening before the subtraction keeps a negative result: a total of 100 and a base of 250 give
  // -150, not a huge unsigned number.
  return int64_t{GetTotalCount()} - m_Page.Get(ServiceField::RollerBaseCount);
}

int64_t CServiceData::GetPadCount() const { return int64_t{GetTotalCount()} - m_Page.Get(ServiceField::PadBaseCount); }

void CServiceData::ResetRollerCount() { m_Page.RecordReplacement(wire::ReplacedPart::Roller, ReplacementTime()); }

void CServiceData::ResetPadCount() { m_Page.RecordReplacement(wire::ReplacedPart::Pad, ReplacementTime()); }

void CServiceData::ClearCounters() {
  // The base counts are cleared together with the total, so the roller and pad counts become 0 - 0
  // = 0 instead of negative.
  for (ServiceField field : kClearedCounters) m_Page.Set(field, 0);
}

bool CServiceData::IsSerialNumberRegistered() const {
  const auto serial = std::span(m_Page.Bytes()).subspan(wire::ServiceDataPage::kSerialOffset,
                                                        wire::ServiceDataPage::kSerialSize);
  // One differing byte is enough to count as registered: fifteen '0' characters and a '1' pass.
  return !AllBytes(serial, '0') && !AllBytes(serial, 0x00) && !AllBytes(serial, 0xFF);
}

bool IsNonZero8(std::span<const uint8_t> bytes) {
  // The minimum is needed because first(8) on a shorter span is undefined. An empty span passes
  // AllBytes and so gives false.
  const auto first = bytes.first(std::min<size_t>(bytes.size(), 8));
  return !AllBytes(first, 0);
}

wire::PanelPage PanelJobNumberPage(char digit, bool blink) {
  wire::PanelPage page;
  page.SetPowerLEDBlink(blink);
  // The range test comes before the subtraction, so another character gives 0 and not an arbitrary
  // byte.
  page.SetJobNumber(digit >= '0' && digit <= '9' ? static_cast<uint8_t>(digit - '0') : 0);
  return page;
}

char PanelJobDigit(const wire::PanelPage& page) {
  const uint8_t n = page.JobNumber();
  // A value of 7 shows '7'; one above the maximum falls back to '0'.
  return n <= wire::PanelPage::kMaxJobNumber ? static_cast<char>('0' + n) : '0';
}

wire::PanelPage BlinkPowerLEDPage() {
  wire::PanelPage page;
  page.SetPowerLEDBlink(true);
  return page;
}

std::string GetBoardPartNumber(std::string_view board, std::string_view productText) {
  if (board == "MAIN") return "QJ2-????";
  constexpr size_t kNameStart = 8;
  constexpr size_t kNameEnd = 24;
  // Rejects a text that does not reach the end of the name field, so substr below always yields 16
  // characters.
  if (productText.size() < kNameEnd) return {};
  // The comparisons are exact, so the padding has to go first: "TX-7720C" followed by eight blanks
  // must match.
  const std::string_view name = TrimBlanks(productText.substr(kNameStart, kNameEnd - kNameStart));
  if (name == "TX-7720C") return "QK7-5802";
  if (name == "TX-6620C") return "QK7-5817";
  return "QK7-????";
}
