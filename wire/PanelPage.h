#pragma once
// The operator-panel page: 8 bytes, READ(10) and SEND(10) of data type 0x84.
//
//   byte 0  bit 7 start key: a button event is waiting; bit 6 stop key; bits 1-0 busy (read again)
//   byte 1  job keys: bit 2 MF, bit 1 count only, bit 0 new file (batch separation)
//   byte 2  bit 0 start LED, bit 1 power LED blinking
//   byte 3  job number shown on the panel, 0-9 (0: no job chosen)
//   4-7     panel counter, 32-bit big-endian
//
// The driver reads bytes 0-2 and 4-7 and writes bytes 1, 2 (bit 0) and 4-7 with byte 3 as 0; the
// service tool writes byte 2 bit 1 and the job number; the event-service plug-in reads the start
// key, the busy bits and the job number. A page of eight zero bytes carries no event.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace wire {

inline constexpr uint8_t kDataTypePanel = 0x84;

class PanelPage {
 public:
  static constexpr size_t kSize = 8;
  static constexpr uint8_t kMaxJobNumber = 9;
  static constexpr uint8_t kBusyMask = 0x03;

  PanelPage() = default;
  // A page read from the device; missing bytes read as 0, extra bytes are ignored.
  explicit PanelPage(std::span<const uint8_t> bytes);

  std::array<uint8_t, kSize>& Bytes() { return m_Bytes; }
  const std::array<uint8_t, kSize>& Bytes() const { return m_Bytes; }

  bool StartKey() const { return Bit(0, 0x80); }
  bool StopKey() const { return Bit(0, 0x40); }
  uint8_t Busy() const { return m_Bytes[0] & kBusyMask; }
  bool MFKey() const { return Bit(1, 0x04); }
  bool CountOnlyKey() const { return Bit(1, 0x02); }
  bool NewFileKey() const { return Bit(1, 0x01); }
  bool StartLED() const { return Bit(2, 0x01); }
  bool PowerLEDBlink() const { return Bit(2, 0x02); }
  uint8_t JobNumber() const { return m_Bytes[3]; }
  uint32_t PanelCounter() const;

  void SetStartKey(bool on) { SetBit(0, 0x80, on); }
  void SetStopKey(bool on) { SetBit(0, 0x40, on); }
  void SetBusy(uint8_t bits) { m_Bytes[0] = static_cast<uint8_t>((m_Bytes[0] & ~kBusyMask) | (bits & kBusyMask)); }
  void SetMFKey(bool on) { SetBit(1, 0x04, on); }
  void SetCountOnlyKey(bool on) { SetBit(1, 0x02, on); }
  void SetNewFileKey(bool on) { SetBit(1, 0x01, on); }
  void SetStartLED(bool on) { SetBit(2, 0x01, on); }
  void SetPowerLEDBlink(bool on) { SetBit(2, 0x02, on); }
  void SetJobNumber(uint8_t number) { m_Bytes[3] = number; }
  void SetPanelCounter(uint32_t value);

  // A button event is waiting.
  bool HasEvent() const { return StartKey(); }
  // All eight bytes are zero.
  bool IsEmpty() const;

 private:
  bool Bit(size_t byte, uint8_t mask) const { return (m_Bytes[byte] & mask) != 0; }
  void SetBit(size_t byte, uint8_t mask, bool on) {
    m_Bytes[byte] = static_cast<uint8_t>(on ? m_Bytes[byte] | mask : m_Bytes[byte] & ~mask);
  }

  std::array<uint8_t, kSize> m_Bytes{};
};

}  // namespace wire
