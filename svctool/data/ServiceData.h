#pragma once
// The service tool's view of the service-data page (wire/ServiceDataPage.h) and the panel page
// (wire/PanelPage.h): the counters it clears and resets, the serial number, and the panel's job
// digit. Every change is made on a page read from the device and sent back whole.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "wire/PanelPage.h"
#include "wire/ServiceDataPage.h"

class CServiceData {
 public:
  CServiceData() = default;
  explicit CServiceData(const wire::ServiceDataPage& page) : m_Page(page) {}
  explicit CServiceData(std::span<const uint8_t> bytes) : m_Page(bytes) {}

  wire::ServiceDataPage& Page() { return m_Page; }
  const wire::ServiceDataPage& Page() const { return m_Page; }

  // Bank 0.
  uint32_t GetTotalCount() const { return m_Page.Get(wire::ServiceField::PaperSupply); }
  // The counts since the last roller and pad replacement: the total minus the total at the
  // replacement (negative when the replacement's total is the larger, as after a counter clear).
  int64_t GetRollerCount() const;
  int64_t GetPadCount() const;
  // The current total becomes the count at the last roller / pad replacement and the process
  // clock's time (seconds since 1970) its time, as the property page's reset records them.
  void ResetRollerCount();
  void ResetPadCount();
  // Zeroes the total, its copy, the three jam counts and the replacement counts and times; the
  // serial number and every other byte stay.
  void ClearCounters();

  // At most 16 characters, up to the first zero byte.
  std::string GetSerialNumber() const { return m_Page.SerialNumber(); }
  // Copies at most 16 bytes; shorter texts are followed by zero bytes.
  void SetSerialNumber(std::string_view serial) { m_Page.SetSerialNumber(serial); }
  // False when the 16 serial bytes are all "0" characters, all 0x00 or all 0xFF.
  bool IsSerialNumberRegistered() const;

  // Bank 1.
  uint32_t GetSleepModeTime() const { return m_Page.Get(wire::ServiceField::SleepTime); }
  void SetSleepModeTime(uint32_t value) { m_Page.Set(wire::ServiceField::SleepTime, value); }
  uint32_t GetMaxDocumentLength() const { return m_Page.Get(wire::ServiceField::MaxDocumentLength); }
  void SetMaxDocumentLength(uint32_t value) { m_Page.Set(wire::ServiceField::MaxDocumentLength, value); }

  static constexpr uint32_t GetSleepModeOnValue() { return wire::ServiceDataPage::kSleepModeOn; }
  static constexpr uint32_t GetNormalDocumentLength() { return wire::ServiceDataPage::kNormalDocumentLength; }
  static constexpr uint32_t GetLongDocumentLength() { return wire::ServiceDataPage::kLongDocumentLength; }

 private:
  wire::ServiceDataPage m_Page;
};

// Whether any of the first 8 bytes is non-zero (a panel page that carries an event); false for
// fewer than 8 bytes that are all zero.
bool IsNonZero8(std::span<const uint8_t> bytes);
// The panel page the tool sends to set the job digit: byte 3 = the digit's value, 0 for anything
// that is not a digit '0'-'9'; byte 2 bit 1 when the power LED is to blink; every other byte 0.
wire::PanelPage PanelJobNumberPage(char digit, bool blink = false);
// The job digit a read panel page shows: '0'-'9', '0' for a byte beyond 9.
char PanelJobDigit(const wire::PanelPage& page);
// The panel page that makes the power LED blink.
wire::PanelPage BlinkPowerLEDPage();

// The part number of a board: "MAIN" gives "QJ2-????"; another board the part by the product
// name (characters 8-23 of the INQUIRY product text, blanks trimmed): "TX-7720C" "QK7-5802",
// "TX-6620C" "QK7-5817", others "QK7-????"; empty when the product text has 23 characters or
// fewer.
std::string GetBoardPartNumber(std::string_view board, std::string_view productText);
